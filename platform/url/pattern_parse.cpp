// URL patterns: the tokenizer and the parser of one component's pattern string.
#include "platform/url/pattern_tokens.h"

namespace whatwg::detail {

namespace {

// A digit may not start a name, so ":1a" yields no name token.
bool is_name_code_point(unsigned char c, bool first) {
  // Names are ASCII identifiers here; a non-ASCII character ends the name.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_') return true;
  return !first && c >= '0' && c <= '9';
}

// index_ marks the start of the current token; cp_ and next_ are a read cursor. Each pass of run
// seeks index_ and adds exactly one token, which moves index_ forward.
class tokenizer {
 public:
  tokenizer(std::string_view input, tokenize_policy policy) : in_(input), policy_(policy) {}

  std::optional<std::vector<token>> run(std::string& error) {
    while (index_ < in_.size()) {
      seek(index_);
      if (cp_ == '*') {
        add_default(token_type::asterisk);
      } else if (cp_ == '+' || cp_ == '?') {
        add_default(token_type::other_modifier);
      } else if (cp_ == '\\') {
        // A backslash at the very end. In lenient mode it becomes an invalid_chr token covering
        // only the backslash; index_ has moved, so the loop resumes.
        if (next_ == in_.size()) {
          if (!fail(next_, index_, error)) return std::nullopt;
          continue;
        }
        // The token keeps only the escaped code point. Its index is the backslash's position.
        std::size_t escaped = next_;
        advance();
        add(token_type::escaped_chr, next_, escaped, next_ - escaped);
      } else if (cp_ == '{') {
        add_default(token_type::open);
      } else if (cp_ == '}') {
        add_default(token_type::close);
      } else if (cp_ == ':') {
        if (!name(error)) return std::nullopt;
      } else if (cp_ == '(') {
        if (!regexp(error)) return std::nullopt;
      } else {
        add_default(token_type::chr);
      }
    }
    add(token_type::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // The code point at `at`: its first byte in cp_, the position after it in next_.
  void seek(std::size_t at) {
    next_ = at;
    advance();
  }
  void advance() {
    // The caller must ensure next_ < in_.size().
    cp_ = static_cast<unsigned char>(in_[next_]);
    next_ = std::min(in_.size(), next_ + utf8_length(cp_));
  }

  void add(token_type type, std::size_t next_position, std::size_t value_position,
           std::size_t length) {
    // The token's index is always where it started (index_), even when its value is a sub-range
    // such as a name without its ':'.
    tokens_.push_back({type, index_, std::string(in_.substr(value_position, length))});
    index_ = next_position;
  }
  void add_default(token_type type) { add(type, next_, index_, next_ - index_); }

  // Strict mode reports the token start's offset and stops. Lenient mode emits invalid_chr and
  // carries on from next_position.
  bool fail(std::size_t next_position, std::size_t value_position, std::string& error) {
    if (policy_ == tokenize_policy::strict) {
      error = "invalid pattern syntax at offset " + std::to_string(index_);
      return false;
    }
    add(token_type::invalid_chr, next_position, value_position, next_position - value_position);
    return true;
  }

  bool name(std::string& error) {
    std::size_t start = next_, pos = start;
    while (pos < in_.size()) {
      seek(pos);
      if (!is_name_code_point(cp_, pos == start)) break;
      pos = next_;
    }
    // Nothing followed ':' as a name. In lenient mode the invalid token covers just the ':'.
    if (pos <= start) return fail(start, index_, error);
    add(token_type::name, pos, start, pos - start);
    return true;
  }

  // Scans a "(...)" group. depth counts parentheses. Tokenizing fails on non-ASCII, on '?' right
  // after the opening '(', on a nested '(' not followed by '?', on a trailing backslash, and on an
  // unclosed or empty group. The value excludes both outer parentheses.
  bool regexp(std::string& error) {
    int depth = 1;
    std::size_t start = next_, pos = start;
    while (pos < in_.size()) {
      seek(pos);
      if (cp_ >= 0x80 || (pos == start && cp_ == '?')) return fail(start, index_, error);
      if (cp_ == '\\') {
        if (pos == in_.size() - 1) return fail(start, index_, error);
        advance();
        if (cp_ >= 0x80) return fail(start, index_, error);
        pos = next_;
        continue;
      }
      if (cp_ == ')') {
        if (--depth == 0) {
          pos = next_;
          break;
        }
      } else if (cp_ == '(') {
        ++depth;
        if (pos == in_.size() - 1) return fail(start, index_, error);
        std::size_t temporary = next_;
        advance();
        if (cp_ != '?') return fail(start, index_, error);
        // The '?' was only peeked at; restoring next_ lets the next pass scan it normally.
        next_ = temporary;
      }
      pos = next_;
    }
    if (depth != 0 || pos - start - 1 == 0) return fail(start, index_, error);
    // pos is past the closing ')', so the - 1 drops it from the value: "(a)" gives "a".
    add(token_type::regexp, pos, start, pos - start - 1);
    return true;
  }

  std::string_view in_;
  tokenize_policy policy_;
  std::vector<token> tokens_;
  std::size_t index_ = 0, next_ = 0;
  unsigned char cp_ = 0;
};

std::string escape_regexp(char c) {
  // The segment wildcard's regular expression, as the Standard spells it.
  static constexpr std::string_view special = ".+*?^${}()[]|/\\";
  std::string s;
  if (special.find(c) != std::string_view::npos) s += '\\';
  s += c;
  return s;
}

std::string segment_wildcard_regexp(const part_options& o) {
  // With delimiter '/' this gives "[^\/]+?". A regexp group spelled exactly like this is accepted
  // as a segment wildcard.
  return "[^" + (o.delimiter ? escape_regexp(o.delimiter) : std::string()) + "]+?";
}

// Turns tokens into parts. pending_ collects fixed text, which is flushed as a single fixed_text
// part before each group part and at the end token.
class pattern_parser {
 public:
  pattern_parser(std::vector<token> tokens, const part_options& options,
                 const encoding_callback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode),
        segment_regexp_(segment_wildcard_regexp(options)) {}

  std::optional<std::vector<pattern_part>> run(std::string& error) {
    while (index_ < tokens_.size()) {
      const token* chr = try_consume(token_type::chr);
      const token* name = try_consume(token_type::name);
      // After a name, '*' is a modifier rather than a wildcard.
      const token* group = try_consume_regexp_or_wildcard(name);
      if (name || group) {
        std::string prefix = chr ? chr->value : std::string();
        // Only a single character equal to options_.prefix becomes the group's prefix. With prefix
        // '/', "/:id" gives prefix "/", while "a:id" appends 'a' to the fixed text.
        if (!prefix.empty() && !(prefix.size() == 1 && prefix[0] == options_.prefix)) {
          pending_ += prefix;
          prefix.clear();
        }
        if (!flush_pending(error)) return std::nullopt;
        const token* modifier = try_consume_modifier();
        if (!add_part(prefix, name, group, "", modifier, error)) return std::nullopt;
        continue;
      }
      // A character not followed by a group is plain text, as is an escaped character.
      const token* fixed = chr ? chr : try_consume(token_type::escaped_chr);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(token_type::open)) {
        std::string prefix = consume_text();
        name = try_consume(token_type::name);
        group = try_consume_regexp_or_wildcard(name);
        std::string suffix = consume_text();
        if (!try_consume(token_type::close)) return syntax_error(error);
        const token* modifier = try_consume_modifier();
        if (!add_part(prefix, name, group, suffix, modifier, error)) return std::nullopt;
        continue;
      }
      // Any other token must be the end token. Pending text is flushed first so trailing text
      // becomes a part; a stray close, modifier or invalid_chr is a syntax error.
      if (!flush_pending(error)) return std::nullopt;
      if (!try_consume(token_type::end)) return syntax_error(error);
    }
    return std::move(parts_);
  }

 private:
  std::nullopt_t syntax_error(std::string& error) {
    // The offset reported is that of the token which could not be consumed.
    error = "invalid pattern syntax at offset " + std::to_string(tokens_[index_].index);
    return std::nullopt;
  }

  const token* try_consume(token_type type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const token* try_consume_modifier() {
    const token* t = try_consume(token_type::other_modifier);
    return t ? t : try_consume(token_type::asterisk);
  }
  const token* try_consume_regexp_or_wildcard(const token* name) {
    const token* t = try_consume(token_type::regexp);
    if (!name && !t) t = try_consume(token_type::asterisk);
    return t;
  }
  std::string consume_text() {
    std::string s;
    for (;;) {
      const token* t = try_consume(token_type::chr);
      if (!t) t = try_consume(token_type::escaped_chr);
      if (!t) return s;
      s += t->value;
    }
  }

  // encode_ yields nullopt for text that cannot be encoded; the error then quotes that text.
  bool encode(std::string_view text, std::string& out, std::string& error) {
    auto e = encode_(text);
    if (!e) {
      error = "invalid text \"" + std::string(text) + "\" in the pattern";
      return false;
    }
    out = std::move(*e);
    return true;
  }

  bool flush_pending(std::string& error) {
    if (pending_.empty()) return true;
    pattern_part p;
    if (!encode(pending_, p.value, error)) return false;
    pending_.clear();
    parts_.push_back(std::move(p));
    return true;
  }

  bool add_part(const std::string& prefix, const token* name, const token* group,
                const std::string& suffix, const token* modifier_token, std::string& error) {
    part_modifier modifier = part_modifier::none;
    if (modifier_token) {
      const std::string& m = modifier_token->value;
      modifier = m == "?"   ? part_modifier::optional
                 : m == "*" ? part_modifier::zero_or_more
                            : part_modifier::one_or_more;
    }
    // "{text}" with no modifier simply merges into the surrounding fixed text.
    if (!name && !group && modifier == part_modifier::none) {
      pending_ += prefix;  // "{text}": plain text
      return true;
    }
    if (!flush_pending(error)) return false;
    // "{text}?" and the like become a fixed_text part with a modifier; "{}?" yields no part at
    // all.
    if (!name && !group) {  // "{text}?"
      if (prefix.empty()) return true;
      pattern_part p;
      if (!encode(prefix, p.value, error)) return false;
      p.modifier = modifier;
      parts_.push_back(std::move(p));
      return true;
    }
    pattern_part p;
    p.modifier = modifier;
    // A name alone is a segment wildcard. '*' or "(.*)" is a full wildcard. Any other regular
    // expression is rejected.
    if (!group) {
      p.type = part_type::segment_wildcard;
    } else if (group->type == token_type::asterisk || group->value == ".*") {
      p.type = part_type::full_wildcard;
    } else if (group->value == segment_regexp_) {
      p.type = part_type::segment_wildcard;
    } else {
      error = "regular expression groups are not supported (\"(" + group->value + ")\")";
      return false;
    }
    if (name) {
      p.name = name->value;
    } else {
      // Unnamed groups are numbered 0, 1, … in order of appearance. Numbers are consumed only once
      // a group's type has been accepted.
      p.name = std::to_string(next_numeric_name_++);
    }
    // Compared against every earlier part, so ":0" followed by "*" is reported as a duplicate.
    for (const auto& q : parts_)
      if (q.name == p.name) {
        error = "duplicate group name \"" + p.name + "\" in the pattern";
        return false;
      }
    if (!encode(prefix, p.prefix, error) || !encode(suffix, p.suffix, error)) return false;
    parts_.push_back(std::move(p));
    return true;
  }

  std::vector<token> tokens_;
  part_options options_;
  // A reference: the caller's callback must outlive the parser.
  const encoding_callback& encode_;
  std::string segment_regexp_;
  std::vector<pattern_part> parts_;
  std::string pending_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

std::optional<std::vector<token>> tokenize(std::string_view input, tokenize_policy policy,
                                           std::string& error) {
  return tokenizer(input, policy).run(error);
}

std::optional<std::vector<pattern_part>> parse_pattern_string(std::string_view input,
                                                              const part_options& options,
                                                              const encoding_callback& encode,
                                                              std::string& error) {
  // Parsing always tokenizes strictly, so invalid_chr tokens never reach the parser.
  auto tokens = tokenize(input, tokenize_policy::strict, error);
  if (!tokens) return std::nullopt;
  return pattern_parser(std::move(*tokens), options, encode).run(error);
}

}  // namespace whatwg::detail
