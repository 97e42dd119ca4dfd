#pragma once
// The CoreFoundation values the keychain calls take and give: strings and data made from
// bytes, dictionaries of them, booleans, and reference counting. Objects are created with a
// count of one and freed by the last CFRelease; data buffers are wiped when freed, since
// they may hold secrets.
#include <cstddef>
#include <cstdint>

namespace macos {

struct cf_object;
struct cf_string;
struct cf_data;
struct cf_dictionary;
struct cf_boolean;
struct cf_array;
struct cf_error;
struct cf_allocator;

using CFTypeRef = const void*;
using CFStringRef = const cf_string*;
using CFDataRef = const cf_data*;
using CFDictionaryRef = const cf_dictionary*;
using CFBooleanRef = const cf_boolean*;
using CFArrayRef = const cf_array*;
using CFErrorRef = cf_error*;
using CFAllocatorRef = const cf_allocator*;
using CFIndex = long;
using CFTypeID = unsigned long;
using Boolean = unsigned char;
using UInt8 = std::uint8_t;
using CFStringEncoding = std::uint32_t;

inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
// One allocator only: the default (null) one.
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

// Dictionaries always retain their keys and values and compare keys by value; the
// callbacks exist so calls read as they do elsewhere.
struct CFDictionaryKeyCallBacks {};
struct CFDictionaryValueCallBacks {};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
// Strings and data equal by content, anything else by identity.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);

CFTypeID CFStringGetTypeID();
// Null when the bytes are not valid in the encoding (only UTF-8 is known).
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
// The length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef s);

CFTypeID CFDataGetTypeID();
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef d);
const UInt8* CFDataGetBytePtr(CFDataRef d);

CFTypeID CFBooleanGetTypeID();
Boolean CFBooleanGetValue(CFBooleanRef b);

CFTypeID CFDictionaryGetTypeID();
// Null when a key or value is null or the count is negative.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef d);
// Borrowed; null when the key is absent.
const void* CFDictionaryGetValue(CFDictionaryRef d, const void* key);

}  // namespace macos
