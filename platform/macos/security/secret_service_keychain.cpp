#include "platform/macos/security/secret_service_keychain.h"

#include <libsecret/secret.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace macos {

namespace {

// Owning handles for what libsecret gives back.
struct gobject_deleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using g_owned = std::unique_ptr<T, gobject_deleter>;

struct error_deleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using error_owned = std::unique_ptr<GError, error_deleter>;

struct hash_deleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using attributes_owned = std::unique_ptr<GHashTable, hash_deleter>;

struct value_deleter {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using value_owned = std::unique_ptr<SecretValue, value_deleter>;

struct item_list_deleter {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using item_list_owned = std::unique_ptr<GList, item_list_deleter>;

// Collects a GError and frees it.
class error_slot {
 public:
  GError** out() { return &raw_; }
  error_owned take() { return error_owned(std::exchange(raw_, nullptr)); }
  ~error_slot() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

const SecretSchema* schema() {
  static const SecretSchema s = {
      secret_schema_name,
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

attributes_owned attributes(const std::string& service, const std::string& account) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(t, g_strdup("account"), g_strdup(account.c_str()));
  return attributes_owned(t);
}

// The status for a failure of the bus or of the Secret Service.
OSStatus status_of(const GError* e) {
  if (e->domain == G_DBUS_ERROR) {
    switch (e->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_FAILED:
        return errSecNotAvailable;
      default:
        return errSecInternalComponent;
    }
  }
  if (e->domain == SECRET_ERROR) {
    switch (e->code) {
      case SECRET_ERROR_IS_LOCKED: return errSecInteractionNotAllowed;
      case SECRET_ERROR_NO_SUCH_OBJECT: return errSecItemNotFound;
      case SECRET_ERROR_ALREADY_EXISTS: return errSecDuplicateItem;
      default: return errSecInternalComponent;
    }
  }
  if (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CANCELLED) return errSecUserCanceled;
  return errSecInternalComponent;
}

// The label of a new item: the program and the service, as a keyring manager lists it.
std::string label_for(const std::string& service) {
  return std::string(program_invocation_short_name) + ": " + service;
}

// Whether the desktop could show an unlock prompt at all: not without a display.
bool can_prompt() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

class secret_service_keychain : public keychain {
 public:
  OSStatus add(const std::string& service, const std::string& account, const secret_bytes& secret,
               uid_t) override {
    SecretService* svc = nullptr;
    if (OSStatus st = connect(svc); st != errSecSuccess) return st;
    g_owned<SecretService> hold(svc);
    auto attrs = attributes(service, account);

    error_slot err;
    item_list_owned found(secret_service_search_sync(svc, schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, err.out()));
    if (auto e = err.take()) return status_of(e.get());
    if (found) return errSecDuplicateItem;

    if (OSStatus st = unlock_default_collection(svc); st != errSecSuccess) return st;

    auto bytes = secret.view();
    value_owned value(secret_value_new(reinterpret_cast<const gchar*>(bytes.data()),
                                       static_cast<gssize>(bytes.size()), "application/octet-stream"));
    std::string label = label_for(service);
    if (!secret_service_store_sync(svc, schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.get(), nullptr, err.out())) {
      auto e = err.take();
      return e ? status_of(e.get()) : errSecInternalComponent;
    }
    return errSecSuccess;
  }

  OSStatus copy(const std::string& service, const std::string& account, secret_bytes& secret) override {
    SecretService* svc = nullptr;
    if (OSStatus st = connect(svc); st != errSecSuccess) return st;
    g_owned<SecretService> hold(svc);
    auto attrs = attributes(service, account);
    error_slot err;
    value_owned value(secret_service_lookup_sync(svc, schema(), attrs.get(), nullptr, err.out()));
    if (auto e = err.take()) return status_of(e.get());
    if (!value) return errSecItemNotFound;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    secret = secret_bytes({reinterpret_cast<const std::uint8_t*>(data), length});
    return errSecSuccess;
  }

  OSStatus remove(const std::string& service, const std::string& account) override {
    // Without a Secret Service there is no item to delete: the add that follows a delete then
    // reports the missing service.
    SecretService* svc = nullptr;
    if (connect(svc) != errSecSuccess) return errSecItemNotFound;
    g_owned<SecretService> hold(svc);
    auto attrs = attributes(service, account);
    error_slot err;
    if (secret_service_clear_sync(svc, schema(), attrs.get(), nullptr, err.out())) return errSecSuccess;
    if (auto e = err.take()) {
      OSStatus st = status_of(e.get());
      return st == errSecNotAvailable ? errSecItemNotFound : st;
    }
    return errSecItemNotFound;
  }

 private:
  // The process's shared service connection with an encrypted session. libsecret keeps it
  // once made; a failed attempt is tried again by the next call.
  static OSStatus connect(SecretService*& svc) {
    error_slot err;
    svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, err.out());
    if (svc) return errSecSuccess;
    // Whatever stops the connection (no bus, nobody owning the Secret Service's name) means
    // there is no keychain to talk to.
    return errSecNotAvailable;
  }

  // Unlocks the default collection when it is locked, which may show the desktop's prompt.
  static OSStatus unlock_default_collection(SecretService* svc) {
    error_slot err;
    g_owned<SecretCollection> collection(
        secret_collection_for_alias_sync(svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, err.out()));
    if (auto e = err.take()) return status_of(e.get());
    // No default collection yet: storing creates it.
    if (!collection || !secret_collection_get_locked(collection.get())) return errSecSuccess;
    // The Secret Service reports a prompt it could not show as dismissed; tell the two apart.
    if (!can_prompt()) return errSecInteractionNotAllowed;
    GList objects = {collection.get(), nullptr, nullptr};
    GList* unlocked = nullptr;
    gint count = secret_service_unlock_sync(svc, &objects, nullptr, &unlocked, err.out());
    g_list_free_full(unlocked, g_object_unref);
    if (auto e = err.take()) {
      OSStatus st = status_of(e.get());
      // An unlock that fails without being dismissed could not ask the user.
      return st == errSecInternalComponent ? errSecInteractionNotAllowed : st;
    }
    return count > 0 ? errSecSuccess : errSecUserCanceled;
  }
};

}  // namespace

std::shared_ptr<keychain> make_secret_service_keychain() { return std::make_shared<secret_service_keychain>(); }

}  // namespace macos
