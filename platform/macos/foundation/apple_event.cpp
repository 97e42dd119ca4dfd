// Apple events: descriptors and the manager that hands each event to its installed handler.
#include <map>
#include <mutex>
#include <utility>

#include "platform/macos/foundation/foundation.h"

namespace foundation {

namespace {

using objc::SEL;

// Holds one reference to each parameter value and gives those references back when it is
// destroyed.
struct descriptor : objc::objc_object {
  AEEventClass event_class = 0;
  AEEventID event_id = 0;
  std::optional<std::string> text;
  std::map<AEKeyword, id> params;
  ~descriptor() override {
    for (auto& [_, d] : params) objc::objc_release(d);
  }
};

objc::objc_object* make_descriptor() { return new descriptor; }

// Returns the value the descriptor still holds, without retaining it. The result is only valid
// while the descriptor lives.
id param_for_keyword(id self, SEL, AEKeyword key) {
  auto* d = objc::native_cast<descriptor>(self);
  if (!d) return nullptr;
  auto it = d->params.find(key);
  return it == d->params.end() ? nullptr : it->second;
}

// Makes a fresh autoreleased string on each call. A descriptor with no text answers nil.
id string_value(id self, SEL) {
  auto* d = objc::native_cast<descriptor>(self);
  return d && d->text ? make_string(*d->text) : nullptr;
}

AEEventClass event_class_of(id self, SEL) {
  auto* d = objc::native_cast<descriptor>(self);
  return d ? d->event_class : 0;
}

AEEventID event_id_of(id self, SEL) {
  auto* d = objc::native_cast<descriptor>(self);
  return d ? d->event_id : 0;
}

struct handler {
  // The retain is taken in set_handler and released when the handler is replaced.
  id target;  // retained
  SEL selector;
};

struct manager : objc::objc_object {
  // Guards the handlers map; set_handler and dispatch_apple_event both take it.
  std::mutex mu;
  std::map<std::pair<AEEventClass, AEEventID>, handler> handlers;
};

objc::objc_object* make_manager() { return new manager; }

// The event being handled on this thread, if any.
thread_local id CURRENT = nullptr;

manager* shared_manager() {
  // Created on first use and never released, so the shared manager lasts for the whole process.
  static manager* m = static_cast<manager*>(objc::class_createInstance(event_manager_class(), 0));
  return m;
}

id shared(id, SEL) { return shared_manager(); }

void set_handler(id self, SEL, id target, SEL selector, AEEventClass cls, AEEventID eid) {
  auto* m = objc::native_cast<manager>(self);
  if (!m) return;
  id old = nullptr;
  {
    std::lock_guard lock(m->mu);
    // operator[] creates an empty entry the first time a class and ID pair is seen, which makes
    // the old target null.
    auto& h = m->handlers[{cls, eid}];
    old = h.target;
    // The new target is retained before the old one is released. Reinstalling the same target
    // therefore never lets its count reach zero in between.
    h = handler{objc::objc_retain(target), selector};
  }
  // The release happens after the lock is dropped, so any destructor it triggers does not run
  // while the mutex is held.
  objc::objc_release(old);
}

id current_event(id, SEL) { return CURRENT; }

}  // namespace

Class descriptor_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSAppleEventDescriptor", objc::ns_object_class(), make_descriptor);
    objc::class_addMethod(c, objc::sel_registerName("paramDescriptorForKeyword:"),
                          objc::as_imp(param_for_keyword), "@@:I");
    objc::class_addMethod(c, objc::sel_registerName("stringValue"), objc::as_imp(string_value), "@@:");
    objc::class_addMethod(c, objc::sel_registerName("eventClass"), objc::as_imp(event_class_of), "I@:");
    objc::class_addMethod(c, objc::sel_registerName("eventID"), objc::as_imp(event_id_of), "I@:");
    return c;
  }();
  return cls;
}

Class event_manager_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSAppleEventManager", objc::ns_object_class(), make_manager);
    objc::class_addMethod(objc::object_getClass(c), objc::sel_registerName("sharedAppleEventManager"),
                          objc::as_imp(shared), "@@:");
    objc::class_addMethod(c, objc::sel_registerName("setEventHandler:andSelector:forEventClass:andEventID:"),
                          objc::as_imp(set_handler), "v@:@:II");
    objc::class_addMethod(c, objc::sel_registerName("currentAppleEvent"), objc::as_imp(current_event), "@@:");
    return c;
  }();
  return cls;
}

id make_text_descriptor(std::string_view text) {
  id obj = objc::class_createInstance(descriptor_class(), 0);
  objc::native_cast<descriptor>(obj)->text = std::string(text);
  return objc::objc_autorelease(obj);
}

id make_apple_event(AEEventClass event_class, AEEventID event_id,
                    const std::vector<std::pair<AEKeyword, id>>& params,
                    std::optional<std::string> string_value) {
  id obj = objc::class_createInstance(descriptor_class(), 0);
  auto* d = objc::native_cast<descriptor>(obj);
  d->event_class = event_class;
  d->event_id = event_id;
  d->text = std::move(string_value);
  // Nil values are skipped. When a key repeats, the later value replaces the earlier one and the
  // earlier reference is given back.
  for (auto& [key, value] : params) {
    if (!value) continue;
    id& slot = d->params[key];
    objc::objc_release(slot);
    slot = objc::objc_retain(value);
  }
  return objc::objc_autorelease(obj);
}

id make_url_event(std::string_view link) {
  return make_apple_event(kInternetEventClass, kAEGetURL, {{keyDirectObject, make_text_descriptor(link)}});
}

// Returns false for a non-descriptor, for an unknown class and ID pair, and for a pair whose
// installed target is nil.
bool dispatch_apple_event(id event) {
  auto* d = objc::native_cast<descriptor>(event);
  if (!d) return false;
  manager* m = shared_manager();
  handler h{nullptr, nullptr};
  {
    std::lock_guard lock(m->mu);
    auto it = m->handlers.find({d->event_class, d->event_id});
    if (it == m->handlers.end() || !it->second.target) return false;
    h = it->second;
    // Retained under the lock so that a concurrent set_handler replacing this handler cannot free
    // the target while it is being called.
    objc::objc_retain(h.target);
  }
  // Drains the reply and anything the handler autoreleases when the function returns.
  objc::autorelease_pool pool;
  id reply = make_apple_event(0, 0, {});
  // The outer event is saved and restored, so a dispatch nested on the same thread shows its own
  // event as -currentAppleEvent and then the outer one again.
  id previous = CURRENT;
  CURRENT = objc::objc_retain(event);
  objc::msg_send<void>(h.target, h.selector, event, reply);
  objc::objc_release(CURRENT);
  CURRENT = previous;
  objc::objc_release(h.target);
  return true;
}

}  // namespace foundation
