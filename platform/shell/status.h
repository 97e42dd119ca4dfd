#pragma once
// Success, or one human-readable error text. The house style for every operation that can
// fail: no exceptions, no codes.
#include <optional>
#include <string>
#include <utility>

namespace webshell {

class status {
 public:
  static status success() { return status(); }
  static status failure(std::string text) { return status(std::move(text)); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error text; empty on success.
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  status() = default;
  explicit status(std::string text) : error_(std::move(text)) {}
  std::optional<std::string> error_;
};

// A value, or one error text.
template <class T>
class outcome {
 public:
  outcome(T value) : value_(std::move(value)) {}
  static outcome failure(std::string text) { return outcome(std::move(text), 0); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  outcome(std::string text, int) : error_(std::move(text)) {}
  std::optional<T> value_;
  std::string error_;
};

}  // namespace webshell
