#pragma once
namespace probe {
// The probe's start page, served as /probe.html.
extern const char* const start_page;
}  // namespace probe
