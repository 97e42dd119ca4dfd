#pragma once
// Success with a value, or one human-readable error text. The house style for every operation
// that can fail: no exceptions, no codes.
//
// The error side is explicit: a failure is built only from `failure("text")` (or
// `result<T>::failure`), never from a bare string, and a result whose value could itself be
// made from a string (`result<std::string>`, `result<json>` …) takes its value only through
// `result<T>::success`, so `return error_text;` can never become a success. Reading the value
// of a failure is a programming error and stops the process with a message instead of reading
// garbage; the error text of a success is empty.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace webshell {

// The error side of a result: one display text.
struct error {
  std::string text;
};

// The one way to spell a failure: `return failure("main window missing");`.
inline error failure(std::string text) { return error{std::move(text)}; }

namespace detail {
[[noreturn]] inline void misuse(const char* what, const std::string& text) {
  std::fprintf(stderr, "drelk: internal error: %s%s%s\n", what, text.empty() ? "" : ": ",
               text.c_str());
  std::abort();
}
}  // namespace detail

template <class T>
class [[nodiscard]] result {
  // A value that a string converts to must be named as a success.
  static constexpr bool string_like = std::is_convertible_v<std::string, T>;

 public:
  template <class U = T>
    requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, result>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, webshell::error>)
  explicit(string_like) result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  result(webshell::error e) : v_(std::in_place_index<1>, std::move(e)) {}

  static result success(T value) { return result(std::in_place_index<0>, std::move(value)); }
  static result failure(std::string text) { return result(webshell::error{std::move(text)}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    check_ok();
    return *std::get_if<0>(&v_);
  }
  const T& value() const& {
    check_ok();
    return *std::get_if<0>(&v_);
  }
  T&& value() && {
    check_ok();
    return std::move(*std::get_if<0>(&v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The error text; empty for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get_if<1>(&v_)->text;
  }
  // The error side as a value, to hand a failure on to a result of another type.
  webshell::error take_error() const {
    if (ok()) detail::misuse("take_error() of a successful result", "");
    return webshell::error{error()};
  }

 private:
  template <class... A>
  explicit result(std::in_place_index_t<0> i, A&&... a) : v_(i, std::forward<A>(a)...) {}
  void check_ok() const {
    if (!ok()) detail::misuse("value() of a failed result", std::get_if<1>(&v_)->text);
  }
  std::variant<T, webshell::error> v_;
};

template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(webshell::error e) : error_(std::move(e)) {}

  static result success() { return result(); }
  static result failure(std::string text) { return result(webshell::error{std::move(text)}); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error text; empty for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : error_->text;
  }
  webshell::error take_error() const {
    if (ok()) detail::misuse("take_error() of a successful result", "");
    return webshell::error{error()};
  }

 private:
  std::optional<webshell::error> error_;
};

// Success or one error text, for operations without a value.
using status = result<void>;

}  // namespace webshell
