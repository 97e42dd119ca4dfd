// The command table and the bridge's refusals, as a page sees them.
#include <gtest/gtest.h>

#include "platform/shell/json_reader.h"
#include "src/args.h"
#include "src/build_settings.h"
#include "tests/system/home_server.h"
#include "src/macos_window_drag/hover.h"
#include "tests/system/harness.h"

using namespace system_test;
using webshell::json;

namespace {

// Checks how page calls are read and refused, at two levels. The decode_ helpers are driven
// directly with hand-built invoke_call values. The Bridge tests go through run_app and a harness
// that invokes a command from a window, optionally with a page URL, and compares the exact error
// text. call_with sets the command and JSON payload. call_with_text parses raw text with read_json
// and carries its wide_integers record into the call. refusal rebuilds the full text a decoder
// refusal is expected to have. A last test dispatches menu events on a built but unrun app.
webshell::invoke_call call_with(json payload, const char* command = "cmd") {
  webshell::invoke_call c;
  c.command = command;
  c.payload = std::move(payload);
  return c;
}

// A call whose payload is read from its text as the bridge reads what a page sent.
webshell::invoke_call call_with_text(const char* payload, const char* command) {
  // read_json, the bridge's reader, is used instead of json::parse so that whole numbers wider
  // than 64 bits are recorded in wide_integers as they were written.
  auto read = webshell::read_json(payload);
  EXPECT_TRUE(read.ok()) << payload;
  webshell::invoke_call c = call_with(read.value().value, command);
  // The wide-integer record travels with the call: 100000000000000000000 written plainly expects
  // an integer refusal, while 1e20 or 100000000000000000000.0 expects a floating point one.
  c.wide_integers = read.value().wide_integers;
  return c;
}

// A refusal is this prefix plus the decoder's reason, e.g. refusal("count", "set_dock_badge", "r")
// gives: invalid args `count` for command `set_dock_badge`: r.
std::string refusal(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

}  // namespace

// A value counts only when it is written as a whole number within 0..4294967295. So 3.0 and 1e2
// are refused as floating point, -0 is read as 0, and 4294967296 is refused as out of range.
TEST(Decoding, UnsignedNumbersAreJudgedAsWritten) {
  // Each row holds a payload, whether decode_u32 accepts it, the value on success and the reason
  // on refusal. With a repeated key only the last occurrence is judged: 1 then
  // 100000000000000000000 is refused, and 100000000000000000000 then 7 gives 7.
  struct { const char* payload; bool ok; std::uint32_t value; const char* reason; } cases[] = {
      {R"({"count": 3})", true, 3, ""},
      {R"({"count": 0})", true, 0, ""},
      {R"({"count": 4294967295})", true, 4294967295u, ""},
      {R"({"count": "3"})", false, 0, "invalid type: string \"3\", expected an unsigned 32-bit integer"},
      {R"({"count": true})", false, 0, "invalid type: boolean `true`, expected an unsigned 32-bit integer"},
      {R"({"count": 2.5})", false, 0, "invalid type: floating point `2.5`, expected an unsigned 32-bit integer"},
      {R"({"count": 3.0})", false, 0, "invalid type: floating point `3.0`, expected an unsigned 32-bit integer"},
      {R"({"count": 1e2})", false, 0, "invalid type: floating point `100.0`, expected an unsigned 32-bit integer"},
      {R"({"count": -1})", false, 0, "invalid value: integer `-1`, expected an unsigned 32-bit integer"},
      {R"({"count": 4294967296})", false, 0, "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
      {R"({"count": -0})", true, 0, ""},
      {R"({"count": 18446744073709551615})", false, 0, "invalid value: integer `18446744073709551615`, expected an unsigned 32-bit integer"},
      // Whole numbers beyond 64 bits are still whole numbers as written.
      {R"({"count": 100000000000000000000})", false, 0, "invalid value: integer `100000000000000000000`, expected an unsigned 32-bit integer"},
      {R"({"count": -100000000000000000000})", false, 0, "invalid value: integer `-100000000000000000000`, expected an unsigned 32-bit integer"},
      {R"({"count": 1, "count": 100000000000000000000})", false, 0, "invalid value: integer `100000000000000000000`, expected an unsigned 32-bit integer"},
      {R"({"count": 100000000000000000000, "count": 7})", true, 7, ""},
      {R"({"count": 1e20})", false, 0, "invalid type: floating point `1e+20`, expected an unsigned 32-bit integer"},
      {R"({"count": 100000000000000000000.0})", false, 0, "invalid type: floating point `1e+20`, expected an unsigned 32-bit integer"},
      // Only the named member's own spelling counts.
      {R"({"count": 2.5, "other": 100000000000000000000})", false, 0, "invalid type: floating point `2.5`, expected an unsigned 32-bit integer"},
      {R"({"count": 1.5, "x": {"count": 100000000000000000000}})", false, 0, "invalid type: floating point `1.5`, expected an unsigned 32-bit integer"},
      {R"({"count": null})", false, 0, "invalid type: null, expected an unsigned 32-bit integer"},
      {R"({})", false, 0, "command set_dock_badge missing required key count"},
      {R"([3])", false, 0, "command set_dock_badge missing required key count"},
  };
  // Every payload is decoded under set_dock_badge, which is why the missing-key reasons name that
  // command. A non-object payload such as [3] is refused as if the key were absent.
  for (auto& c : cases) {
    auto call = call_with_text(c.payload, "set_dock_badge");
    auto r = drelk::decode_u32(call, "count");
    // ASSERT ends the test on a mismatch, so value() or error() is only read from the side the row
    // expects.
    ASSERT_EQ(r.ok(), c.ok) << c.payload;
    if (c.ok) EXPECT_EQ(r.value(), c.value) << c.payload;
    else EXPECT_EQ(r.error(), refusal("count", "set_dock_badge", c.reason)) << c.payload;
  }
}

// Text comes back untouched, booleans must be JSON booleans, and for the optional decoder both
// null and an absent key give an empty optional.
TEST(Decoding, TextBooleanAndOptionalText) {
  auto c = call_with(json::parse(R"({"url": "  x ", "hover": false, "token": null, "other": 1})"));
  EXPECT_EQ(drelk::decode_text(c, "url").value(), "  x ");  // no trimming here
  EXPECT_EQ(drelk::decode_bool(c, "hover").value(), false);
  EXPECT_FALSE(drelk::decode_optional_text(c, "token").value().has_value());
  EXPECT_FALSE(drelk::decode_optional_text(c, "missing").value().has_value());

  // An array payload has no named members, and decode_optional_text treats that like an absent key
  // rather than refusing.
  auto arr = call_with(json::array());
  EXPECT_FALSE(drelk::decode_optional_text(arr, "token").value().has_value());

  struct { const char* payload; const char* key; const char* reason; } refused[] = {
      {R"({"url": null})", "url", "invalid type: null, expected a string"},
      {R"({})", "url", "command cmd missing required key url"},
      {R"({"hover": 1})", "hover", "invalid type: integer `1`, expected a boolean"},
      {R"({"hover": "true"})", "hover", "invalid type: string \"true\", expected a boolean"},
      {R"({"token": 5})", "token", "invalid type: integer `5`, expected a string or null"},
  };
  for (auto& r : refused) {
    auto call = call_with(json::parse(r.payload));
    // The key picks the decoder: hover goes to decode_bool, token to decode_optional_text, and
    // anything else to decode_text. So each row's reason is that one decoder's wording.
    std::string got = std::string(r.key) == "hover"   ? drelk::decode_bool(call, r.key).error()
                      : std::string(r.key) == "token" ? drelk::decode_optional_text(call, r.key).error()
                                                      : drelk::decode_text(call, r.key).error();
    EXPECT_EQ(got, refusal(r.key, "cmd", r.reason)) << r.payload;
  }
}

// A bytes payload carries no keys, so every decoder refuses it. Even the optional text decoder
// refuses, though an absent token in a JSON payload gives an empty optional. Only that decoder's
// wording is checked in full.
TEST(Decoding, BytePayloadHasNoNamedArguments) {
  webshell::invoke_call c;
  c.command = "session_token_write";
  c.payload = std::vector<std::uint8_t>{1, 2};
  std::string reason =
      "command session_token_write expected a value for key token but the IPC call used a bytes payload";
  EXPECT_EQ(drelk::decode_optional_text(c, "token").error(), refusal("token", "session_token_write", reason));
  EXPECT_FALSE(drelk::decode_text(c, "token").ok());
  EXPECT_FALSE(drelk::decode_bool(c, "token").ok());
  EXPECT_FALSE(drelk::decode_u32(c, "token").ok());
  EXPECT_FALSE(drelk::decode_tray_entries(c, "token").ok());
}

// A row is either an object with teammateId, name and unread, where extra members are ignored, or
// an array of exactly those three in order. One bad row refuses the whole list. A two-element
// array gets a length error, and a four-element one a fewer-elements error.
TEST(Decoding, TrayRowsAreReadWholeOrNotAtAll) {
  struct { const char* entries; const char* reason; } cases[] = {
      {R"([])", nullptr},
      {R"([{"teammateId": "t1", "name": "Ann", "unread": true}, ["t2", "Bo", false]])", nullptr},
      {R"([{"teammateId": "t1", "name": "Ann", "unread": true, "extra": 1}])", nullptr},
      {R"({})", "invalid type: map, expected a sequence"},
      {R"("rows")", "invalid type: string \"rows\", expected a sequence"},
      {R"([{"teammateId": "t1", "name": "Ann"}])", "missing field `unread`"},
      {R"([{"name": "Ann", "unread": true}])", "missing field `teammateId`"},
      {R"([{"teammateId": 1, "name": 2, "unread": true}])", "invalid type: integer `2`, expected a string"},
      {R"([{"teammateId": "t", "name": "n", "unread": "true"}])", "invalid type: string \"true\", expected a boolean"},
      {R"([["t1", "Ann"]])", "invalid length 2, expected struct TrayEntry with 3 elements"},
      {R"([["t1", "Ann", true, 4]])", "invalid length 4, expected fewer elements in array"},
      {R"([[1, "Ann"]])", "invalid type: integer `1`, expected a string"},
      {R"([{"teammateId": "t1", "name": "Ann", "unread": true}, 7])", "invalid type: integer `7`, expected struct TrayEntry"},
  };
  // Each text is wrapped as the entries member of a sync_tray call. A null reason marks a list
  // that must decode, and the decoder's error is printed if it does not.
  for (auto& c : cases) {
    auto call = call_with(json{{"entries", json::parse(c.entries)}}, "sync_tray");
    auto r = drelk::decode_tray_entries(call, "entries");
    if (!c.reason) {
      EXPECT_TRUE(r.ok()) << c.entries << ": " << r.error();
      continue;
    }
    EXPECT_EQ(r.error(), refusal("entries", "sync_tray", c.reason)) << c.entries;
  }
  // The array form maps by position to teammateId, name and unread, and the non-ASCII bullet in
  // the name survives decoding.
  auto call = call_with(json::parse(R"({"entries": [["t1", "• Ann", true]]})"), "sync_tray");
  auto rows = drelk::decode_tray_entries(call, "entries").value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].teammateId, "t1");
  EXPECT_EQ(rows[0].name, "• Ann");
  EXPECT_TRUE(rows[0].unread);
}

// Names are compared exactly, with no case folding or trimming. Any name outside the access list,
// even one differing by a trailing space, gets the ACL refusal rather than the not-found text.
TEST(Bridge, NamesAreMatchedExactlyAndRefusedByTheAccessList) {
  run_app([](harness& h) {
    for (const char* name : {"Window_show", "window_show ", "window", "WINDOW_SHOW", "nope"}) {
      auto a = h.invoke("main", name);
      EXPECT_FALSE(a.ok) << name;
      EXPECT_EQ(a.error(), std::string("Command ") + name + " not allowed by ACL");
    }
    EXPECT_TRUE(h.invoke("main", "window_show").ok);
  });
}

// The setup lambda grants no_such_command the same entries window_show has. The call therefore
// passes the access check and fails only at the table lookup, which keeps the two refusal texts
// apart.
TEST(Bridge, PermittedButUnbuiltCommandIsNotFound) {
  // A capability that names a command the table lacks.
  run_app(
      [](harness& h) {
        auto a = h.invoke("main", "no_such_command");
        EXPECT_EQ(a.error(), "Command no_such_command not found");
      },
      [](webshell::context& c) { c.authority.allowed["no_such_command"] = c.authority.allowed["window_show"]; });
}

// The fourth invoke argument is the calling page's URL. Production URLs with or without a path,
// query or fragment are accepted for bootstrap_config, but shell_home_url and offline_retry are
// refused there while the call made without a URL is allowed shell_home_url.
TEST(Bridge, PagesAreJudgedByTheirOrigin) {
  const std::string prod = origin_of("prod");
  run_app([&](harness& h) {
    // The offline page may call everything; the hosted page all but two.
    EXPECT_TRUE(h.invoke("main", "shell_home_url").ok);
    EXPECT_EQ(h.invoke("main", "shell_home_url", json::object(), prod + "/").error(),
              "Command shell_home_url not allowed by ACL");
    EXPECT_EQ(h.invoke("main", "offline_retry", json::object(), prod + "/x").error(),
              "Command offline_retry not allowed by ACL");
    EXPECT_TRUE(h.invoke("main", "bootstrap_config", json::object(), prod + "/deep/path?q=1#f").ok);
    EXPECT_TRUE(h.invoke("main", "bootstrap_config", json::object(), prod).ok);
    // Other deployments load, but every command is refused.
    for (std::string other : {origin_of("stage") + "/", origin_of("dev") + "/",
                              "http" + prod.substr(5) + "/", std::string("https://evil.example/")}) {
      EXPECT_EQ(h.invoke("main", "bootstrap_config", json::object(), other).error(),
                "Command bootstrap_config not allowed by ACL") << other;
      EXPECT_FALSE(h.invoke("main", "plugin:event|listen", {{"event", "e"}, {"handler", 1}}, other).ok);
    }
  });
}

// DRAG_HOVER is reset first so that true can only come from this call. Each refused payload must
// then leave it true, showing that a refused call changes nothing.
TEST(Bridge, DragHoverTakesOnlyBooleans) {
  run_app([](harness& h) {
    drelk::DRAG_HOVER = false;
    EXPECT_TRUE(h.invoke("main", "set_window_drag_hover", {{"hover", true}}).ok);
    EXPECT_TRUE(drelk::DRAG_HOVER.load());
    for (json bad : {json(1), json("true"), json(nullptr)}) {
      auto a = h.invoke("main", "set_window_drag_hover", {{"hover", bad}});
      EXPECT_FALSE(a.ok);
      EXPECT_TRUE(a.error().starts_with("invalid args `hover` for command `set_window_drag_hover`: "));
      EXPECT_TRUE(drelk::DRAG_HOVER.load()) << "unchanged after " << bad;
    }
    // Members beside hover are ignored, and false clears the flag.
    EXPECT_TRUE(h.invoke("main", "set_window_drag_hover", {{"hover", false}, {"x", 1}}).ok);
    EXPECT_FALSE(drelk::DRAG_HOVER.load());
  });
}

// An empty string passes argument decoding and is refused by the command itself with its own text.
// Null, a missing key and a bytes payload are refused earlier by the decoder, with the
// invalid-args prefix.
TEST(Bridge, OpenExternalUrlArgumentIsRequiredButMayBeEmpty) {
  run_app([](harness& h) {
    EXPECT_EQ(h.invoke("main", "open_external_url", {{"url", ""}}).error(), "URL is empty.");
    EXPECT_EQ(h.invoke("main", "open_external_url", {{"url", nullptr}}).error(),
              "invalid args `url` for command `open_external_url`: invalid type: null, expected a string");
    EXPECT_EQ(h.invoke("main", "open_external_url", json::object()).error(),
              "invalid args `url` for command `open_external_url`: command open_external_url missing required key url");
    EXPECT_EQ(h.invoke_bytes("main", "open_external_url", {'x'}).error(),
              "invalid args `url` for command `open_external_url`: command open_external_url expected a "
              "value for key url but the IPC call used a bytes payload");
  });
}

TEST(Bridge, PageEventsReachListeningPagesUntilTheyNavigate) {
  run_app([](harness& h) {
    auto* w = h.window("main");
    // The emit below reaches the window only because main now listens for this event name.
    EXPECT_TRUE(h.listen("main", "desktop://shortcut").ok);
    auto a = h.invoke("main", "plugin:event|emit", {{"event", "desktop://shortcut"}, {"payload", {{"action", "x"}}}});
    EXPECT_TRUE(a.ok);
    ASSERT_EQ(w->events.size(), 1u);
    EXPECT_EQ(w->events[0].event, "desktop://shortcut");
    EXPECT_EQ(w->events[0].payload, json({{"action", "x"}}));
    // A new document starts without listeners.
    ASSERT_TRUE(h.page_navigate("main", "app://localhost/offline.html"));
    // The result is not checked; only what arrives in the window matters here.
    h.invoke("main", "plugin:event|emit", {{"event", "desktop://shortcut"}, {"payload", 1}});
    // Empty rather than size one, so the event delivered before navigation is gone as well.
    EXPECT_TRUE(w->events.empty());
  });
}

// Commands under plugin:event| are refused under their short names listen and emit. event must be
// a non-empty string, and handler an unsigned 64-bit integer, so "1" and -1 are refused.
TEST(Bridge, EventCommandsRefuseWithTheBridgesTexts) {
  run_app([](harness& h) {
    struct row {
      const char* command;
      json payload;
      const char* error;
    };
    const row rows[] = {
        {"plugin:event|listen", {{"handler", 1}},
         "invalid args `event` for command `listen`: command listen missing required key event"},
        {"plugin:event|listen", {{"event", 5}, {"handler", 1}},
         "invalid args `event` for command `listen`: invalid type: integer `5`, expected a string"},
        {"plugin:event|listen", {{"event", ""}, {"handler", 1}},
         "invalid args `event` for command `listen`: invalid value: string \"\", expected a non-empty event name"},
        {"plugin:event|listen", {{"event", "e"}},
         "invalid args `handler` for command `listen`: command listen missing required key handler"},
        {"plugin:event|listen", {{"event", "e"}, {"handler", "1"}},
         "invalid args `handler` for command `listen`: invalid type: string \"1\", expected an unsigned 64-bit integer"},
        {"plugin:event|listen", {{"event", "e"}, {"handler", -1}},
         "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {"plugin:event|emit", {{"event", nullptr}},
         "invalid args `event` for command `emit`: invalid type: null, expected a string"},
    };
    for (const auto& r : rows) EXPECT_EQ(h.invoke("main", r.command, r.payload).error(), r.error) << r.payload;
    EXPECT_EQ(h.invoke_bytes("main", "plugin:event|emit", {1}).error(),
              "invalid args `event` for command `emit`: command emit expected a value for key event "
              "but the IPC call used a bytes payload");
  });
}

// Nested n deep: {"payload": [[[...]]]} for an event.
json nested(std::size_t n) {
  // Wraps an empty array n - 1 times: n = 1 gives [], n = 3 gives [[[]]], and n = 0 also gives []
  // because the loop does not run.
  json v = json::array();
  for (std::size_t i = 1; i < n; ++i) {
    json outer = json::array();
    // Moving the inner tree into each new level avoids copying it, which matters at depth 100000.
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

TEST(Bridge, DeepPayloadsAreRefusedBeforeAnyCopy) {
  run_app([](harness& h) {
    EXPECT_TRUE(h.listen("main", "deep").ok);
    // The limit itself passes, one more level does not; far deeper ones are refused as fast
    // (an event payload is copied and printed recursively on its way to the page).
    EXPECT_TRUE(h.invoke("main", "plugin:event|emit", {{"event", "deep"}, {"payload", nested(511)}}).ok);
    // Both depths get the same message, so the refusal does not depend on how far past the limit
    // the payload goes.
    for (std::size_t depth : {512, 100000}) {
      json payload = {{"event", "deep"}};
      payload["payload"] = nested(depth);
      auto a = h.invoke("main", "plugin:event|emit", std::move(payload));
      EXPECT_EQ(a.error(), "invalid bridge message: payload nested deeper than 512 levels") << depth;
    }
    // Refused emits deliver nothing; the one event in the list comes from the 511-deep payload.
    EXPECT_EQ(h.window("main")->events.size(), 1u);
  });
}

// The app is built but never run. on_menu_event handlers are stored in order, and
// dispatch_menu_event has called both of them by the time it returns.
TEST(Shell, MenuEventsReachListenersInRegistrationOrder) {
  auto be = std::make_shared<webshell::headless::backend>();
  auto app = webshell::builder(be).build(drelk::inner().value());
  ASSERT_TRUE(app);
  auto h = app->handle();
  std::vector<std::string> seen;
  h.on_menu_event([&](const webshell::app_handle&, const std::string& id) { seen.push_back("first:" + id); });
  h.on_menu_event([&](const webshell::app_handle&, const std::string& id) { seen.push_back("second:" + id); });
  h.dispatch_menu_event("open");
  EXPECT_EQ(seen, (std::vector<std::string>{"first:open", "second:open"}));
}
