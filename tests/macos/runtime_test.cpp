// The object runtime and the Foundation and AppKit classes served on this desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/macos/appkit/application.h"
#include "platform/macos/foundation/foundation.h"
#include "platform/macos/objc/runtime.h"

namespace {

using namespace objc;

// Shorthand for registering a selector by name.
SEL S(const char* name) { return sel_registerName(name); }

// Counts calls so that the nil-receiver test can show the method never ran.
int answer_calls = 0;
// Doubles its argument; it is registered as q@:q, a long result from self, _cmd and one long.
long answer(id, SEL, long x) {
  ++answer_calls;
  return x * 2;
}
// Returns the receiver, which for a class method is the class itself.
id class_answer(id self, SEL) { return self; }

// Incremented by the counted destructor, so it tells how many instances were freed.
std::atomic<int> deletions{0};

TEST(ObjcRuntime, ClassPairsMethodsAndSends) {
  Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestDoubler", 0);
  ASSERT_NE(cls, nullptr);
  // A class pair is not visible by name until it is registered.
  EXPECT_EQ(objc_getClass("RuntimeTestDoubler"), nullptr) << "found before registration";
  EXPECT_EQ(objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestDoubler", 0), nullptr)
      << "a name being built is taken";
  EXPECT_TRUE(class_addMethod(cls, S("double:"), as_imp(answer), "q@:q"));
  // A selector the class already has is refused; class_replaceMethod is the way to change it.
  EXPECT_FALSE(class_addMethod(cls, S("double:"), as_imp(answer), "q@:q")) << "a second method of one name";
  // object_getClass of a class is its metaclass, so this adds a class method, which is sent to cls
  // below.
  EXPECT_TRUE(class_addMethod(object_getClass(cls), S("itself"), as_imp(class_answer), "@@:"));
  objc_registerClassPair(cls);
  EXPECT_EQ(objc_getClass("RuntimeTestDoubler"), cls);
  // Once the class is registered, the name stays taken.
  EXPECT_EQ(objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestDoubler", 0), nullptr);

  id obj = msg_send<id>(cls, S("new"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(msg_send<long>(obj, S("double:"), 21L), 42);
  EXPECT_EQ(msg_send<id>(cls, S("itself")), static_cast<id>(cls));
  // respondsToSelector: sees methods added at runtime and answers NO for ones never added.
  EXPECT_TRUE(msg_send<BOOL>(obj, S("respondsToSelector:"), S("double:")));
  EXPECT_FALSE(msg_send<BOOL>(obj, S("respondsToSelector:"), S("triple:")));
  EXPECT_TRUE(object_isKindOf(obj, objc_getClass("NSObject")));
  // Balances the +1 from new.
  objc_release(obj);
}

TEST(ObjcRuntime, MessagesToNilGiveZeroAndRunNothing) {
  answer_calls = 0;
  // A message to nil returns the zero of the result type without looking up or calling the method,
  // as answer_calls confirms.
  EXPECT_EQ(msg_send<long>(nullptr, S("double:"), 21L), 0);
  EXPECT_EQ(msg_send<id>(nullptr, S("anything")), nullptr);
  EXPECT_EQ(answer_calls, 0);
}

TEST(ObjcRuntime, RefusedClassesAndMethods) {
  Class root = objc_getClass("NSObject");
  Class cls = objc_allocateClassPair(root, "RuntimeTestRefusals", 0);
  ASSERT_NE(cls, nullptr);
  const struct {
    const char* types;
    bool ok;
  } encodings[] = {{"v@:", true},     {"v@:@@", true}, {"v24@0:8@16", true}, {"Q@:", true},
                   {"@@:^{x=ii}", true}, {"", false},  {"v", false},         {"v:@", false},
                   {"vq:", false},    {"v@:%", false}, {"v@:{x", false},     {nullptr, false}};
  int n = 0;
  for (const auto& e : encodings) {
    // Each row gets its own selector, m0, m1 and so on, so the duplicate-name rule never refuses a
    // valid encoding.
    std::string sel = "m" + std::to_string(n++);
    EXPECT_EQ(class_addMethod(cls, S(sel.c_str()), as_imp(answer), e.types), e.ok)
        << (e.types ? e.types : "(null)");
  }
  EXPECT_FALSE(class_addMethod(cls, nullptr, as_imp(answer), "v@:"));
  EXPECT_FALSE(class_addMethod(nullptr, S("x"), as_imp(answer), "v@:"));
  EXPECT_EQ(objc_allocateClassPair(root, "", 0), nullptr);
  // A non-zero instance-variable size is refused.
  EXPECT_EQ(objc_allocateClassPair(root, "RuntimeTestIvars", 8), nullptr) << "instance variables";
  EXPECT_EQ(objc_allocateClassPair(root, "NSString", 0), nullptr) << "a platform class's name";
  // A class still being built makes no instances.
  EXPECT_EQ(class_createInstance(cls, 0), nullptr);
}

TEST(ObjcRuntimeDeath, SendingThroughTheWrongSignatureStops) {
  Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestTyped", 0);
  class_addMethod(cls, S("double:"), as_imp(answer), "q@:q");
  objc_registerClassPair(cls);
  id obj = msg_send<id>(cls, S("new"));
  // msg_send derives the sent encoding from its template types: an id result with a long argument
  // gives @@:q, which differs from the method's q@:q, so the process stops and names both.
  EXPECT_DEATH(msg_send<id>(obj, S("double:"), 1L), "has the type encoding \"q@:q\" but was sent as \"@@:q\"");
  // A double argument makes the sent encoding q@:d.
  EXPECT_DEATH(msg_send<long>(obj, S("double:"), 1.0), "but was sent as \"q@:d\"");
  // An unknown selector stops the process, and the message names the class and the selector.
  EXPECT_DEATH(msg_send<void>(obj, S("triple:"), 1L), "-\\[RuntimeTestTyped triple:\\]: unrecognized selector");
}

TEST(ObjcRuntime, AutoreleasePoolsReleaseTheirObjectsInnermostFirst) {
  struct counted : objc_object {
    ~counted() override { ++deletions; }
  };
  // static so the class is defined once per process even if the test runs again; the factory makes
  // counted instances so their destruction is counted.
  static Class cls = define_platform_class("RuntimeTestCounted", ns_object_class(),
                                           [] { return static_cast<objc_object*>(new counted); });
  deletions = 0;
  id kept = nullptr;
  {
    autorelease_pool outer;
    id a = objc_autorelease(class_createInstance(cls, 0));
    // The retain adds to a's count, so the outer pool's release alone does not free it.
    kept = objc_retain(a);
    {
      autorelease_pool inner;
      objc_autorelease(class_createInstance(cls, 0));
      objc_autorelease(class_createInstance(cls, 0));
    }
    // Leaving the inner block drains only the inner pool, freeing its two objects while a is still
    // alive.
    EXPECT_EQ(deletions, 2);
  }
  EXPECT_EQ(deletions, 2) << "a retained object outlives its pool";
  objc_release(kept);
  // The last release frees a.
  EXPECT_EQ(deletions, 3);
}

TEST(ObjcRuntime, ReplacedMethodsKeepTheirEncoding) {
  Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestSwizzle", 0);
  class_addMethod(cls, S("value"), as_imp(+[](id, SEL) -> long { return 1; }), "q@:");
  objc_registerClassPair(cls);
  id obj = msg_send<id>(cls, S("new"));
  // Returns the previous implementation, which stays directly callable, as the next lines show.
  IMP old = class_replaceMethod(cls, S("value"), as_imp(+[](id, SEL) -> long { return 2; }), "q@:");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(msg_send<long>(obj, S("value")), 2);
  EXPECT_EQ(reinterpret_cast<long (*)(id, SEL)>(old)(obj, S("value")), 1);
  // A replacement with a different encoding is refused with null and leaves the current
  // implementation, which returns 2, in place.
  EXPECT_EQ(class_replaceMethod(cls, S("value"), old, "@@:"), nullptr) << "another encoding";
  EXPECT_EQ(msg_send<long>(obj, S("value")), 2);
}

TEST(Foundation, StringsUrlsArraysAndDates) {
  autorelease_pool pool;
  // The two-byte UTF-8 sequence comes back unchanged.
  id s = msg_send<id>(objc_getClass("NSString"), S("stringWithUTF8String:"), "h\xc3\xa9");
  EXPECT_STREQ(msg_send<const char*>(s, S("UTF8String")), "h\xc3\xa9");
  // A null C string gives nil rather than an empty string.
  EXPECT_EQ(msg_send<id>(objc_getClass("NSString"), S("stringWithUTF8String:"), static_cast<const char*>(nullptr)),
            nullptr);

  // The scheme is lowercased while the path keeps its case; the https host is lowercased and gains
  // a trailing slash; text without a scheme, or with a space, gives no URL.
  struct {
    const char* text;
    const char* absolute;  // null: no URL
  } urls[] = {{"drelk-desktop://auth/callback?code=c", "drelk-desktop://auth/callback?code=c"},
              {"DRELK-DESKTOP://Auth/x", "drelk-desktop://Auth/x"},
              {"https://EXAMPLE.com", "https://example.com/"},
              {"auth/callback", nullptr},
              {"https://exa mple.com", nullptr}};
  for (const auto& u : urls) {
    id url = msg_send<id>(objc_getClass("NSURL"), S("URLWithString:"), foundation::make_string(u.text));
    if (!u.absolute) {
      EXPECT_EQ(url, nullptr) << u.text;
      continue;
    }
    ASSERT_NE(url, nullptr) << u.text;
    EXPECT_EQ(foundation::string_bytes(msg_send<id>(url, S("absoluteString"))), u.absolute);
  }

  // A nil element is kept in place, so the array counts 3 and index 1 gives nil.
  id a = foundation::make_array({s, nullptr, s});
  EXPECT_EQ(msg_send<NSUInteger>(a, S("count")), 3u);
  EXPECT_EQ(msg_send<id>(a, S("objectAtIndex:"), NSUInteger(1)), nullptr);
  EXPECT_EQ(msg_send<id>(a, S("objectAtIndex:"), NSUInteger(2)), s);
  // Indexing past the end stops the process with the index in the message.
  EXPECT_DEATH(msg_send<id>(a, S("objectAtIndex:"), NSUInteger(3)), "index 3 beyond bounds");

  id later = msg_send<id>(objc_getClass("NSDate"), S("dateWithTimeIntervalSinceNow:"), 30.0);
  double left = msg_send<double>(later, S("timeIntervalSinceNow"));
  // Time passes between making and reading the date, so the interval is at most 30 and, allowing a
  // second of delay, more than 29.
  EXPECT_GT(left, 29.0);
  EXPECT_LE(left, 30.0);
}

TEST(Foundation, AppleEventsReachTheInstalledHandlerAsTheCurrentEvent) {
  // The handler is a captureless lambda converted to a function pointer, so its results reach the
  // test through statics.
  static std::string seen;
  static bool current_was_event = false;
  Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "RuntimeTestEventHandler", 0);
  class_addMethod(cls, S("got:reply:"), as_imp(+[](id, SEL, id event, id reply) {
                    id manager = msg_send<id>(objc_getClass("NSAppleEventManager"), S("sharedAppleEventManager"));
                    // True when the current event is the handler's own event argument and the
                    // reply is non-nil.
                    current_was_event = msg_send<id>(manager, S("currentAppleEvent")) == event && reply;
                    id direct = msg_send<id>(event, S("paramDescriptorForKeyword:"), foundation::keyDirectObject);
                    seen = *foundation::string_bytes(msg_send<id>(direct, S("stringValue")));
                  }),
                  "v@:@@");
  objc_registerClassPair(cls);
  id handler = msg_send<id>(cls, S("new"));
  id manager = msg_send<id>(objc_getClass("NSAppleEventManager"), S("sharedAppleEventManager"));
  ASSERT_NE(manager, nullptr);
  // sharedAppleEventManager returns the same object on every call.
  EXPECT_EQ(msg_send<id>(objc_getClass("NSAppleEventManager"), S("sharedAppleEventManager")), manager);

  autorelease_pool pool;
  // With no handler registered, dispatch reports false.
  EXPECT_FALSE(foundation::dispatch_apple_event(foundation::make_url_event("x://before"))) << "no handler yet";
  msg_send<void>(manager, S("setEventHandler:andSelector:forEventClass:andEventID:"), handler, S("got:reply:"),
                 foundation::kInternetEventClass, foundation::kAEGetURL);
  EXPECT_TRUE(foundation::dispatch_apple_event(foundation::make_url_event("x://link")));
  EXPECT_EQ(seen, "x://link");
  EXPECT_TRUE(current_was_event);
  // Once the handler returns, currentAppleEvent is nil again.
  EXPECT_EQ(msg_send<id>(manager, S("currentAppleEvent")), nullptr) << "only while the handler runs";
  // Another event class has no handler.
  EXPECT_FALSE(foundation::dispatch_apple_event(
      foundation::make_apple_event(foundation::four_char_code("aevt"), foundation::four_char_code("odoc"), {})));
}

TEST(AppKit, ThePumpWaitsUntilItsDateAndDeliversQueuedEventsFromAnyThread) {
  autorelease_pool pool;
  id app = msg_send<id>(objc_getClass("NSApplication"), S("sharedApplication"));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(msg_send<id>(objc_getClass("NSApplication"), S("sharedApplication")), app);
  SEL next = S("nextEventMatchingMask:untilDate:inMode:dequeue:");
  id mode = foundation::kCFRunLoopDefaultMode();

  id soon = msg_send<id>(objc_getClass("NSDate"), S("dateWithTimeIntervalSinceNow:"), 0.05);
  // A mask with all bits set takes any type; with an empty queue the call waits until soon and
  // then returns nil.
  EXPECT_EQ(msg_send<id>(app, next, NSUIntegerMax, soon, mode, YES), nullptr);
  EXPECT_LE(msg_send<double>(soon, S("timeIntervalSinceNow")), 0.0) << "gave up before its date";

  // Posts from another thread 20 ms after the wait starts, so the pump must wake on the post
  // instead of sleeping until the far date.
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    appkit::post_url_event({"drelk-desktop://billing/done"});
  });
  id far = msg_send<id>(objc_getClass("NSDate"), S("dateWithTimeIntervalSinceNow:"), 30.0);
  id event = msg_send<id>(app, next, NSUIntegerMax, far, mode, YES);
  // Joined before the assertions, because an ASSERT that returns early would destroy a joinable
  // std::thread and terminate the program.
  poster.join();
  ASSERT_NE(event, nullptr);
  // A posted URL event arrives as an application-defined event that carries its links.
  EXPECT_EQ(msg_send<NSUInteger>(event, S("type")), appkit::NSEventTypeApplicationDefined);
  ASSERT_NE(appkit::event_links(event), nullptr);
  EXPECT_EQ(*appkit::event_links(event), std::vector<std::string>{"drelk-desktop://billing/done"});

  // Without dequeueing the event stays; a mask without its type does not see it.
  appkit::post_url_event({"drelk-desktop://x"});
  id now = msg_send<id>(objc_getClass("NSDate"), S("dateWithTimeIntervalSinceNow:"), 0.0);
  // A mask built from type 1 leaves out the application-defined type, so the event is neither
  // returned nor removed.
  EXPECT_EQ(msg_send<id>(app, next, appkit::NSEventMaskFromType(1), now, mode, YES), nullptr);
  // NO returns the event and leaves it queued, so the next call returns it again and removes it,
  // and the fourth finds the queue empty.
  EXPECT_NE(msg_send<id>(app, next, NSUIntegerMax, now, mode, NO), nullptr);
  EXPECT_NE(msg_send<id>(app, next, NSUIntegerMax, now, mode, YES), nullptr);
  EXPECT_EQ(msg_send<id>(app, next, NSUIntegerMax, now, mode, YES), nullptr);
}

TEST(AppKit, LaunchArgumentsOfTheDeclaredSchemeAreTheLaunchsLinksOnce) {
  // Only arguments of the declared scheme are kept, matched without regard to case and returned
  // with the scheme lowercased; the program path, the flag, another scheme, a relative path and
  // one with an invalid byte are dropped.
  appkit::set_launch_arguments_for_testing({"/usr/bin/drelk", "--flag", "drelk-desktop://auth/callback?code=c",
                                            "https://example.com/", "DRELK-DESKTOP://billing/done",
                                            "drelk-desktop://bad\xff", "auth/callback"});
  EXPECT_EQ(appkit::take_launch_urls(),
            (std::vector<std::string>{"drelk-desktop://auth/callback?code=c", "drelk-desktop://billing/done"}));
  // take empties the stored list, so a second call returns nothing.
  EXPECT_TRUE(appkit::take_launch_urls().empty()) << "handed out twice";
}

}  // namespace
