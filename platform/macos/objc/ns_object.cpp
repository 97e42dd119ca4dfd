// NSObject, the root class every class of the program and of the platform descends from.
#include "platform/macos/objc/runtime.h"

namespace objc {

namespace {

// Sent to a class, so self is the class object and the instance is made from it.
id ns_alloc(id self, SEL) { return class_createInstance(static_cast<Class>(self), 0); }

id ns_init(id self, SEL) { return self; }

id ns_new(id self, SEL) {
  static SEL init = sel_registerName("init");
  // init is sent as a message rather than called directly, so a subclass's own init is the one
  // that runs. The selector is registered once.
  return msg_send<id>(ns_alloc(self, nullptr), init);
}

id ns_retain(id self, SEL) { return objc_retain(self); }
void ns_release(id self, SEL) { objc_release(self); }
id ns_autorelease(id self, SEL) { return objc_autorelease(self); }

BOOL ns_responds(id self, SEL, SEL sel) { return class_respondsToSelector(object_getClass(self), sel); }

Class ns_class(id self, SEL) {
  // For a class object, object_getClass gives the metaclass.
  Class c = object_getClass(self);
  // A class object answers itself.
  return c && dynamic_cast<objc_class*>(self) ? static_cast<Class>(self) : c;
}

void add(Class cls, const char* sel, IMP imp, const char* types) {
  class_addMethod(cls, sel_registerName(sel), imp, types);
}

}  // namespace

Class ns_object_class() {
  static Class cls = [] {
    // As the root, NSObject has no superclass and no factory, so its instances are plain
    // objc_object values.
    Class c = define_platform_class("NSObject", nullptr, nullptr);
    // alloc and new are class messages and go on the metaclass. The rest are instance methods,
    // which the root metaclass also answers through its superclass link.
    Class meta = object_getClass(c);
    add(meta, "alloc", as_imp(ns_alloc), "@@:");
    add(meta, "new", as_imp(ns_new), "@@:");
    add(c, "init", as_imp(ns_init), "@@:");
    add(c, "retain", as_imp(ns_retain), "@@:");
    add(c, "release", as_imp(ns_release), "v@:");
    add(c, "autorelease", as_imp(ns_autorelease), "@@:");
    add(c, "respondsToSelector:", as_imp(ns_responds), "B@::");
    add(c, "class", as_imp(ns_class), "#@:");
    return c;
  }();
  return cls;
}

}  // namespace objc
