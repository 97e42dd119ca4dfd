// Input clean-up that the Standard does before the state machine, and UTF-8 repair.
#pragma once

#include <string>
#include <string_view>

namespace whatwg::detail {

// Strips leading and trailing C0 controls and spaces, removes every tab, LF and CR, and
// replaces each ill-formed UTF-8 sequence with U+FFFD. Returns a view of `input` when nothing
// changes (the common case), else of `scratch`.
std::string_view prepare_input(std::string_view input, std::string& scratch);

// UTF-8 decode without BOM, kept as UTF-8: ill-formed sequences become U+FFFD
// (maximal subparts, as the Encoding Standard's decoder does).
std::string repair_utf8(std::string_view bytes);
// Whether repair_utf8 would give the bytes back unchanged.
bool is_well_formed_utf8(std::string_view bytes);

bool is_ascii(std::string_view text);

}  // namespace whatwg::detail
