#pragma once
// The objects behind the CoreFoundation references, for this folder's own code.
#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/macos/security/core_foundation.h"

namespace macos {

enum class cf_kind : CFTypeID { string = 7, data = 20, dictionary = 18, boolean = 21, access = 64 };

struct cf_object {
  explicit cf_object(cf_kind k);
  cf_object(const cf_object&) = delete;
  cf_object& operator=(const cf_object&) = delete;
  virtual ~cf_object();

  const cf_kind kind;
  std::atomic<long> references{1};
  // The shared constants are never freed.
  bool immortal = false;
};

struct cf_string : cf_object {
  explicit cf_string(std::string utf8) : cf_object(cf_kind::string), text(std::move(utf8)) {}
  const std::string text;
};

struct cf_data : cf_object {
  explicit cf_data(std::vector<UInt8> b) : cf_object(cf_kind::data), bytes(std::move(b)) {}
  ~cf_data() override;
  std::vector<UInt8> bytes;
};

struct cf_boolean : cf_object {
  explicit cf_boolean(bool v) : cf_object(cf_kind::boolean), value(v) {}
  const bool value;
};

struct cf_dictionary : cf_object {
  cf_dictionary() : cf_object(cf_kind::dictionary) {}
  ~cf_dictionary() override;
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;  // retained
};

// Casts a reference to its object when it is of that kind; null otherwise.
const cf_object* cf_cast(CFTypeRef ref);
const cf_string* as_string(CFTypeRef ref);
const cf_data* as_data(CFTypeRef ref);
const cf_boolean* as_boolean(CFTypeRef ref);
const cf_dictionary* as_dictionary(CFTypeRef ref);

// A constant string that lives as long as the process.
CFStringRef cf_constant_string(std::string_view text);

// Overwrites memory the compiler may not elide writing to.
void wipe_bytes(void* p, std::size_t n);

}  // namespace macos
