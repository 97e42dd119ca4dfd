// The application menu, tray icons and the launcher badge: what the core keeps of them, and
// the trip to the main thread, where the backend realises them.
#include <condition_variable>
#include <mutex>

#include "platform/shell/core/state.h"

namespace webshell {

namespace {

const char* const loop_gone = "the event loop is no longer running";

// The answer of a task run on the main thread for a waiting caller. A task the loop drops
// without running answers that the loop is gone.
struct awaited {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<status> answer;

  void give(status s) {
    std::lock_guard lock(mu);
    if (!answer) answer = std::move(s);
    cv.notify_all();
  }
};

struct answer_guard {
  std::shared_ptr<awaited> a;
  ~answer_guard() {
    if (a) a->give(failure(loop_gone));
  }
};

}  // namespace

status on_main_wait(app_state& s, std::function<status()> op) {
  if (s.be->on_main_thread()) return op();
  auto a = std::make_shared<awaited>();
  auto guard = std::make_shared<answer_guard>(answer_guard{a});
  bool posted = s.be->post([a, guard, op = std::move(op)] { a->give(op()); });
  guard.reset();  // the task holds the last reference now, or nobody does
  if (!posted) return failure(loop_gone);
  std::unique_lock lock(a->mu);
  a->cv.wait(lock, [&] { return a->answer.has_value(); });
  return *a->answer;
}

// --- application menu ---------------------------------------------------------------

status app_handle::set_menu(menu m) const {
  if (!s_) return failure("no application");
  auto s = s_;
  return on_main_wait(*s, [s, m = std::move(m)]() -> status {
    if (auto st = s->be->set_app_menu(m); !st) return st;
    s->app_menu = m;
    return status::success();
  });
}

// --- tray ---------------------------------------------------------------------------

const std::string& tray_icon::id() const {
  static const std::string none;
  return s_ ? s_->config.id : none;
}

status tray_icon::set_menu(menu m) const {
  if (!s_) return failure("the tray icon is gone");
  auto app = s_->app.lock();
  if (!app) return failure("the tray icon is gone");
  return on_main_wait(*app, [t = s_, m = std::move(m)]() -> status {
    if (!t->native) return failure("the tray icon is gone");
    return t->native->set_menu(m);
  });
}

std::optional<tray_icon> app_handle::tray_by_id(std::string_view id) const {
  if (!s_) return std::nullopt;
  std::lock_guard lock(s_->mu);
  auto it = s_->trays.find(id);
  if (it == s_->trays.end()) return std::nullopt;
  return tray_icon(it->second);
}

result<tray_icon> tray_builder::build(const app_handle& app) {
  auto s = app.state();
  if (!s) return failure("no application");
  if (cfg_.id.empty()) return failure("a tray icon needs an id");
  auto t = std::make_shared<tray_state>();
  t->config = cfg_;
  t->app = s;
  auto made = on_main_wait(*s, [s, t]() -> status {
    {
      std::lock_guard lock(s->mu);
      if (s->trays.count(t->config.id))
        return failure("a tray icon with the id \"" + t->config.id + "\" exists already");
    }
    auto native = s->be->create_tray(t->config);
    if (!native) return native.take_error();
    t->native = std::move(native.value());
    std::lock_guard lock(s->mu);
    s->trays[t->config.id] = t;
    return status::success();
  });
  if (!made) return made.take_error();
  if (listener_) app.on_menu_event(std::move(listener_));
  return tray_icon(t);
}

// --- badge --------------------------------------------------------------------------

status window::set_badge_count(std::optional<std::uint64_t> count) const {
  if (!s_) return failure("the window is gone");
  auto app = s_->app.lock();
  if (!app) return failure("the window is gone");
  // The launcher finds the application by its desktop entry, named after the product.
  std::string entry = (app->ctx.product_name.empty() ? "drelk" : app->ctx.product_name) + ".desktop";
  if (count == 0u) count.reset();  // a badge of 0 is no badge
  return on_main_wait(*app, [w = s_, app, entry, count]() -> status {
    if (w->destroyed) return failure("the window is gone");
    return app->be->set_badge_count(entry, count);
  });
}

void set_badge_count_command(const std::shared_ptr<window_state>& w, invoke_call& call) {
  std::optional<std::uint64_t> count;
  if (auto* p = std::get_if<json>(&call.payload); p && p->is_object()) {
    auto it = p->find("value");
    if (it != p->end() && !it->is_null()) {
      if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
        return call.reject("invalid args `value` for command `set_badge_count`: expected a "
                           "whole number from 0 up or null, got " + to_json_text(*it));
      count = it->get<std::uint64_t>();
    }
  }
  auto st = window(w).set_badge_count(count);
  if (st) call.resolve(nullptr);
  else call.reject(st.error());
}

}  // namespace webshell
