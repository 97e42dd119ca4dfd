#pragma once
// The application context: everything the program knows at build time.
#include <string>
#include <vector>

#include "platform/shell/context.h"
#include "platform/shell/status.h"

namespace drelk {

inline constexpr const char* MAIN_WINDOW = "main";

// Builds the whole context; fails with a parser's message when a built-in text does not
// parse (never with the values below).
webshell::result<webshell::context> inner();

// The same from other capability texts: start-up's tests build a broken context with it.
webshell::result<webshell::context> inner_with(const std::vector<std::string>& capability_texts);

}  // namespace drelk
