#include "platform/shell/json_reader.h"

namespace webshell {

namespace {

using json = nlohmann::json;

// nlohmann's SAX events into a value, with an explicit stack of open containers.
class builder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit builder(const json_options& opts) : opts_(opts) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(number_integer_t v) { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(json(v)); }
  bool number_float(number_float_t v, const string_t& written) {
    // A whole number written without fraction or exponent reaches here only when it did not
    // fit 64 bits.
    if (noting_members() && written.find_first_of(".eE") == string_t::npos)
      out_.wide_integers.emplace_back(key_, written);
    return put(json(v));
  }
  bool string(string_t& v) { return put(json(std::move(v))); }
  bool binary(binary_t& v) { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (noting_members()) {
      // A repeated key replaces the earlier member, and so its note.
      std::erase_if(out_.wide_integers, [&](const auto& w) { return w.first == k; });
    }
    if (stack_.size() == 1 && opts_.members_of) {
      under_ = k == *opts_.members_of;
      if (under_) out_.wide_integers.clear();  // a repeated key: only the last one counts
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  json_read take() { return std::move(out_); }

 private:
  // Members of the noted object are scalars directly inside it.
  bool noting_members() const {
    std::size_t depth = opts_.members_of ? 2 : 1;
    return stack_.size() == depth && stack_.back()->is_object() && (!opts_.members_of || under_);
  }

  json* place(json v) {
    if (stack_.empty()) {
      out_.value = std::move(v);
      return &out_.value;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.get_ref<json::array_t&>().push_back(std::move(v));
      return &top.get_ref<json::array_t&>().back();
    }
    json& slot = top.get_ref<json::object_t&>()[key_];
    slot = std::move(v);
    return &slot;
  }

  bool put(json v) {
    place(std::move(v));
    return true;
  }

  bool open(json v) {
    if (stack_.size() >= opts_.max_depth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(place(std::move(v)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (stack_.size() == 1 && opts_.members_of) under_ = false;
    return true;
  }

  const json_options& opts_;
  json_read out_;
  std::vector<json*> stack_;
  std::string key_;
  bool under_ = false;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

std::string too_deep_reason() {
  return "nested deeper than " + std::to_string(max_json_depth) + " levels";
}

result<json_read> read_json(std::string_view text, const json_options& opts) {
  // The parser takes a NUL byte for the end of the text, so whatever follows one would go
  // unread; JSON text never holds one (not even inside a string).
  if (text.find('\0') != std::string_view::npos) return failure("not JSON: a NUL byte");
  builder b(opts);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &b);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
  if (b.too_deep()) return failure(too_deep_reason());
  if (!ok) return failure(b.error().empty() ? "not JSON" : b.error());
  return result<json_read>(b.take());
}

bool nests_deeper_than(const nlohmann::json& v, std::size_t limit) {
  if (!v.is_structured()) return false;
  // Each entry: a container and how deep it sits.
  std::vector<std::pair<const json*, std::size_t>> todo{{&v, 1}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > limit) return true;
    for (const json& child : *node)
      if (child.is_structured()) todo.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace webshell
