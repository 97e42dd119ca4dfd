/*
 * Defines the NSEvent class for queued link events, whose objects carry a type and links, and
 * reads both back from any object.
 */
#include "platform/macos/appkit/queued_event.h"

namespace appkit {

namespace {

using objc::SEL;

struct ns_event : objc::objc_object {
  NSEventType type = 0;
  std::vector<std::string> links;
};

objc::objc_object* make() { return new ns_event; }

NSUInteger type_of(id self, SEL) { return queued_event_type(self); }

}  // namespace

Class ns_event_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSEvent", objc::ns_object_class(), make);
    objc::class_addMethod(c, objc::sel_registerName("type"), objc::as_imp(type_of), "Q@:");
    return c;
  }();
  return cls;
}

id new_url_open_event(std::vector<std::string> links) {
  id obj = objc::class_createInstance(ns_event_class(), 0);
  auto* e = objc::native_cast<ns_event>(obj);
  e->type = NSEventTypeApplicationDefined;
  e->links = std::move(links);
  return obj;
}

NSEventType queued_event_type(id event) {
  auto* e = objc::native_cast<ns_event>(event);
  // An object native_cast does not recognise reads as type 0.
  return e ? e->type : 0;
}

const std::vector<std::string>* event_links(id event) {
  auto* e = objc::native_cast<ns_event>(event);
  // Events of any other type give null, which send_event treats as nothing to deliver.
  return e && e->type == NSEventTypeApplicationDefined ? &e->links : nullptr;
}

}  // namespace appkit
