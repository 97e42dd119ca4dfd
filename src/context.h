#pragma once
// The application context: everything the program knows at build time.
#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace drelk {

inline constexpr const char* MAIN_WINDOW = "main";

// Builds the whole context; fails with a parser's message when a built-in text does not
// parse (never with the values below).
webshell::result<webshell::context> inner();

}  // namespace drelk
