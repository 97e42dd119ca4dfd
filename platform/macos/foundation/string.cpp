// NSString and the run-loop mode constant.
#include "platform/macos/foundation/foundation.h"

namespace foundation {

namespace {

using objc::SEL;

struct ns_string : objc::objc_object {
  std::string bytes;
};

objc::objc_object* make() { return new ns_string; }

// Nil text gives nil. Otherwise the bytes are read up to the first NUL.
id string_with_utf8(id, SEL, const char* text) { return text ? make_string(text) : nullptr; }

const char* utf8_string(id self, SEL) {
  auto* s = objc::native_cast<ns_string>(self);
  // The pointer stays valid only while the string object lives, since it points into the object's
  // own storage.
  return s ? s->bytes.c_str() : nullptr;
}

objc::BOOL is_equal(id self, SEL, id other) {
  auto a = string_bytes(self), b = string_bytes(other);
  // Compares the bytes exactly. Nil or a non-string on either side answers NO, even when both
  // sides are nil.
  return a && b && *a == *b;
}

}  // namespace

Class string_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSString", objc::ns_object_class(), make);
    // Class methods go on the metaclass, which object_getClass returns for the class object.
    objc::class_addMethod(objc::object_getClass(c), objc::sel_registerName("stringWithUTF8String:"),
                          objc::as_imp(string_with_utf8), "@@:*");
    objc::class_addMethod(c, objc::sel_registerName("UTF8String"), objc::as_imp(utf8_string), "*@:");
    objc::class_addMethod(c, objc::sel_registerName("isEqualToString:"), objc::as_imp(is_equal),
                          "B@:@");
    return c;
  }();
  return cls;
}

id make_string(std::string_view bytes) {
  id obj = objc::class_createInstance(string_class(), 0);
  objc::native_cast<ns_string>(obj)->bytes.assign(bytes);
  return objc::objc_autorelease(obj);
}

std::optional<std::string> string_bytes(id obj) {
  auto* s = objc::native_cast<ns_string>(obj);
  if (!s) return std::nullopt;
  // Returns a copy, so a caller may keep it after the string object is freed.
  return s->bytes;
}

id default_run_loop_mode() {
  // Lives for the whole process: made outside any pool and never released.
  static id mode = [] {
    // Not autoreleased: the creation reference is kept, so the count never drops to zero.
    id obj = objc::class_createInstance(string_class(), 0);
    objc::native_cast<ns_string>(obj)->bytes = "kCFRunLoopDefaultMode";
    return obj;
  }();
  return mode;
}

}  // namespace foundation
