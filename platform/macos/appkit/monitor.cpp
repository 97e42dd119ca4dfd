/*
 * Keeps the local monitors in one process-wide list and runs the matching ones in order over each
 * event; the handle returned on adding is the list entry itself, which is how removal finds it.
 */
#include "platform/macos/appkit/monitor.h"

#include <vector>

namespace appkit {

namespace {

struct entry {
  event_mask mask;
  monitor_handler handler;
};

// Main thread only: every event source and every caller runs there.
std::vector<std::shared_ptr<entry>>& monitors() {
  static std::vector<std::shared_ptr<entry>> all;
  return all;
}

}  // namespace

monitor add_local_monitor_for_events_matching_mask(event_mask mask, monitor_handler handler) {
  if (!handler || mask == 0) return nullptr;
  auto e = std::make_shared<entry>(entry{mask, std::move(handler)});
  monitors().push_back(e);
  return e;
}

void remove_monitor(const monitor& m) {
  if (!m) return;
  std::erase_if(monitors(), [&](const std::shared_ptr<entry>& e) { return e.get() == m.get(); });
}

ns_event dispatch_to_local_monitors(ns_event e) {
  if (!e) return nullptr;
  event_mask bit = mask_of(e->type());
  // The copy lets a handler add or remove monitors without disturbing this loop.
  auto snapshot = monitors();
  for (const auto& m : snapshot) {
    if (!(m->mask & bit)) continue;
    e = m->handler(e);
    if (!e) return nullptr;
  }
  return e;
}

}  // namespace appkit
