// URL patterns: matching a component's parts against its input. The parts are tried in the
// order in which the Standard's regular expression would try them (a segment wildcard is
// lazy, a full wildcard greedy, an optional or repeated group first taken, then left out),
// so the first match found captures what the Standard's would.
#include <vector>

#include "platform/url/pattern_tokens.h"

namespace whatwg {

namespace {

using span = std::optional<std::pair<std::size_t, std::size_t>>;

// A backtracking matcher over one component's parts. cap_ holds, per part, the span last assigned
// on the path being tried, so after a successful run it holds the spans of the winning path.
// failed_ records (part, position) pairs already known to fail, so backtracking does not
// re-explore them.
class matcher {
 public:
  // The failure table has (parts + 1) × (length + 1) × 3 bytes and is built only when the
  // condition below holds. Otherwise stride_ stays 0, which turns both lookups and recording off.
  // For example, 3 parts and input "ab" give stride 3 and 4 × 3 × 3 = 36 entries.
  matcher(const pattern_component& c, std::string_view s) : c_(c), s_(s), cap_(c.parts.size()) {
    std::size_t groups = 0;
    for (const auto& p : c.parts)
      if (p.type != part_type::fixed_text) ++groups;
    // Failures are remembered only where backtracking can revisit a position.
    if (groups > 1 || c.has_repeat) {
      stride_ = s.size() + 1;
      failed_.assign((c.parts.size() + 1) * stride_ * 3, 0);
    }
  }

  // Succeeds only if the parts consume the whole input (see match). captures() is meaningful only
  // after run returned true.
  bool run() { return match(0, 0); }
  const std::vector<span>& captures() const { return cap_; }

 private:
  // There are three failure tables per (part, position). repeat_plain uses memo_repeat before its
  // first repetition and memo_repeat_min after it, because whether stopping is allowed differs
  // between the two. repeat_joined shares memo_repeat.
  enum memo_kind : std::size_t { memo_match = 0, memo_repeat = 1, memo_repeat_min = 2 };

  // Entries sit at (pi × stride + pos) × 3 + kind. When stride_ is 0 no table exists and nothing
  // counts as failed.
  bool known_failure(memo_kind k, std::size_t pi, std::size_t pos) const {
    return stride_ && failed_[(pi * stride_ + pos) * 3 + k];
  }
  // Only failures are stored: a success propagates straight back to run, so it is never asked
  // again. Whether a position fails does not depend on earlier captures, only on pi and pos.
  bool remember(memo_kind k, std::size_t pi, std::size_t pos, bool ok) {
    if (!ok && stride_) failed_[(pi * stride_ + pos) * 3 + k] = 1;
    return ok;
  }

  // substr clamps at the input's end, so text that runs past the end compares unequal. Empty text
  // always matches.
  bool starts_with(std::size_t pos, std::string_view text) const {
    return s_.substr(pos, text.size()) == text;
  }

  // The step is sized by the UTF-8 lead byte and clamped to the input's end, so a truncated
  // sequence cannot step past it.
  std::size_t next_code_point(std::size_t pos) const {
    return std::min(s_.size(), pos + detail::utf8_length(static_cast<unsigned char>(s_[pos])));
  }

  // Every end of the part's own group from `pos`, in the order the Standard tries them;
  // stops at the first for which `f` gives true.
  template <class F>
  bool for_each_end(const pattern_part& p, std::size_t pos, F&& f) const {
    // Segment wildcard, lazy. The shortest end is tried first, then each end one code point
    // further, stopping before the delimiter. The match is never empty: for "ab/c" with '/' from
    // 0, the ends tried are 1 and then 2.
    if (p.type == part_type::segment_wildcard) {
      for (std::size_t end = pos; end < s_.size() && s_[end] != c_.delimiter;) {
        end = next_code_point(end);
        if (f(end)) return true;
      }
      return false;
    }
    // Full wildcard: greedy, down to the empty match, on code point boundaries.
    for (std::size_t end = s_.size();; --end) {
      // Backs over UTF-8 continuation bytes (10xxxxxx) so that every end tried falls on a code
      // point boundary.
      while (end > pos && end < s_.size() && (static_cast<unsigned char>(s_[end]) & 0xC0) == 0x80)
        --end;
      if (f(end)) return true;
      if (end == pos) return false;
    }
  }

  bool match(std::size_t pi, std::size_t pos) {
    if (pi == c_.parts.size()) return pos == s_.size();
    if (known_failure(memo_match, pi, pos)) return false;
    return remember(memo_match, pi, pos, match_part(pi, pos));
  }

  bool match_part(std::size_t pi, std::size_t pos) {
    const pattern_part& p = c_.parts[pi];
    if (p.type == part_type::fixed_text) return match_fixed(pi, pos);
    // A repeated group with no prefix or suffix takes the simpler repeat_plain path.
    bool plain = p.prefix.empty() && p.suffix.empty();
    switch (p.modifier) {
      case part_modifier::none:
      case part_modifier::optional: {
        // The group is taken first: each end is tried with its suffix and the remaining parts.
        // Only an optional group may then be left out.
        if (starts_with(pos, p.prefix)) {
          std::size_t from = pos + p.prefix.size();
          bool ok = for_each_end(p, from, [&](std::size_t end) {
            if (!starts_with(end, p.suffix)) return false;
            cap_[pi] = std::make_pair(from, end);
            return match(pi + 1, end + p.suffix.size());
          });
          if (ok) return true;
        }
        if (p.modifier == part_modifier::none) return false;
        // Cleared so that a span from an abandoned attempt is not reported for a group that was
        // left out.
        cap_[pi].reset();
        return match(pi + 1, pos);
      }
      case part_modifier::zero_or_more:
      case part_modifier::one_or_more: {
        if (plain) return repeat_plain(pi, pos, pos, false);
        if (starts_with(pos, p.prefix)) {
          std::size_t from = pos + p.prefix.size();
          if (for_each_end(p, from, [&](std::size_t end) { return repeat_joined(pi, end, from); }))
            return true;
        }
        if (p.modifier == part_modifier::one_or_more) return false;
        cap_[pi].reset();
        return match(pi + 1, pos);
      }
    }
    return false;
  }

  // Counts the consecutive copies of the text, capped at one for optional. Then it tries the most
  // copies first, down to the least. For value "ab", input "ababx" and zero_or_more: most is 2,
  // and rest positions pos+4, pos+2 and pos are tried in turn.
  bool match_fixed(std::size_t pi, std::size_t pos) {
    const pattern_part& p = c_.parts[pi];
    const std::size_t n = p.value.size();
    if (p.modifier == part_modifier::none)
      return starts_with(pos, p.value) && match(pi + 1, pos + n);
    // Empty text would make the counting loop run forever; it consumes nothing either way.
    if (n == 0) return match(pi + 1, pos);
    std::size_t most = 0;
    bool repeats = p.modifier != part_modifier::optional;
    while (starts_with(pos + most * n, p.value) && (repeats || most == 0)) ++most;
    std::size_t least = p.modifier == part_modifier::one_or_more ? 1 : 0;
    // The k-- > least countdown cannot underflow when least is 0. If one_or_more finds no copy,
    // the loop never runs.
    for (std::size_t k = most + 1; k-- > least;)
      if (match(pi + 1, pos + k * n)) return true;
    return false;
  }

  // "((?:R)*)" and "((?:R)+)": one more non-empty repetition first, then the rest.
  bool repeat_plain(std::size_t pi, std::size_t pos, std::size_t start, bool have_one) {
    memo_kind k = have_one ? memo_repeat_min : memo_repeat;
    if (known_failure(k, pi, pos)) return false;
    const pattern_part& p = c_.parts[pi];
    bool ok = for_each_end(p, pos, [&](std::size_t end) {
      // end > pos rejects empty repetitions, which a full wildcard can produce, so the recursion
      // always advances.
      return end > pos && repeat_plain(pi, end, start, true);
    });
    // Stopping is tried only after a further repetition has failed. The capture spans every
    // repetition, from start to pos.
    if (!ok && (have_one || p.modifier == part_modifier::zero_or_more)) {
      cap_[pi] = std::make_pair(start, pos);
      ok = match(pi + 1, pos);
    }
    return remember(k, pi, pos, ok);
  }

  // "prefix((?:R)(?:suffix prefix(?:R))*)suffix", after the first R ended at `pos`.
  bool repeat_joined(std::size_t pi, std::size_t pos, std::size_t start) {
    // start only shapes the capture, so memoising by part and position alone is sound.
    if (known_failure(memo_repeat, pi, pos)) return false;
    const pattern_part& p = c_.parts[pi];
    bool ok = false;
    // A further repetition must be preceded by the suffix and then the prefix as its separator.
    if (starts_with(pos, p.suffix) && starts_with(pos + p.suffix.size(), p.prefix)) {
      std::size_t from = pos + p.suffix.size() + p.prefix.size();
      ok = for_each_end(p, from, [&](std::size_t end) { return repeat_joined(pi, end, start); });
    }
    if (!ok && starts_with(pos, p.suffix)) {
      // The capture excludes the outer prefix and the closing suffix.
      cap_[pi] = std::make_pair(start, pos);
      ok = match(pi + 1, pos + p.suffix.size());
    }
    return remember(memo_repeat, pi, pos, ok);
  }

  // A reference: the component must outlive the matcher.
  const pattern_component& c_;
  std::string_view s_;
  std::vector<span> cap_;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> failed_;
};

// A single bare full wildcard matches every input, so callers can skip it.
bool is_match_all(const pattern_component& c) {
  if (c.parts.size() != 1) return false;
  const auto& p = c.parts[0];
  return p.type == part_type::full_wildcard && p.modifier == part_modifier::none &&
         p.prefix.empty() && p.suffix.empty();
}

bool test_component(const pattern_component& c, std::string_view input) {
  if (is_match_all(c)) return true;
  if (c.parts.size() == 1 && c.parts[0].type == part_type::fixed_text &&
      c.parts[0].modifier == part_modifier::none)
    return input == c.parts[0].value;
  if (c.parts.empty()) return input.empty();
  // Long inputs are refused for repeating components, which bounds the failure table and the
  // search time.
  if (c.has_repeat && input.size() > max_repeat_input) return false;
  return matcher(c, input).run();
}

}  // namespace

// The same length limit yields nullopt, as if nothing matched. Groups come in part order, with
// fixed text skipped; a group that was left out gets nullopt.
std::optional<component_match> match_component(const pattern_component& c,
                                               std::string_view input) {
  if (c.has_repeat && input.size() > max_repeat_input) return std::nullopt;
  matcher m(c, input);
  if (!m.run()) return std::nullopt;
  component_match out;
  out.input = std::string(input);
  for (std::size_t i = 0; i < c.parts.size(); ++i) {
    const auto& p = c.parts[i];
    if (p.type == part_type::fixed_text) continue;
    const span& s = m.captures()[i];
    if (s) out.groups.emplace_back(p.name, std::string(input.substr(s->first, s->second - s->first)));
    else out.groups.emplace_back(p.name, std::nullopt);
  }
  return out;
}

// An absent port, query or fragment becomes "". pattern_exec pairs these entries with
// pattern.components by index, so their order must match.
std::array<std::string, url_component_count> pattern_inputs(const url_record& url) {
  return {url.scheme,
          url.username,
          url.password,
          url.host,
          url.port ? std::to_string(*url.port) : std::string(),
          url.path,
          url.query.value_or(std::string()),
          url.fragment.value_or(std::string())};
}

bool pattern_test(const url_pattern& pattern, const url_record& url) {
  // Cheap components first: the scheme and host decide most calls.
  static constexpr url_component order[] = {
      url_component::protocol, url_component::hostname, url_component::port,
      url_component::username, url_component::password, url_component::pathname,
      url_component::search,   url_component::hash};
  for (url_component c : order) {
    const pattern_component& pc = pattern[c];
    if (is_match_all(pc)) continue;
    std::string_view input;
    // Declared inside the loop, so the string_view taken from it stays valid through
    // test_component.
    std::string port;
    switch (c) {
      case url_component::protocol: input = url.scheme; break;
      case url_component::username: input = url.username; break;
      case url_component::password: input = url.password; break;
      case url_component::hostname: input = url.host; break;
      case url_component::port:
        if (url.port) port = std::to_string(*url.port);
        input = port;
        break;
      case url_component::pathname: input = url.path; break;
      case url_component::search: input = url.query ? std::string_view(*url.query) : ""; break;
      case url_component::hash: input = url.fragment ? std::string_view(*url.fragment) : ""; break;
    }
    if (!test_component(pc, input)) return false;
  }
  return true;
}

bool pattern_test(const url_pattern& pattern, std::string_view url) {
  // A URL that fails to parse counts as a non-match, not as an error.
  auto parsed = parse(url);
  return parsed.value && pattern_test(pattern, *parsed.value);
}

// Unlike pattern_test, match-all components are matched too, so that their groups are filled. The
// first component that fails makes the whole result nullopt.
std::optional<std::array<component_match, url_component_count>> pattern_exec(
    const url_pattern& pattern, const url_record& url) {
  auto inputs = pattern_inputs(url);
  std::array<component_match, url_component_count> out;
  for (std::size_t i = 0; i < url_component_count; ++i) {
    auto m = match_component(pattern.components[i], inputs[i]);
    if (!m) return std::nullopt;
    out[i] = std::move(*m);
  }
  return out;
}

}  // namespace whatwg
