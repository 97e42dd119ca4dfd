// NSDate: a moment on the monotonic clock.
#include "platform/macos/foundation/foundation.h"

namespace foundation {

namespace {

using objc::SEL;
using clock_type = std::chrono::steady_clock;

// A point on the steady clock; the date never changes after it is made.
struct ns_date : objc::objc_object {
  clock_type::time_point at;
};

objc::objc_object* make() { return new ns_date; }

// This is a class method, so the receiver is the class and is ignored.
id date_since_now(id, SEL, NSTimeInterval seconds) {
  id obj = objc::class_createInstance(date_class(), 0);
  // Clamped so that no interval overflows the clock.
  constexpr double limit = 1e9;
  // Example: 1e12 seconds becomes 1e9 seconds (about 31.7 years), and -1e12 becomes -1e9.
  double s = seconds > limit ? limit : seconds < -limit ? -limit : seconds;
  objc::native_cast<ns_date>(obj)->at =
      clock_type::now() + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(s));
  return objc::objc_autorelease(obj);
}

NSTimeInterval since_now(id self, SEL) {
  // Positive while the date is still in the future and negative once it has passed.
  return std::chrono::duration<double>(date_moment(self) - clock_type::now()).count();
}

}  // namespace

Class date_class() {
  static Class cls = [] {
    Class c = objc::define_platform_class("NSDate", objc::ns_object_class(), make);
    objc::class_addMethod(objc::object_getClass(c), objc::sel_registerName("dateWithTimeIntervalSinceNow:"),
                          objc::as_imp(date_since_now), "@@:d");
    objc::class_addMethod(c, objc::sel_registerName("timeIntervalSinceNow"), objc::as_imp(since_now),
                          "d@:");
    return c;
  }();
  return cls;
}

clock_type::time_point date_moment(id date) {
  auto* d = objc::native_cast<ns_date>(date);
  // Nil or a non-date gives the clock's minimum, so it compares as earlier than any date that was
  // made.
  return d ? d->at : clock_type::time_point::min();
}

}  // namespace foundation
