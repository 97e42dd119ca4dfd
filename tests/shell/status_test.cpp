/*
 * Checks, at compile time and at run time, that result<T> and status become successes only when
 * named as such. Strings never convert implicitly, while plain values and webshell::error do. A
 * failure keeps its text as it moves between result types through take_error, and calling value()
 * or take_error() on the wrong side ends the process with a message.
 */
#include "platform/shell/status.h"

#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using webshell::failure;
using webshell::result;
using webshell::status;

// A text can only become a success when it is named as one.
static_assert(!std::is_convertible_v<std::string, result<std::string>>);
// A bare literal is refused as well, even though a std::string could be built from it.
static_assert(!std::is_convertible_v<const char*, result<std::string>>);
static_assert(!std::is_convertible_v<std::string, result<std::optional<std::string>>>);
static_assert(!std::is_convertible_v<std::string, status>);
// Values that no string turns into still read naturally.
static_assert(std::is_convertible_v<int, result<int>>);
static_assert(std::is_convertible_v<std::unique_ptr<int>, result<std::unique_ptr<int>>>);
static_assert(std::is_convertible_v<webshell::error, result<std::string>>);

result<std::string> greeting(bool ok) {
  if (!ok) return failure("no greeting");
  return result<std::string>::success("hello");
}

// A success's error() compares equal to empty text, and value() is read only on success, since
// reading it on a failure ends the process, as the death test shows.
TEST(Result, SidesAreExplicit) {
  struct row {
    bool ok;
    const char* value;
    const char* error;
  };
  const row rows[] = {{true, "hello", ""}, {false, nullptr, "no greeting"}};
  for (const auto& r : rows) {
    auto got = greeting(r.ok);
    EXPECT_EQ(got.ok(), r.ok);
    EXPECT_EQ(static_cast<bool>(got), r.ok);
    EXPECT_EQ(got.error(), r.error);
    if (r.ok) EXPECT_EQ(got.value(), r.value);
  }
}

TEST(Result, FailuresPassBetweenTypes) {
  auto inner = greeting(false);
  // The same text moves from result<std::string> to result<int> and then to status, so a failure
  // needs no value type in common.
  result<int> outer = inner.take_error();
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error(), "no greeting");
  status st = outer.take_error();
  EXPECT_EQ(st.error(), "no greeting");
  EXPECT_TRUE(status::success());
  EXPECT_EQ(status::failure("x").error(), "x");
}

TEST(ResultDeathTest, ValueOfAFailureStops) {
  auto got = greeting(false);
  // EXPECT_DEATH matches a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)got.value(), "value\\(\\) of a failed result: no greeting");
  EXPECT_DEATH((void)greeting(true).take_error(), "take_error\\(\\) of a successful result");
}

}  // namespace
