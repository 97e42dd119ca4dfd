#pragma once
#include <string>

namespace probe {
// The probe's start page, served as /probe.html.
extern const std::string start_page;
// What a foreign subframe tries against the bridge, as a whole document. It posts its
// results to its parent ({probe: "subframe", origin, tries}), which reports them.
extern const char* const subframe_page;
}  // namespace probe
