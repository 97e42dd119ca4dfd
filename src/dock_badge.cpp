/*
 * Looks up the main window and sets its badge, turning a zero count into no badge at all.
 */
#include "src/dock_badge.h"

#include "src/context.h"

namespace drelk {

webshell::status set_dock_badge(const webshell::app_handle& app, std::uint32_t count) {
  auto w = app.get_window(MAIN_WINDOW);
  if (!w) return webshell::failure("main window missing");
  return w->set_badge_count(count == 0 ? std::nullopt : std::optional<std::uint64_t>(count));
}

}  // namespace drelk
