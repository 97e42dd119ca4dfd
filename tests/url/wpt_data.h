// Loads the public URL test suite's JSON files.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace url_test {

// Reads URL_TESTDATA_DIR/<name>. The suite writes lone surrogates (\ud800); a URL arrives as
// a USVString where they are U+FFFD already, so they are turned into \ufffd before parsing.
nlohmann::json load_wpt_json(const std::string& name);

}  // namespace url_test
