#pragma once
// Return links on the macOS side: the one URL-event handler object (class DrelkGetUrlHandler),
// what it does with a link in the running instance (forward it) and in a second launch (keep
// it for the relay), and the relay of a second launch to the running instance.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/macos/objc/runtime.h"
#include "platform/shell/shell.h"

namespace drelk::macos_auth {

using objc::id;
using objc::SEL;

// The one instance of DrelkGetUrlHandler; null until it exists. Published with release order.
extern std::atomic<objc::objc_object*> HANDLER;

// Creates the class and its instance and installs it as the 'GURL' handler, at most once per
// process whatever the outcome.
void ensure_handler();
// The running instance: keeps the application handle in PRIMARY, then ensure_handler.
void install_primary_handler(webshell::app_handle app);
// A recognised link goes to the page when PRIMARY holds a handle, else into CAPTURED_URL
// (latest wins). Anything else is dropped.
void store_auth_url(std::string link);
// The link of the Apple event being handled, if it is a return link, else the captured one.
std::optional<std::string> captured_auth_url();
// A second launch: makes the handler the application's delegate, finishes launching and
// pumps events for up to 30 passes of at most 0.05 s, until a link has been captured.
std::optional<std::string> auth_url_from_launch();

// The text of a descriptor: its direct object's string value, else its own.
std::optional<std::string> url_from_descriptor(id descriptor);
// The string's UTF-8 bytes as text, each ill-formed sequence as U+FFFD; none for nil.
std::optional<std::string> nsstring(id string);

// The handler's methods, as the platform calls them.
void handle_get_url(id self, SEL cmd, id event, id reply);
void handle_open_urls(id self, SEL cmd, id application, id urls);
void handle_did_finish_launching(id self, SEL cmd, id notification);

// The bytes a second launch writes to the running instance: the working directory, "\0\0",
// then the arguments joined by "\0", with the link appended unless an argument equals it.
// The directory and the arguments are made valid UTF-8 (U+FFFD for each bad sequence).
std::string relay_message(std::string_view working_directory, const std::vector<std::string>& arguments,
                          const std::string& link);

// Start-up's single-instance step: returns when no instance listens at the identifier's socket;
// otherwise relays this launch's link (when it has one and the listener is of this user) and
// ends the process with status 0.
void relay_auth_url_to_primary(const std::string& identifier);

}  // namespace drelk::macos_auth
