/*
 * Implements NSApplication over one process-wide state guarded by a single mutex: the delegate,
 * the launch flags and a queue of retained events. Link events enter the queue from
 * finishLaunching or post_url_event; once a main-loop poster is attached, each enqueue posts
 * drain, which pulls events through nextEventMatchingMask and hands them to sendEvent. sendEvent
 * passes an event's links to the delegate or dispatches them as URL Apple events. Delegate calls
 * and releases happen after the lock is dropped.
 */
#include "platform/macos/appkit/application.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/macos/foundation/foundation.h"
#include "platform/posix/process.h"
#include "platform/text/utf8.h"
#include "platform/url/url.h"

#ifndef DRELK_URL_SCHEME
#error "DRELK_URL_SCHEME names the scheme that the desktop entry declares"
#endif

namespace appkit {

namespace {

using objc::BOOL;
using objc::SEL;

struct ns_application : objc::objc_object {};

objc::objc_object* make() { return new ns_application; }

// Process-wide state of the one application.
struct app_state {
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<id> queue;  // retained events
  id delegate = nullptr;  // retained
  // launched guards finishLaunching; launch_taken guards take_launch_urls, which another caller
  // may reach first.
  bool launched = false;
  bool launch_taken = false;
  std::optional<std::vector<std::string>> launch_args;  // a test's, else the process's
  // Set by attach_main_loop; while empty, queued events wait for an explicit nextEventMatchingMask
  // call.
  std::function<bool(std::function<void()>)> post;
};

app_state& state() {
  static app_state s;
  return s;
}

std::vector<std::string> links_of(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only well-formed UTF-8 can be a URL the desktop handed us.
    if (!utf8::valid(a)) continue;
    auto parsed = whatwg::parse(a);
    if (!parsed.value) continue;
    // A match is kept as href serialises it, not as the argument was typed.
    for (const auto& scheme : declared_schemes())
      if (parsed.value->scheme == scheme) links.push_back(whatwg::href(*parsed.value));
  }
  return links;
}

// Delivers every queued event on the loop's thread.
void drain() {
  static SEL next = objc::sel_registerName("nextEventMatchingMask:untilDate:inMode:dequeue:");
  static SEL send = objc::sel_registerName("sendEvent:");
  static SEL since_now = objc::sel_registerName("dateWithTimeIntervalSinceNow:");
  // The shared application is the receiver, so the next_event and send_event methods below do the
  // work.
  id app = objc::msg_send<id>(application_class(), objc::sel_registerName("sharedApplication"));
  for (;;) {
    // A pool per turn frees the date and the autoreleased event before the next one.
    objc::autorelease_pool pool;
    // A date of now makes nextEvent a poll, so the loop ends as soon as nothing matches instead of
    // blocking.
    id now = objc::msg_send<id>(foundation::date_class(), since_now, 0.0);
    id event = objc::msg_send<id>(app, next, NSEventMaskAny, now, foundation::default_run_loop_mode(), objc::YES);
    if (!event) return;
    objc::msg_send<void>(app, send, event);
  }
}

// The loop's poster when there is something to deliver through it; called under the lock,
// the post itself happens outside it.
std::function<bool(std::function<void()>)> drain_poster_locked(app_state& s) {
  // No poster means no loop to drain into, and an empty queue means nothing to drain.
  if (s.post && !s.queue.empty()) return s.post;
  return nullptr;
}

void enqueue(id event) {
  auto& s = state();
  std::function<bool(std::function<void()>)> post;
  {
    std::lock_guard lock(s.mu);
    s.queue.push_back(event);
    s.arrived.notify_all();
    post = drain_poster_locked(s);
  }
  // Posting after the unlock keeps the mutex free for drain, which takes it again inside
  // next_event.
  if (post) post(drain);
}

id shared_application(id, SEL) {
  // Created on first call; every +sharedApplication answers this same instance.
  static id app = objc::class_createInstance(application_class(), 0);
  return app;
}

void set_delegate(id, SEL, id delegate) {
  auto& s = state();
  id old;
  {
    std::lock_guard lock(s.mu);
    old = s.delegate;
    // The new delegate is retained before the old is released, so setting the same delegate again
    // keeps it alive.
    s.delegate = objc::objc_retain(delegate);
  }
  objc::objc_release(old);
}

id get_delegate(id, SEL) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.delegate;
}

void finish_launching(id self, SEL) {
  static SEL did_finish = objc::sel_registerName("applicationDidFinishLaunching:");
  auto& s = state();
  std::vector<std::string> links;
  id delegate;
  {
    std::lock_guard lock(s.mu);
    // A second finishLaunching does nothing, so the delegate callback and the launch links come at
    // most once.
    if (s.launched) return;
    s.launched = true;
    // Retained under the lock so a concurrent setDelegate: cannot free it while the callback runs.
    delegate = objc::objc_retain(s.delegate);
  }
  // Empty when take_launch_urls was already called; those links are then that caller's to deliver.
  links = take_launch_urls();
  if (delegate && objc::class_respondsToSelector(objc::object_getClass(delegate), did_finish))
    objc::msg_send<void>(delegate, did_finish, static_cast<id>(nullptr));
  objc::objc_release(delegate);
  // Queued after the delegate heard of the launch, so its openURLs arrives later through drain.
  if (!links.empty()) enqueue(new_url_open_event(std::move(links)));
  (void)self;
}

id next_event(id, SEL, NSUInteger mask, id until, id mode, BOOL dequeue) {
  (void)mode;  // one run-loop mode here: every event is delivered in the default mode
  auto& s = state();
  auto deadline = foundation::date_moment(until);
  std::unique_lock lock(s.mu);
  for (;;) {
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
      // Events outside the mask stay queued, in order, for another call.
      if (!(mask & NSEventMaskFromType(queued_event_type(*it)))) continue;
      id event = *it;
      // Dequeuing hands the queue's retain to the caller; peeking adds one so the queue keeps its
      // own. Either way the result is autoreleased.
      if (dequeue) s.queue.erase(it);
      else objc::objc_retain(event);
      return objc::objc_autorelease(event);
    }
    // A wakeup, spurious or not, loops back to rescan the whole queue.
    if (s.arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: an event may have come with the deadline.
      bool any = false;
      for (id e : s.queue) any = any || (mask & NSEventMaskFromType(queued_event_type(e)));
      // If something matches after all, the loop goes round once more and returns it.
      if (!any) return nullptr;
    }
  }
}

void send_event(id self, SEL, id event) {
  static SEL open_urls = objc::sel_registerName("application:openURLs:");
  // Only application-defined link events carry links; any other event is dropped here.
  const std::vector<std::string>* links = event_links(event);
  if (!links) return;
  id delegate = objc::objc_retain(get_delegate(self, nullptr));
  objc::autorelease_pool pool;
  if (delegate && objc::class_respondsToSelector(objc::object_getClass(delegate), open_urls)) {
    std::vector<id> urls;
    for (const auto& l : *links)
      if (id u = foundation::make_url(l)) urls.push_back(u);
    objc::msg_send<void>(delegate, open_urls, self, foundation::make_array(urls));
  } else {
    // Each link becomes its own Apple event, dispatched one by one.
    for (const auto& l : *links) foundation::dispatch_apple_event(foundation::make_url_event(l));
  }
  objc::objc_release(delegate);
}

void add(Class cls, const char* sel, objc::IMP imp, const char* types) {
  objc::class_addMethod(cls, objc::sel_registerName(sel), imp, types);
}

}  // namespace

Class application_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSApplication", objc::ns_object_class(), make);
    // Added to the metaclass, so sharedApplication is a class method; the others are instance
    // methods.
    add(objc::object_getClass(c), "sharedApplication", objc::as_imp(shared_application), "@@:");
    add(c, "setDelegate:", objc::as_imp(set_delegate), "v@:@");
    add(c, "delegate", objc::as_imp(get_delegate), "@@:");
    add(c, "finishLaunching", objc::as_imp(finish_launching), "v@:");
    add(c, "nextEventMatchingMask:untilDate:inMode:dequeue:", objc::as_imp(next_event), "@@:Q@@B");
    add(c, "sendEvent:", objc::as_imp(send_event), "v@:@");
    return c;
  }();
  return cls;
}

const std::vector<std::string>& declared_schemes() {
  // The macro expands inside this initialiser list, so it may give one scheme or several.
  static const std::vector<std::string> schemes{DRELK_URL_SCHEME};
  return schemes;
}

std::vector<std::string> take_launch_urls() {
  auto& s = state();
  std::vector<std::string> args;
  {
    std::lock_guard lock(s.mu);
    // Later callers, finishLaunching included, get an empty list.
    if (s.launch_taken) return {};
    s.launch_taken = true;
    if (s.launch_args) args = *s.launch_args;
  }
  // An empty test list counts as none, so the process's own arguments are read.
  if (args.empty()) args = posix::process_arguments();
  return links_of(args);
}

void post_url_event(std::vector<std::string> links) {
  // An empty list queues no event.
  if (links.empty()) return;
  enqueue(new_url_open_event(std::move(links)));
}

void attach_main_loop(std::function<bool(std::function<void()>)> post) {
  auto& s = state();
  std::function<bool(std::function<void()>)> now;
  {
    std::lock_guard lock(s.mu);
    s.post = std::move(post);
    now = drain_poster_locked(s);
  }
  // Events queued before any loop was attached are drained as soon as one is.
  if (now) now(drain);
}

void set_launch_arguments_for_testing(std::vector<std::string> args) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.launch_args = std::move(args);
}

}  // namespace appkit
