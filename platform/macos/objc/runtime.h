#pragma once
// The object runtime: classes created, filled and registered at run time, selectors interned
// by name, instances with reference counts and autorelease pools, and message sending.
//
// A send names its result and argument types in C++ (`msg_send<id>(obj, sel, a, b)`); the
// runtime encodes them and compares the encoding with the one the method was added with, so a
// call through the wrong signature stops the process with a message instead of running with
// garbage. A message to nil does nothing and gives a zero value; a selector that the receiver
// does not answer stops the process, as an unrecognised selector does.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace objc {

struct objc_object;
struct objc_class;
struct objc_selector;

using id = objc_object*;
using Class = objc_class*;
using SEL = const objc_selector*;
using IMP = void (*)();
using BOOL = bool;
using NSUInteger = unsigned long;
using NSInteger = long;

inline constexpr BOOL YES = true;
inline constexpr BOOL NO = false;
inline constexpr NSUInteger NSUIntegerMax = ~NSUInteger(0);

// Every instance (and every class, which is an object of its metaclass). Platform classes that
// carry native state derive from it; the runtime deletes an instance when its last reference
// goes.
struct objc_object {
  Class isa = nullptr;
  std::atomic<long> refs{1};
  virtual ~objc_object() = default;
};

// A class: an object whose class is its metaclass. Its tables live in the runtime.
struct objc_class : objc_object {
  struct tables;
  tables* impl = nullptr;
};

// --- classes and selectors ---------------------------------------------------------------

// A registered class by name; null when none.
Class objc_getClass(const char* name);
// A new class (and its metaclass) below the superclass, not yet registered; null when a
// class of that name exists (registered or still being built) or the name is empty.
Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extra_bytes);
// Makes an allocated class visible to objc_getClass and usable for instances.
void objc_registerClassPair(Class cls);
// Adds a method to the class (an instance method) or to a metaclass (a class method). NO when
// the class already has its own method of that name, or the type encoding does not parse.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
// Replaces the class's own method of that name (adding it when the class has none, with the
// types given); gives the implementation it had, or null. The encoding must stay the same.
IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types);
// The implementation a send to an instance of the class would run; null when none.
IMP class_getMethodImplementation(Class cls, SEL name);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
// Whether instances of the class (or its superclasses) answer the selector.
BOOL class_respondsToSelector(Class cls, SEL sel);
// The object's class; the metaclass for a class object.
Class object_getClass(id obj);
// Whether `obj` is an instance of `cls` or of a class below it.
bool object_isKindOf(id obj, Class cls);

// The selector of that name; the same pointer for the same name, from any thread.
SEL sel_registerName(const char* name);
const char* sel_getName(SEL sel);

// --- instances and memory ----------------------------------------------------------------

// A fresh instance of a registered class (reference count 1); null for a class still being
// built.
id class_createInstance(Class cls, std::size_t extra_bytes);
id objc_retain(id obj);
void objc_release(id obj);
// Releases the object when the innermost pool of this thread is popped; without a pool the
// object is kept for the rest of the process.
id objc_autorelease(id obj);
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void* token);

// Pushes a pool for the lifetime of a scope.
class autorelease_pool {
 public:
  autorelease_pool() : token_(objc_autoreleasePoolPush()) {}
  ~autorelease_pool() { objc_autoreleasePoolPop(token_); }
  autorelease_pool(const autorelease_pool&) = delete;
  autorelease_pool& operator=(const autorelease_pool&) = delete;

 private:
  void* token_;
};

// --- platform classes --------------------------------------------------------------------

// Makes and registers a class of the platform whose instances are `make()`; superclass may be
// null for a root class. Aborts when the name is taken: the platform's names are its own.
using instance_factory = objc_object* (*)();
Class define_platform_class(const char* name, Class superclass, instance_factory make);
// The root class NSObject: +alloc, +new, -init, -retain, -release, -autorelease,
// -respondsToSelector:, -class.
Class ns_object_class();
// Creates every platform class once (NSObject, Foundation, AppKit), so objc_getClass finds
// them by name and a program cannot take their names; called by the lookups themselves.
void load_platform_classes();

// The native state behind an instance of a platform class, or null when `obj` is no such
// instance (or nil).
template <class T>
T* native_cast(id obj) {
  return dynamic_cast<T*>(obj);
}

// --- message sending ---------------------------------------------------------------------

namespace detail {

template <class T>
constexpr char encode() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_void_v<U>) return 'v';
  else if constexpr (std::is_same_v<U, bool>) return 'B';
  else if constexpr (std::is_same_v<U, SEL>) return ':';
  else if constexpr (std::is_same_v<U, Class>) return '#';
  else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) return '*';
  else if constexpr (std::is_pointer_v<U> &&
                     std::is_base_of_v<objc_object, std::remove_cv_t<std::remove_pointer_t<U>>>)
    return '@';
  else if constexpr (std::is_same_v<U, std::nullptr_t>) return '@';
  else if constexpr (std::is_same_v<U, double>) return 'd';
  else if constexpr (std::is_same_v<U, float>) return 'f';
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
    return sizeof(U) == 1 ? 'c' : sizeof(U) == 2 ? 's' : sizeof(U) == 4 ? 'i' : 'q';
  else if constexpr (std::is_integral_v<U>)
    return sizeof(U) == 1 ? 'C' : sizeof(U) == 2 ? 'S' : sizeof(U) == 4 ? 'I' : 'Q';
  else if constexpr (std::is_pointer_v<U>) return '^';
  else static_assert(sizeof(U) == 0, "no type encoding for this argument type");
}

// The method for a send after checking its encoding against `call_types`; null IMP when the
// receiver is nil. Aborts with a message on an unrecognised selector or a mismatch.
IMP lookup_for_send(id receiver, SEL sel, const char* call_types);

template <class T>
using arg_t = std::conditional_t<std::is_same_v<std::remove_cv_t<T>, std::nullptr_t>, id, T>;

}  // namespace detail

// Sends the message: `msg_send<R>(receiver, sel, args...)`.
template <class R, class... A>
R msg_send(id receiver, SEL sel, A... args) {
  static constexpr char types[] = {detail::encode<R>(), '@', ':',
                                   detail::encode<detail::arg_t<A>>()..., '\0'};
  IMP imp = detail::lookup_for_send(receiver, sel, types);
  if (!imp) {
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  using fn = R (*)(id, SEL, detail::arg_t<A>...);
  return reinterpret_cast<fn>(imp)(receiver, sel, static_cast<detail::arg_t<A>>(args)...);
}

// A class object as a receiver.
inline id as_id(Class cls) { return cls; }

// A function as the IMP of class_addMethod.
template <class F>
IMP as_imp(F* fn) {
  return reinterpret_cast<IMP>(fn);
}

}  // namespace objc
