// The global script interface: window.__SHELL_FACILITIES__, one frozen object per facility
// whose methods call the facility's commands through the bridge.
#include <string>

#include "platform/shell/shell.h"

namespace webshell {

std::string global_script() {
  // First of the global scripts: the facilities' scripts add to this object, and only once.
  return R"JS((function () {
  if (window.__SHELL_FACILITIES__) return;
  Object.defineProperty(window, "__SHELL_FACILITIES__", { value: {}, writable: false, configurable: false });
})();)JS";
}

std::string facility_script(const std::string& facility, const std::vector<std::string>& commands) {
  std::string methods;
  for (const auto& c : commands)
    methods += "    " + to_json_text(c) + ": function (args) { return call(" + to_json_text(c) +
               ", args); },\n";
  const std::string name = to_json_text(facility);
  return "(function () {\n"
         "  var all = window.__SHELL_FACILITIES__;\n"
         "  if (!all || Object.prototype.hasOwnProperty.call(all, " + name + ")) return;\n"
         "  function call(command, args) {\n"
         "    return window.__SHELL__.invoke(\"plugin:\" + " + name + " + \"|\" + command, args || {});\n"
         "  }\n"
         "  Object.defineProperty(all, " + name + ", { enumerable: true, value: Object.freeze({\n" +
         methods + "  }) });\n"
         "})();";
}

}  // namespace webshell
