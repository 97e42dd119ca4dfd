#pragma once
// The deep-link facility: links that the desktop opens with the application, under the URL
// schemes of its settings ("deep-link" -> "desktop" -> "schemes"), become its application-wide
// event "deep-link://new-url" with a JSON array of the links, and its command "get_current"
// answers the latest links (null before any), so a page that loads later still learns them.
// It takes the launch's links when the application is set up and handles URL events until the
// program installs a handler of its own.
#include "platform/shell/shell.h"

namespace deep_link {

inline constexpr const char* new_url_event = "deep-link://new-url";

webshell::facility make_facility();

}  // namespace deep_link
