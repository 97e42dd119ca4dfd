// NSURL: an absolute URL, kept in its standard serialisation.
#include "platform/macos/foundation/foundation.h"
#include "platform/url/url.h"

namespace foundation {

namespace {

using objc::SEL;

struct ns_url : objc::objc_object {
  // Holds the parser's serialisation, not the text the URL was made from.
  std::string href;
};

objc::objc_object* make() { return new ns_url; }

id url_with_string(id, SEL, id text) {
  auto bytes = string_bytes(text);
  // Nil or a non-string argument gives nil without any parsing.
  return bytes ? make_url(*bytes) : nullptr;
}

id absolute_string(id self, SEL) {
  auto* u = objc::native_cast<ns_url>(self);
  // Makes a fresh autoreleased string on each call.
  return u ? make_string(u->href) : nullptr;
}

}  // namespace

Class url_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSURL", objc::ns_object_class(), make);
    objc::class_addMethod(objc::object_getClass(c), objc::sel_registerName("URLWithString:"),
                          objc::as_imp(url_with_string), "@@:@");
    objc::class_addMethod(c, objc::sel_registerName("absoluteString"), objc::as_imp(absolute_string),
                          "@@:");
    return c;
  }();
  return cls;
}

id make_url(std::string_view text) {
  auto parsed = whatwg::parse(text);
  // Text the parser rejects gives nil, and no object is created.
  if (!parsed.value) return nullptr;
  id obj = objc::class_createInstance(url_class(), 0);
  // What the URL's users read is what was checked: the parser's serialisation.
  objc::native_cast<ns_url>(obj)->href = whatwg::href(*parsed.value);
  return objc::objc_autorelease(obj);
}

}  // namespace foundation
