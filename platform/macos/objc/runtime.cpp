/*
 * Keeps classes in a process-wide name map guarded by a shared mutex, each as a class and
 * metaclass pair holding its own method table. Methods are stored with a one-letter-per-value form
 * of their type encoding. A message send looks the method up along the superclass chain and aborts
 * unless that form matches the form of the call. Classes made at run time must be allocated,
 * filled with methods and then registered before objc_getClass or class_createInstance will accept
 * them; platform classes are registered as they are defined. Objects are counted atomically, and
 * autorelease pools are kept per thread as a stack of marks.
 */
#include "platform/macos/objc/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace objc {

// Registered once per name, so two selectors are the same exactly when their pointers are equal.
struct objc_selector {
  std::string name;
};

struct method {
  IMP imp;
  std::string types;       // as given
  std::string normalized;  // one letter per value, see normalize()
};

struct objc_class::tables {
  std::string name;
  Class superclass = nullptr;
  bool meta = false;
  bool registered = false;
  // Only the nearest ancestor's factory is used; a class with none anywhere in its chain makes a
  // plain objc_object.
  instance_factory make = nullptr;  // inherited from the superclass when null
  // Holds only the methods added to this class. Inherited ones are found by walking the superclass
  // chain.
  std::map<SEL, method> methods;
};

namespace {

// Classes, like the objects made from them, live until the process ends: never destroyed,
// so nothing still running at exit finds them gone.
std::shared_mutex& lock() {
  static auto* mu = new std::shared_mutex;
  return *mu;
}

// Guarded by lock(): every class by name, registered or being built.
std::map<std::string, Class>& classes() {
  // Also holds classes that are not yet registered, so a name is taken from the moment it is
  // allocated.
  static auto* all = new std::map<std::string, Class>;
  return *all;
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "drelk: objc: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// One letter per value: qualifiers and offsets dropped, every non-object pointer "^", every
// struct "{", a block "@". Empty when the text is no encoding.
std::string normalize(const char* types) {
  std::string out;
  if (!types) return out;
  std::string_view t(types);
  std::size_t i = 0;
  // Skips one type starting at i, gives false when malformed.
  auto skip_type = [&](auto& self, char& letter) -> bool {
    while (i < t.size() && std::string_view("rnNoORV").find(t[i]) != std::string_view::npos) ++i;
    if (i >= t.size()) return false;
    char c = t[i++];
    switch (c) {
      case '^': {
        char inner = 0;
        // The pointed-to type is parsed only so it can be skipped; its letter is discarded.
        if (!self(self, inner)) return false;
        letter = '^';
        return true;
      }
      case '{':
      case '(': {
        char close = c == '{' ? '}' : ')';
        int depth = 1;
        // Counts nested braces of the same kind, so "{A={B=dd}}" is skipped as one value.
        while (i < t.size() && depth > 0) {
          if (t[i] == c) ++depth;
          else if (t[i] == close) --depth;
          ++i;
        }
        if (depth != 0) return false;
        letter = '{';
        return true;
      }
      case '@':
        if (i < t.size() && t[i] == '?') ++i;
        letter = '@';
        return true;
      default:
        if (std::string_view("vB:#*dfcsilqCSILQ").find(c) == std::string_view::npos) return false;
        letter = c == 'l' ? 'q' : c == 'L' ? 'Q' : c;  // long is 64 bits here
        return true;
    }
  };
  while (i < t.size()) {
    char letter = 0;
    if (!skip_type(skip_type, letter)) return {};
    out += letter;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;  // frame offsets
  }
  return out;
}

const method* find_method(Class cls, SEL sel) {
  // For a metaclass the chain ends at the root class, so class objects also answer the root's
  // instance methods.
  for (Class c = cls; c; c = c->impl->superclass) {
    auto it = c->impl->methods.find(sel);
    if (it != c->impl->methods.end()) return &it->second;
  }
  return nullptr;
}

Class new_class(const std::string& name, Class superclass, bool meta) {
  auto* c = new objc_class;
  c->impl = new objc_class::tables;
  c->impl->name = name;
  c->impl->superclass = superclass;
  c->impl->meta = meta;
  // Both halves of the pair start at 1, and objc_release never lets a class go below that.
  c->refs = 1;
  return c;
}

Class root_of(Class cls) {
  while (cls->impl->superclass) cls = cls->impl->superclass;
  return cls;
}

// Both halves of a pair; the caller holds the lock exclusively.
Class allocate_locked(Class superclass, const std::string& name) {
  Class meta_super = nullptr;
  Class meta_isa = nullptr;
  if (superclass) {
    // Example: for Foo under NSObject, Foo's metaclass has NSObject's metaclass as both its
    // superclass and its class.
    meta_super = superclass->isa;
    meta_isa = root_of(superclass)->isa;
  }
  Class meta = new_class(name, meta_super, true);
  Class cls = new_class(name, superclass, false);
  cls->isa = meta;
  if (!superclass) {
    // A root class: its metaclass answers the root's instance methods, and is its own class.
    meta->impl->superclass = cls;
    meta->isa = meta;
  } else {
    meta->isa = meta_isa;
  }
  // The name is entered before registration, so objc_getClass hides the class until it is
  // registered.
  classes()[name] = cls;
  return cls;
}

// Each push records how many objects were pending at that moment. A pop releases everything
// autoreleased after that mark.
struct pool_stack {
  std::vector<id> objects;
  std::vector<std::size_t> marks;
};
thread_local pool_stack POOLS;

}  // namespace

Class objc_getClass(const char* name) {
  if (!name) return nullptr;
  // Defines the platform classes first, so they are found and their names cannot be taken.
  load_platform_classes();
  std::shared_lock l(lock());
  auto it = classes().find(name);
  return it != classes().end() && it->second->impl->registered ? it->second : nullptr;
}

Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extra_bytes) {
  if (!name || !*name || extra_bytes != 0) return nullptr;  // no instance variables here
  load_platform_classes();
  std::unique_lock l(lock());
  if (classes().count(name)) return nullptr;
  // The superclass must be a registered class and not a metaclass.
  if (superclass && (superclass->impl->meta || !superclass->impl->registered)) return nullptr;
  return allocate_locked(superclass, name);
}

void objc_registerClassPair(Class cls) {
  if (!cls) return;
  std::unique_lock l(lock());
  // Metaclasses and classes that are already registered are ignored; registering marks both halves
  // of the pair.
  if (cls->impl->meta || cls->impl->registered) return;
  cls->impl->registered = true;
  cls->isa->impl->registered = true;
}

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return NO;
  std::string normalized = normalize(types);
  // Every method must take a receiver and a selector first, so its encoding must read return, then
  // '@', then ':'.
  if (normalized.size() < 3 || normalized[1] != '@' || normalized[2] != ':') return NO;
  std::unique_lock l(lock());
  auto& methods = cls->impl->methods;
  // Only this class's own table is checked, so a method inherited from a superclass can still be
  // overridden here.
  if (methods.count(name)) return NO;
  methods.emplace(name, method{imp, types, std::move(normalized)});
  return YES;
}

IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types) {
  if (!cls || !name || !imp) return nullptr;
  std::string normalized = normalize(types);
  if (normalized.size() < 3 || normalized[1] != '@' || normalized[2] != ':') return nullptr;
  std::unique_lock l(lock());
  auto& methods = cls->impl->methods;
  auto it = methods.find(name);
  if (it == methods.end()) {
    methods.emplace(name, method{imp, types, std::move(normalized)});
    return nullptr;
  }
  // A changed encoding is refused: it returns null and leaves the method as it was. A method that
  // is new to this class also returns null.
  if (it->second.normalized != normalized) return nullptr;
  IMP old = it->second.imp;
  it->second.imp = imp;
  return old;
}

IMP class_getMethodImplementation(Class cls, SEL name) {
  if (!cls || !name) return nullptr;
  std::shared_lock l(lock());
  const method* m = find_method(cls, name);
  return m ? m->imp : nullptr;
}

const char* class_getName(Class cls) { return cls ? cls->impl->name.c_str() : "nil"; }

Class class_getSuperclass(Class cls) { return cls ? cls->impl->superclass : nullptr; }

BOOL class_respondsToSelector(Class cls, SEL sel) {
  if (!cls || !sel) return NO;
  std::shared_lock l(lock());
  return find_method(cls, sel) != nullptr;
}

Class object_getClass(id obj) { return obj ? obj->isa : nullptr; }

bool object_isKindOf(id obj, Class cls) {
  if (!obj || !cls) return false;
  std::shared_lock l(lock());
  // For a class object this walks the metaclasses and then reaches the root class.
  for (Class c = obj->isa; c; c = c->impl->superclass)
    if (c == cls) return true;
  return false;
}

SEL sel_registerName(const char* name) {
  if (!name) return nullptr;
  static std::mutex mu;
  // Selectors are never freed, so their names and pointers stay valid for the whole process.
  // std::less<> lets the lookup use the name without copying it.
  static std::map<std::string, std::unique_ptr<objc_selector>, std::less<>> table;
  std::lock_guard l(mu);
  auto it = table.find(std::string_view(name));
  if (it == table.end())
    it = table.emplace(name, std::make_unique<objc_selector>(objc_selector{name})).first;
  return it->second.get();
}

const char* sel_getName(SEL sel) { return sel ? sel->name.c_str() : "<null selector>"; }

id class_createInstance(Class cls, std::size_t extra_bytes) {
  if (!cls || extra_bytes != 0) return nullptr;
  instance_factory make = nullptr;
  {
    std::shared_lock l(lock());
    // Metaclasses and unregistered classes answer nil.
    if (cls->impl->meta || !cls->impl->registered) return nullptr;
    for (Class c = cls; c && !make; c = c->impl->superclass) make = c->impl->make;
  }
  objc_object* obj = make ? make() : new objc_object;
  if (!obj) return nullptr;
  obj->isa = cls;
  obj->refs = 1;
  return obj;
}

id objc_retain(id obj) {
  // An increment needs no ordering because the caller already holds a reference.
  if (obj) obj->refs.fetch_add(1, std::memory_order_relaxed);
  return obj;
}

void objc_release(id obj) {
  if (!obj) return;
  // acq_rel makes every other thread's writes, made before its own release, visible to the thread
  // that deletes the object.
  long left = obj->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left > 0) return;
  // Classes live for the whole process.
  if (dynamic_cast<objc_class*>(obj)) {
    // A class's count is put back to 1 instead of the class being deleted.
    obj->refs = 1;
    return;
  }
  delete obj;
}

id objc_autorelease(id obj) {
  // When no pool has been pushed on this thread, nothing is recorded and the reference stays with
  // the object.
  if (obj && !POOLS.marks.empty()) POOLS.objects.push_back(obj);
  return obj;
}

void* objc_autoreleasePoolPush() {
  POOLS.marks.push_back(POOLS.objects.size());
  // The token is the new depth, counting from 1.
  return reinterpret_cast<void*>(POOLS.marks.size());
}

void objc_autoreleasePoolPop(void* token) {
  auto depth = reinterpret_cast<std::size_t>(token);
  if (depth == 0 || depth > POOLS.marks.size()) die("autorelease pool popped out of order");
  std::size_t from = POOLS.marks[depth - 1];
  // Popping an outer pool also pops the pools above it. For example, after two pushes, popping
  // token 1 drains both.
  POOLS.marks.resize(depth - 1);
  // Objects released here may autorelease others: take them out first.
  std::vector<id> drained(POOLS.objects.begin() + static_cast<std::ptrdiff_t>(from),
                          POOLS.objects.end());
  POOLS.objects.resize(from);
  for (id o : drained) objc_release(o);
}

Class define_platform_class(const char* name, Class superclass, instance_factory make) {
  std::unique_lock l(lock());
  // Aborts when the name is already taken, including by a class that is still being built.
  if (classes().count(name)) die(std::string("platform class ") + name + " defined twice");
  Class cls = allocate_locked(superclass, name);
  cls->impl->make = make;
  cls->impl->registered = true;
  cls->isa->impl->registered = true;
  return cls;
}

namespace detail {

IMP lookup_for_send(id receiver, SEL sel, const char* call_types) {
  // A nil receiver gives a null IMP instead of a lookup.
  if (!receiver) return nullptr;
  if (!sel) die("message with a null selector");
  std::shared_lock l(lock());
  Class cls = receiver->isa;
  const method* m = cls ? find_method(cls, sel) : nullptr;
  if (!m) {
    bool meta = cls && cls->impl->meta;
    std::string who = cls ? cls->impl->name : "?";
    l.unlock();
    die(std::string(meta ? "+[" : "-[") + who + " " + sel->name + "]: unrecognized selector sent to " +
        (meta ? "class" : "instance"));
  }
  // call_types must already be in normalized form to match. An encoding that differs in any value
  // aborts the process, naming both encodings.
  if (m->normalized != call_types)
    die(std::string("-[") + cls->impl->name + " " + sel->name + "] has the type encoding \"" +
        m->types + "\" but was sent as \"" + call_types + "\"");
  return m->imp;
}

}  // namespace detail

}  // namespace objc
