#pragma once
// The URL opener: hands a link to the desktop's default handler (the browser for web
// links) and, as a facility, lets pages open links outside the window.
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace opener {

// Fails when the text holds what a URL parser removes before reading it: a C0 control (NUL,
// tab and line breaks included) anywhere, or a space at either end. A check of the parsed
// form would pass such a text while the launcher got another one (a NUL cuts it short, a
// tab inside "ht\ttps:" hides a local path), so links are refused unless the text the parser
// judged is the text the launcher gets, byte for byte.
webshell::status check_link_text(std::string_view url);

// Runs the launcher (xdg-open) with the text as its only argument, its standard streams
// discarded, and waits. Fails with check_link_text's refusal, with the system's error when
// the launcher cannot start, or with "Launcher {command line} failed with {exit status}".
webshell::status open_url(std::string_view url);

// The facility "opener": the page script that sends clicked links outside the window
// (target "_blank", or Control or Shift held), the command "open_url", limited to the
// links the authority's global scope "opener" allows, and "reveal_item_in_dir" {"path"}
// (reveal.h).
webshell::facility make_facility();

// Tests replace the launcher program (and leading arguments) here; empty restores it.
void set_launcher_for_testing(std::vector<std::string> argv_prefix);


}  // namespace opener
