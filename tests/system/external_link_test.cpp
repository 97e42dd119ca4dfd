// Opening links in the default browser on the page's request.
#include <gtest/gtest.h>

#include "platform/facilities/opener.h"
#include "platform/facilities/spawn.h"
#include "src/external_link.h"
#include "src/build_settings.h"
#include "tests/system/home_server.h"
#include "tests/system/fake_tools.h"
#include "tests/system/harness.h"

using namespace system_test;
using webshell::json;
using namespace std::string_literals;

namespace {

// Installs two logging fake tools as launcher and fallback with the given exit statuses; the
// destructor resets both to empty argument lists.
struct tools {
  tools(int opener_status, int fallback_status) : opener(opener_status), fallback(fallback_status) {
    opener::set_launcher_for_testing(opener.argv());
    drelk::set_fallback_tool_for_testing(fallback.argv());
  }
  ~tools() {
    opener::set_launcher_for_testing({});
    drelk::set_fallback_tool_for_testing({});
  }
  fake_tool opener, fallback;
};

}  // namespace

TEST(ExternalLink, RefusalsOpenNothing) {
  tools t(0, 0);
  // Whitespace, including non-ASCII spaces, is expected to trim to empty, while a leading
  // zero-width space or byte-order mark is not trimmed and leaves a relative text.
  struct { std::string url; const char* error; } cases[] = {
      {"", "URL is empty."},
      {" \t\r\n ", "URL is empty."},
      {"\u3000\u3000", "URL is empty."},
      {"\u00a0\u2028\u205f", "URL is empty."},
      {"example.com", "relative URL without a base"},
      {"/path/only", "relative URL without a base"},
      {"\u200bhttps://example.com", "relative URL without a base"},
      {"\ufeffhttps://example.com", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://example.com:65536/", "invalid port number"},
      {"http://[::1/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://exa<mple.com/", "invalid domain character"},
      {"https://\u200d.example/", "invalid international domain name"},
      {"ftp://example.com/f", "Only http and https URLs are allowed."},
      {"file:///etc/passwd", "Only http and https URLs are allowed."},
      {"about:blank", "Only http and https URLs are allowed."},
      {"httpx://example.com", "Only http and https URLs are allowed."},
      {"mailto:a@b.c", "Only http and https URLs are allowed."},
  };
  // Each refusal's text comes from error(); none may reach either tool.
  for (auto& c : cases) EXPECT_EQ(drelk::open_external_url(c.url).error(), c.error) << c.url;
  EXPECT_TRUE(t.opener.calls().empty());
  EXPECT_TRUE(t.fallback.calls().empty());
}

TEST(ExternalLink, TextsTheParserWouldChangeAreRefusedNotHandedOver) {
  tools t(0, 0);
  // Each parses as an http(s) URL once the parser has dropped what it drops, while the
  // launcher would get the raw text: cut short at a NUL, or a path where a scheme should be.
  struct { std::string url; const char* error; } cases[] = {
      {"https://example.com/\0/../../etc"s, "URL contains a control character (U+0000)."},
      {"\0https://example.com/"s, "URL contains a control character (U+0000)."},
      {"ht\ttps://host/../../tmp/x", "URL contains a control character (U+0009)."},
      {"https://exa\nmple.com/", "URL contains a control character (U+000A)."},
      {"https://example.com/a\rb", "URL contains a control character (U+000D)."},
      {"\x01https://example.com/", "URL contains a control character (U+0001)."},
      {"https://example.com/\x1f", "URL contains a control character (U+001F)."},
  };
  // The refusal names the first control character as U+ followed by four hex digits, before any
  // parsing happens.
  for (auto& c : cases) EXPECT_EQ(drelk::open_external_url(c.url).error(), c.error) << c.url;
  EXPECT_TRUE(t.opener.calls().empty());
  EXPECT_TRUE(t.fallback.calls().empty());
}

TEST(ExternalLink, TheLauncherNeverGetsATextCutShort) {
  tools t(0, 0);
  // The opener itself refuses a NUL and surrounding spaces, and run_and_wait refuses a NUL
  // argument before it starts anything.
  EXPECT_EQ(opener::open_url("https://a/\0b"s).error(),
            "URL contains a control character (U+0000).");
  EXPECT_EQ(opener::open_url(" https://a/").error(), "URL begins or ends with a space.");
  auto r = facilities::run_and_wait({"/bin/sh", "-c", "exit 0", "a\0b"s},
                                    facilities::child_streams::discard);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.start_error, "an argument holds a NUL byte");
  EXPECT_TRUE(t.opener.calls().empty());
}

TEST(ExternalLink, OpenerGetsTheTrimmedTextAsWritten) {
  tools t(0, 0);
  const std::string accepted[] = {
      "https://example.com/a b/c",
      "HTTPS://EXAMPLE.COM/PATH",
      "https:example.com",
      "http://example.com/?q=1#frag",
  };
  // Surrounding whitespace, including the trailing ideographic space, is trimmed, but the opener
  // gets the remaining text unchanged: upper case, inner spaces and a scheme without slashes all
  // stay.
  EXPECT_TRUE(drelk::open_external_url(" \t\n" + accepted[0] + " \r\n\u3000"));
  for (std::size_t i = 1; i < std::size(accepted); ++i)
    EXPECT_TRUE(drelk::open_external_url(accepted[i])) << accepted[i];
  EXPECT_EQ(t.opener.calls(), std::vector<std::string>(std::begin(accepted), std::end(accepted)));
  EXPECT_TRUE(t.fallback.calls().empty());
}

TEST(ExternalLink, FallbackRunsWhenTheOpenerFails) {
  // The opener exits with 3, the fallback gets the same URL and succeeds, so the call succeeds.
  tools t(3, 0);
  EXPECT_TRUE(drelk::open_external_url("https://example.com/x"));
  EXPECT_EQ(t.opener.calls(), std::vector<std::string>{"https://example.com/x"});
  EXPECT_EQ(t.fallback.calls(), std::vector<std::string>{"https://example.com/x"});
}

// When both fail, the answer is the opener's error, not the fallback's; with paths that do not
// exist it is the system's error text.
TEST(ExternalLink, WhenBothFailTheOpenersTextIsTheAnswer) {
  tools t(3, 5);
  auto s = drelk::open_external_url("https://example.com/x");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().starts_with("Launcher ")) << s.error();
  EXPECT_NE(s.error().find("failed with exit status 3"), std::string::npos) << s.error();
  EXPECT_EQ(t.fallback.calls().size(), 1u);

  opener::set_launcher_for_testing({"/nonexistent/launcher"});
  drelk::set_fallback_tool_for_testing({"/nonexistent/fallback"});
  EXPECT_EQ(drelk::open_external_url("https://example.com/x").error(), "No such file or directory");
}

// Through the page command mailto and tel are also opened, unlike open_external_url; other schemes
// are refused with the URL in the message, and a stage page is refused by the access list.
TEST(ExternalLink, PagesOpenOnlyWebMailAndTelephoneLinksThroughTheOpener) {
  tools t(0, 0);
  const std::string prod_page = origin_of("prod") + "/inbox";
  run_app([&](harness& h) {
    for (std::string url : {"https://example.com/a", "mailto:a@b.c", "tel:+123"})
      EXPECT_TRUE(h.invoke("main", "plugin:opener|open_url", {{"url", url}}, prod_page).ok) << url;
    for (std::string url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x/"}) {
      auto a = h.invoke("main", "plugin:opener|open_url", {{"url", url}}, prod_page);
      EXPECT_EQ(a.error(), "Not allowed to open url " + url);
    }
    // What the parser would strip before judging the scheme never reaches the launcher.
    struct { std::string url; const char* error; } refused[] = {
        {"https://example.com/\0x"s, "URL contains a control character (U+0000)."},
        {"ht\ttps://host/../../tmp/x", "URL contains a control character (U+0009)."},
        {"\nhttps://example.com/", "URL contains a control character (U+000A)."},
        {"\x02mailto:a@b.c", "URL contains a control character (U+0002)."},
        {" https://example.com/", "URL begins or ends with a space."},
        {"https://example.com/ ", "URL begins or ends with a space."},
    };
    for (auto& r : refused)
      EXPECT_EQ(h.invoke("main", "plugin:opener|open_url", {{"url", r.url}}, prod_page).error(), r.error)
          << r.url;
    EXPECT_EQ(h.invoke("main", "plugin:opener|open_url", {{"url", 1}}, prod_page).error(),
              "invalid args `url` for command `open_url`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(h.invoke("main", "plugin:opener|open_url", json::object(), prod_page).error(),
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    EXPECT_EQ(h.invoke("main", "plugin:opener|open_url", {{"url", "https://x/"}},
                       origin_of("stage") + "/")
                  .error(),
              "Command plugin:opener|open_url not allowed by ACL");
  });
  // Only the three allowed links reach the opener, in the order they were sent.
  EXPECT_EQ(t.opener.calls(), (std::vector<std::string>{"https://example.com/a", "mailto:a@b.c", "tel:+123"}));
}
