// NSArray: a fixed list of object references.
#include <cstdio>
#include <cstdlib>

#include "platform/macos/foundation/foundation.h"

namespace foundation {

namespace {

using objc::SEL;

// Each element is retained by make_array and released by the destructor. Nil elements stay nil,
// because retaining or releasing nil does nothing.
struct ns_array : objc::objc_object {
  std::vector<id> items;
  ~ns_array() override {
    for (id o : items) objc::objc_release(o);
  }
};

objc::objc_object* make() { return new ns_array; }

// Answers 0 for nil or for any receiver that is not an array.
NSUInteger count(id self, SEL) {
  auto* a = objc::native_cast<ns_array>(self);
  return a ? a->items.size() : 0;
}

id object_at_index(id self, SEL, NSUInteger index) {
  auto* a = objc::native_cast<ns_array>(self);
  // A receiver that is not an array takes this same path and stops the process. For example, index
  // 3 on a two-element array aborts.
  if (!a || index >= a->items.size()) {
    std::fprintf(stderr, "drelk: objc: -[NSArray objectAtIndex:]: index %lu beyond bounds\n", index);
    std::abort();
  }
  return a->items[index];
}

}  // namespace

Class array_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSArray", objc::ns_object_class(), make);
    objc::class_addMethod(c, objc::sel_registerName("count"), objc::as_imp(count), "Q@:");
    objc::class_addMethod(c, objc::sel_registerName("objectAtIndex:"), objc::as_imp(object_at_index),
                          "@@:Q");
    return c;
  }();
  return cls;
}

id make_array(const std::vector<id>& elements) {
  id obj = objc::class_createInstance(array_class(), 0);
  auto* a = objc::native_cast<ns_array>(obj);
  for (id e : elements) a->items.push_back(objc::objc_retain(e));
  return objc::objc_autorelease(obj);
}

}  // namespace foundation
