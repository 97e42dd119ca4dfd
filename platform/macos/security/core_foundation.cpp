/*
 * Implements the CoreFoundation calls over heap objects tagged with a cf_kind. Each create call
 * returns a new object holding one reference, CFRetain and CFRelease adjust its atomic count, and
 * the typed accessors check the tag before casting. The shared constants are marked immortal, so
 * CFRelease never frees them, and a process-wide counter reported by cf_live_objects tracks
 * objects that have been built but not yet destroyed.
 */
#include "platform/macos/security/core_foundation.h"

#include <cstring>

#include "platform/macos/security/cf_objects.h"
#include "platform/macos/security/testing.h"
#include "platform/text/utf8.h"

namespace macos {

namespace {

// Counts each cf_object from its constructor to its destructor, including the immortal constants,
// which are never deleted.
std::atomic<long> live_objects{0};

template <class T>
T* immortal(T* o) {
  o->immortal = true;
  return o;
}

}  // namespace

cf_object::cf_object(cf_kind k) : kind(k) { live_objects.fetch_add(1, std::memory_order_relaxed); }
cf_object::~cf_object() { live_objects.fetch_sub(1, std::memory_order_relaxed); }

// Zeroes the buffer before the vector frees it, since data objects may hold secrets.
cf_data::~cf_data() { wipe_bytes(bytes.data(), bytes.size()); }

cf_dictionary::~cf_dictionary() {
  for (auto& [k, v] : entries) {
    CFRelease(k);
    CFRelease(v);
  }
}

void wipe_bytes(void* p, std::size_t n) {
  // The writes go through a volatile pointer, so the compiler cannot drop them as stores to memory
  // that is about to be freed.
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

const CFBooleanRef kCFBooleanTrue = immortal(new cf_boolean(true));
const CFBooleanRef kCFBooleanFalse = immortal(new cf_boolean(false));
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{};

// Any non-null reference is taken to be a cf_object; the kind tag, not RTTI, decides what it is.
const cf_object* cf_cast(CFTypeRef ref) { return static_cast<const cf_object*>(ref); }

template <class T>
static const T* as_kind(CFTypeRef ref, cf_kind k) {
  const cf_object* o = cf_cast(ref);
  // The static_cast holds only because each subclass constructor passes its matching kind.
  return o && o->kind == k ? static_cast<const T*>(o) : nullptr;
}
const cf_string* as_string(CFTypeRef ref) { return as_kind<cf_string>(ref, cf_kind::string); }
const cf_data* as_data(CFTypeRef ref) { return as_kind<cf_data>(ref, cf_kind::data); }
const cf_boolean* as_boolean(CFTypeRef ref) { return as_kind<cf_boolean>(ref, cf_kind::boolean); }
const cf_dictionary* as_dictionary(CFTypeRef ref) { return as_kind<cf_dictionary>(ref, cf_kind::dictionary); }

CFStringRef cf_constant_string(std::string_view text) { return immortal(new cf_string(std::string(text))); }

CFTypeRef CFRetain(CFTypeRef cf) {
  if (const cf_object* o = cf_cast(cf)) const_cast<cf_object*>(o)->references.fetch_add(1, std::memory_order_relaxed);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  const cf_object* o = cf_cast(cf);
  if (!o || o->immortal) return;
  // fetch_sub returns the previous count, so 1 means this call dropped the last reference; acq_rel
  // makes earlier writes from other threads visible before the delete.
  if (const_cast<cf_object*>(o)->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  const cf_object* o = cf_cast(cf);
  return o ? static_cast<CFTypeID>(o->kind) : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (auto* x = as_string(a))
    if (auto* y = as_string(b)) return x->text == y->text;
  if (auto* x = as_data(a))
    if (auto* y = as_data(b)) return x->bytes == y->bytes;
  return false;
}

CFTypeID CFStringGetTypeID() { return static_cast<CFTypeID>(cf_kind::string); }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
  // A null pointer is accepted only with zero bytes, which gives an empty string.
  if (encoding != kCFStringEncodingUTF8 || numBytes < 0 || (numBytes > 0 && !bytes)) return nullptr;
  std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(numBytes));
  if (!utf8::valid(text)) return nullptr;
  return new cf_string(std::move(text));
}

CFIndex CFStringGetLength(CFStringRef s) {
  auto* str = as_string(s);
  if (!str) return 0;
  CFIndex units = 0;
  // Counts UTF-16 units from UTF-8 lead bytes: "é" (C3 A9) counts once and a four-byte sequence
  // starting F0 counts twice, so "a", "é" and one emoji give 4.
  for (unsigned char c : str->text) {
    if ((c & 0xC0) != 0x80) ++units;  // one per code point ...
    if ((c & 0xF8) == 0xF0) ++units;  // ... and a second for those above the BMP
  }
  return units;
}

CFTypeID CFDataGetTypeID() { return static_cast<CFTypeID>(cf_kind::data); }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (length > 0 && !bytes)) return nullptr;
  // With length 0 and null bytes the range is empty, which gives an empty data object.
  return new cf_data(std::vector<UInt8>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef d) {
  auto* data = as_data(d);
  return data ? static_cast<CFIndex>(data->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef d) {
  auto* data = as_data(d);
  return data ? data->bytes.data() : nullptr;
}

CFTypeID CFBooleanGetTypeID() { return static_cast<CFTypeID>(cf_kind::boolean); }

Boolean CFBooleanGetValue(CFBooleanRef b) {
  auto* v = as_boolean(b);
  return v && v->value;
}

CFTypeID CFDictionaryGetTypeID() { return static_cast<CFTypeID>(cf_kind::dictionary); }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks*, const CFDictionaryValueCallBacks*) {
  // Everything is checked before allocating, so a rejected call leaves nothing to release.
  if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
  for (CFIndex i = 0; i < numValues; ++i)
    if (!keys[i] || !values[i]) return nullptr;
  auto* d = new cf_dictionary();
  // Keys a, b, a with values 1, 2, 3 give two entries, a to 3 and b to 2. The first key object is
  // kept and only its value is swapped. Equal strings count as duplicates.
  for (CFIndex i = 0; i < numValues; ++i) {
    // A later duplicate key replaces the earlier value.
    bool replaced = false;
    for (auto& [k, v] : d->entries) {
      if (CFEqual(k, keys[i])) {
        CFRelease(v);
        v = CFRetain(values[i]);
        replaced = true;
      }
    }
    if (!replaced) d->entries.emplace_back(CFRetain(keys[i]), CFRetain(values[i]));
  }
  return d;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef d) {
  auto* dict = as_dictionary(d);
  return dict ? static_cast<CFIndex>(dict->entries.size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key) {
  auto* dict = as_dictionary(d);
  if (!dict) return nullptr;
  // A linear scan in which string and data keys match by content; the value is returned without a
  // retain.
  for (const auto& [k, v] : dict->entries)
    if (CFEqual(k, key)) return v;
  return nullptr;
}

long cf_live_objects() { return live_objects.load(std::memory_order_relaxed); }

}  // namespace macos
