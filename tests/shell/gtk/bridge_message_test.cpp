// The native end of the bridge reads text any page script can shape: bad messages must be
// refused with a clear text, and only the current page key may get a call through.
#include <gtest/gtest.h>

#include "platform/shell/gtk/bridge_message.h"
#include "platform/shell/gtk/bridge_script.h"
#include "platform/shell/json_text.h"

namespace webshell::gtk {
namespace {

using nlohmann::json;
using bytes = std::vector<std::uint8_t>;

TEST(BridgeRequest, ParsesJsonAndBytePayloads) {
  struct row {
    const char* text;
    std::variant<json, bytes> payload;
  };
  const row rows[] = {
      {R"({"key":"k","cmd":"a","payload":{"x":[1,2]}})", json{{"x", {1, 2}}}},
      {R"({"key":"k","cmd":"a","payload":"text"})", json("text")},
      {R"({"key":"k","cmd":"a","payload":null})", json(nullptr)},
      {R"({"key":"k","cmd":"a"})", json::object()},
      {R"({"key":"k","cmd":"a","bytes":"AAEC/v8="})", bytes{0, 1, 2, 254, 255}},
      {R"({"key":"k","cmd":"a","bytes":"BwgJ"})", bytes{7, 8, 9}},
      {R"({"key":"k","cmd":"a","bytes":""})", bytes{}},
      {R"({"key":"k","cmd":"a","bytes":[0,128,255]})", bytes{0, 128, 255}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto got = parse_bridge_request(r.text);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->key, "k");
    EXPECT_EQ(got->command, "a");
    EXPECT_EQ(got->payload, r.payload);
  }
}

TEST(BridgeRequest, RefusesMalformedMessages) {
  using namespace std::string_view_literals;
  const std::string_view rows[] = {
      "",
      "not json",
      // A NUL ends the parser's reading: nothing after one may be taken as read.
      "{\"key\":\"k\",\"cmd\":\"c\"}\0}"sv,
      "{\"key\":\"00ff\",\"cmd\":\"c\",\"payload\":{\"n\":1}\0\0}"sv,
      "[1,2]",
      R"("just a string")",
      R"({"key":"k"})",
      R"({"key":"k","cmd":""})",
      R"({"key":"k","cmd":7})",
      R"({"key":"k","cmd":"a","bytes":"@@@"})",
      R"({"key":"k","cmd":"a","bytes":"A"})",
      R"({"key":"k","cmd":"a","bytes":[256]})",
      R"({"key":"k","cmd":"a","bytes":[-1]})",
      R"({"key":"k","cmd":"a","bytes":[1.5]})",
      R"({"key":"k","cmd":"a","bytes":{"0":1}})",
      R"({"key":"k","cmd":"a","bytes":"AA==","payload":{}})",
  };
  for (std::string_view text : rows) {
    SCOPED_TRACE(std::string(text));
    auto got = parse_bridge_request(text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().rfind("invalid bridge message: ", 0), 0u) << got.error();
  }
}

// The bridge script's own spelling is read by a shortcut; with a leading space the same text
// goes through the full JSON parser. Both readings must give the same outcome.
TEST(BridgeRequest, ShortcutReadsLikeTheFullParser) {
  const char* rows[] = {
      R"({"key":"k","cmd":"a","payload":{"x":[1,2]}})",
      R"({"key":"k","cmd":"a","payload":[1,2]})",
      R"({"key":"k","cmd":"a"})",
      R"({"key":"","cmd":"a"})",
      R"({"key":"k","cmd":"a","bytes":"AAEC/v8="})",
      R"({"key":"k","cmd":"plugin:event|listen","payload":{"event":"e","handler":1}})",
      // Escapes and non-ASCII commands.
      R"({"key":"k","cmd":"a\"b","payload":1})",
      R"({"key":"k","cmd":"a\u0062","payload":1})",
      "{\"key\":\"k\",\"cmd\":\"\xc3\xa9\",\"payload\":1}",
      "{\"key\":\"k\",\"cmd\":\"\xff\",\"payload\":1}",
      "{\"key\":\"k\",\"cmd\":\"a\",\"payload\":\"\xff\"}",
      // What follows the payload or the bytes.
      R"({"key":"k","cmd":"a","payload":{"x":1},"cmd":"b"})",
      R"({"key":"k","cmd":"a","payload":1}})",
      R"({"key":"k","cmd":"a","payload":{"x":1}}garbage})",
      R"({"key":"k","cmd":"a","payload":})",
      R"({"key":"k","cmd":"a","bytes":"AA==","payload":{}})",
      R"({"key":"k","cmd":"a","bytes":"AA=="} )",
      R"({"key":"k","cmd":"a","bytes":"@@@"})",
      R"({"key":"k","cmd":"","payload":1})",
      R"({"key":"k","cmd":"a",)",
      R"({"key":"k)",
      R"({"key":"k","cmd":"a","payload":{"n":100000000000000000000}})",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    auto quick = parse_bridge_request(text);
    auto full = parse_bridge_request(std::string(" ") + text);
    ASSERT_EQ(quick.ok(), full.ok()) << (quick.ok() ? full.error() : quick.error());
    if (!quick.ok()) {
      EXPECT_EQ(quick.error(), full.error());
      continue;
    }
    EXPECT_EQ(quick->key, full->key);
    EXPECT_EQ(quick->command, full->command);
    EXPECT_EQ(quick->payload, full->payload);
    EXPECT_EQ(quick->wide_integers, full->wide_integers);
  }
}

std::string nested_payload(std::size_t depth) {
  return R"({"key":"k","cmd":"a","payload":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(BridgeRequest, DeepPayloadsAreRefusedBeforeTheyAreBuilt) {
  struct row {
    std::size_t depth;
    bool ok;
  };
  // 512 levels pass; one more, or a hundred thousand (which would overflow a small stack
  // wherever a value is copied or printed), are refused by both readers alike.
  const row rows[] = {{1, true}, {512, true}, {513, false}, {100000, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.depth);
    for (const std::string& text : {nested_payload(r.depth), " " + nested_payload(r.depth)}) {
      auto got = parse_bridge_request(text);
      ASSERT_EQ(got.ok(), r.ok);
      if (!r.ok) EXPECT_EQ(got.error(), "invalid bridge message: payload nested deeper than 512 levels");
    }
  }
  // Depth in strings is no depth.
  auto quoted = parse_bridge_request(R"({"key":"k","cmd":"a","payload":")" + std::string(5000, '[') + "\"}");
  EXPECT_TRUE(quoted.ok());
}

TEST(BridgeRequest, WholeNumbersBeyond64BitsAreNotedAsWritten) {
  using noted = std::vector<std::pair<std::string, std::string>>;
  struct row {
    const char* payload;
    noted wide;
  };
  const row rows[] = {
      {R"({"count":100000000000000000000})", {{"count", "100000000000000000000"}}},
      {R"({"count":-100000000000000000000,"n":18446744073709551615})", {{"count", "-100000000000000000000"}}},
      {R"({"count":1e20,"x":2.5,"y":100000000000000000000.0})", {}},
      {R"({"inner":{"count":100000000000000000000}})", {}},
      {R"([100000000000000000000])", {}},
      {R"({"count":100000000000000000000,"count":1})", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.payload);
    std::string text = std::string(R"({"key":"k","cmd":"a","payload":)") + r.payload + "}";
    auto fast = parse_bridge_request(text);
    auto full = parse_bridge_request(" " + text);
    ASSERT_TRUE(fast.ok() && full.ok());
    EXPECT_EQ(fast->wide_integers, r.wide);
    EXPECT_EQ(full->wide_integers, r.wide);
  }
}

TEST(PageKey, OnlyTheCurrentKeyMatches) {
  std::string a = make_page_key(), b = make_page_key();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(key_matches(a, a));
  EXPECT_FALSE(key_matches(a, b));
  EXPECT_FALSE(key_matches(a, a.substr(0, 31)));
  EXPECT_FALSE(key_matches(a, a + "0"));
  EXPECT_FALSE(key_matches(a, ""));
  // Before the first commit there is no key, and a message without one must not pass.
  EXPECT_FALSE(key_matches("", ""));
}

TEST(PageOrigin, OnlyUrlsWithTheSameSchemeHostAndPortShareOne) {
  struct row {
    const char* a;
    const char* b;
    bool same;
  };
  const row rows[] = {
      {"app://localhost/probe.html", "app://localhost/other.html?x#y", true},
      {"https://example.com/a", "https://EXAMPLE.com:443/b", true},
      {"https://example.com/a", "http://example.com/a", false},
      {"https://example.com/a", "https://example.com:8443/a", false},
      {"https://example.com/a", "https://sub.example.com/a", false},
      {"app://localhost/probe.html", "https://127.0.0.1:4443/slow.html", false},
      // No host: no origin to share, even with itself.
      {"data:text/html,x", "data:text/html,x", false},
      {"about:blank", "about:blank", false},
      {"", "", false},
      {"not a url", "app://localhost/", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " | " + r.b);
    EXPECT_EQ(same_origin(r.a, r.b), r.same);
    EXPECT_EQ(same_origin(r.b, r.a), r.same);
  }
}

TEST(BridgeReply, CarriesTheOutcomeAndValue) {
  // A value that resolves is its own text; one that rejects is its text after one space.
  EXPECT_EQ(reply_text(true, {{"a", 1}}), R"({"a":1})");
  EXPECT_EQ(reply_text(true, "x"), R"("x")");
  EXPECT_EQ(reply_text(true, nullptr), "null");
  EXPECT_EQ(reply_text(false, "boom"), R"( "boom")");
  EXPECT_EQ(reply_text(false, std::string("a\0b", 3)), " \"a\\u0000b\"");
  EXPECT_EQ(json::parse(reply_text(false, "boom")), json("boom"));
  // Invalid UTF-8 in a value must still give a parseable answer.
  EXPECT_NO_THROW(json::parse(reply_text(true, std::string("\xff\xfe"))));
  EXPECT_EQ(refusal_text("secret"), "Command secret not allowed by ACL");
  // Ready JSON text goes as it is unless it would read as a refusal.
  for (const char* t : {"{}", "null", "1", R"("s")"}) EXPECT_TRUE(is_answer_text(t)) << t;
  for (const char* t : {"", " 1", "\t{}", "\n[]", "\r0"}) EXPECT_FALSE(is_answer_text(t)) << t;
}

TEST(JsonText, StringsAreWrittenAsTheSerialiserWritesThem) {
  const std::string texts[] = {"", "plain https://127.0.0.1:47443/api", "quote \" and \\ back",
                               "\b\f\n\r\t", std::string("\x01\x1f\x7f nul \0 end", 13),
                               "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"};
  for (const auto& t : texts) {
    std::string out;
    webshell::append_json_string(out, t);
    EXPECT_EQ(out, json(t).dump()) << t;
  }
  // Ill-formed UTF-8 still gives JSON text, each bad subpart one U+FFFD.
  const std::pair<std::string, std::string> bad[] = {
      {"\xff", "\xef\xbf\xbd"}, {"a\xc3", "a\xef\xbf\xbd"}, {"\xe2\x82z", "\xef\xbf\xbdz"}};
  for (const auto& [in, decoded] : bad) {
    std::string out;
    webshell::append_json_string(out, in);
    EXPECT_EQ(json::parse(out), json(decoded)) << in;
  }
}

TEST(BridgeScripts, KeyAndDeliveryScriptsEmbedTheirValues) {
  // The key script is the bridge itself, called with the key, so it can install the bridge
  // when the commit comes before the document-start script.
  std::string k = key_script("00ff");
  EXPECT_EQ(k.rfind(bridge_script().substr(0, bridge_script().size() - 4), 0), 0u);
  EXPECT_TRUE(k.ends_with("('00ff');\n")) << k.substr(k.size() - 20);
  EXPECT_TRUE(bridge_script().ends_with("();\n"));
  EXPECT_NE(bridge_script().find(std::string("handlers['") + bridge_handler_name + "']"), std::string::npos);
  std::string d = deliver_script(7, R"("ev\"x")", 9, R"({"n":1})");
  EXPECT_EQ(d, R"(window.__SHELL__ && window.__SHELL__.__deliver(7, {event: "ev\"x", id: 9, payload: {"n":1}});)");
}

}  // namespace
}  // namespace webshell::gtk
