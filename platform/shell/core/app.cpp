// The shell core: builder, application handle, windows and the run loop around a backend.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <optional>

#include "platform/shell/core/state.h"

namespace webshell {

// Runs fn inline on the main thread. Elsewhere it queues fn and returns at once, so success there
// means only that the task was accepted, not that it ran.
status on_main(app_state& s, std::function<void()> fn) {
  if (s.be->on_main_thread()) {
    fn();
    return status::success();
  }
  if (!s.be->post(std::move(fn))) return status::failure("the event loop is no longer running");
  return status::success();
}

// --- window ---------------------------------------------------------------------------

namespace {

const char* const window_gone = "the window is gone";

const char* const loop_gone = "the event loop is no longer running";

// Runs fn on the main thread and gives its result to the caller, who waits for it when on
// another thread. A task the loop drops unrun (it ended first) gives `dropped`.
template <class T>
T on_main_and_wait(app_state& s, std::function<T()> fn, T dropped) {
  // Already on the main thread: posting and then waiting would block the very loop that must run
  // the task.
  if (s.be->on_main_thread()) return fn();
  // The promise lives in the task: dropping the task breaks it, which wakes the caller.
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> got = answer->get_future();
  if (!s.be->post([answer, fn = std::move(fn)] { answer->set_value(fn()); })) return dropped;
  // The caller drops its reference so the queued task holds the only one. If the loop destroys the
  // task unrun, the promise breaks and get() throws instead of blocking forever.
  answer.reset();
  try {
    return got.get();
  } catch (const std::future_error&) {
    return dropped;
  }
}

// A window operation, run on the main thread wherever it is asked for; the caller gets the
// window's own answer.
status window_op(const std::shared_ptr<window_state>& w,
                 std::function<status(native_window&)> op) {
  // A null handle or a freed application fails at once without posting anything.
  if (!w) return status::failure(window_gone);
  auto app = w->app.lock();
  if (!app) return status::failure(window_gone);
  return on_main_and_wait<status>(
      *app,
      [w, op = std::move(op)]() -> status {
        // Checked again on the main thread, since the window may have been destroyed between
        // posting and running.
        if (w->destroyed || !w->native) return status::failure(window_gone);
        return op(*w->native);
      },
      status::failure(loop_gone));
}

// A read of the window, on the main thread like every other call into it.
template <class T>
T window_read(const std::shared_ptr<window_state>& w, std::function<T(native_window&)> read,
              T none) {
  // Every failure gives the caller's none value, so a gone window reads as not visible, or as an
  // empty URL.
  if (!w) return none;
  auto app = w->app.lock();
  if (!app) return none;
  return on_main_and_wait<T>(
      *app,
      [w, read = std::move(read), none]() -> T {
        if (w->destroyed || !w->native) return none;
        return read(*w->native);
      },
      none);
}

}  // namespace

result<window_geometry> window::geometry() const {
  return window_read<result<window_geometry>>(
      s_, [](native_window& n) { return n.geometry(); }, failure(window_gone));
}
result<std::vector<monitor_area>> window::monitors() const {
  return window_read<result<std::vector<monitor_area>>>(
      s_, [](native_window& n) { return n.monitors(); }, failure(window_gone));
}
status window::set_geometry(const window_geometry& g, unsigned fields) const {
  return window_op(s_, [g, fields](native_window& n) { return n.set_geometry(g, fields); });
}

// A static empty string keeps the returned reference valid for a null handle.
const std::string& window::label() const {
  static const std::string none;
  return s_ ? s_->label : none;
}
status window::show() const { return window_op(s_, [](native_window& n) { return n.show(); }); }
status window::hide() const { return window_op(s_, [](native_window& n) { return n.hide(); }); }
status window::minimize() const {
  return window_op(s_, [](native_window& n) { return n.minimize(); });
}
status window::set_focus() const {
  return window_op(s_, [](native_window& n) { return n.focus(); });
}
status window::navigate(std::string_view url) const {
  return window_op(s_, [u = std::string(url)](native_window& n) { return n.navigate(u); });
}
status window::eval(std::string_view script) const {
  return window_op(s_, [js = std::string(script)](native_window& n) { return n.eval(js); });
}
status window::start_dragging() const {
  return window_op(s_, [](native_window& n) { return n.start_dragging(); });
}
bool window::is_visible() const {
  return window_read<bool>(s_, [](native_window& n) { return n.is_visible(); }, false);
}
// A null handle, or one whose application is freed, gives a handle around nullptr.
app_handle window::app() const { return app_handle(s_ ? s_->app.lock() : nullptr); }

std::string window::url() const {
  return window_read<std::string>(s_, [](native_window& n) { return n.url(); }, std::string());
}

// --- invoke_call --------------------------------------------------------------------

namespace {

// Without a reply (a call made up by a test) the answer has nowhere to go.
bool claim(invoke_call& c) {
  // Only the first answer counts: later resolve or reject calls are no-ops. Without a reply,
  // exchange returns the old flag, so the first call gets true and every later call false.
  if (c.respond) return c.respond->claim();
  return !std::exchange(c.answered_without_reply, true);
}

}  // namespace

// Without a reply nothing is sent, but the call still counts as answered.
void invoke_call::resolve(json value) {
  if (claim(*this) && respond) respond->send(true, value);
}
void invoke_call::resolve_json_text(std::string json_text) {
  if (claim(*this) && respond) respond->send_json_text(std::move(json_text));
}
void invoke_call::reject(std::string text) {
  if (claim(*this) && respond) respond->send(false, json(std::move(text)));
}
bool invoke_call::answered() const {
  return respond ? respond->answered() : answered_without_reply;
}

// --- app_handle ---------------------------------------------------------------------

std::optional<window> app_handle::get_window(std::string_view label) const {
  if (!s_) return std::nullopt;
  std::lock_guard lock(s_->mu);
  auto it = s_->windows.find(label);
  // A destroyed window stays absent even while its entry remains in the map.
  if (it == s_->windows.end() || it->second->destroyed) return std::nullopt;
  return window(it->second);
}

// Off the main thread the delivery is queued, and success means only that it was queued. Matching
// listeners are copied under mu and called without it. Native listeners run before page listeners.
// Each page listener's window is looked up by label at delivery and skipped if gone or destroyed.
status app_handle::emit(std::string_view event, const json& payload) const {
  if (!s_) return status::failure("no application");
  auto s = s_;
  return on_main(*s, [s, ev = std::string(event), payload] {
    std::vector<native_listener> natives;
    std::vector<page_listener> pages;
    {
      std::lock_guard lock(s->mu);
      for (auto& l : s->native_listeners)
        if (l.event == ev) natives.push_back(l);
      for (auto& l : s->page_listeners)
        if (l.event == ev) pages.push_back(l);
    }
    for (auto& l : natives) l.fn(payload);
    for (auto& l : pages) {
      std::shared_ptr<window_state> w;
      {
        std::lock_guard lock(s->mu);
        auto it = s->windows.find(l.window_label);
        if (it != s->windows.end()) w = it->second;
      }
      if (w && !w->destroyed && w->native) w->native->deliver_event(l.handler, ev, payload, l.id);
    }
  });
}

listener_id app_handle::listen(std::string_view event, std::function<void(const json&)> fn) const {
  // Each call takes a fresh id from the counter; unlisten matches on it, and an unknown id removes
  // nothing.
  listener_id id = s_->next_listener++;
  std::lock_guard lock(s_->mu);
  s_->native_listeners.push_back({id, std::string(event), std::move(fn)});
  return id;
}

void app_handle::unlisten(listener_id id) const {
  std::lock_guard lock(s_->mu);
  std::erase_if(s_->native_listeners, [id](const native_listener& l) { return l.id == id; });
}

// While the loop runs, the backend is asked to end it and run() returns code. Otherwise C stdio is
// flushed and the process exits immediately.
void app_handle::exit(int code) const {
  if (s_ && s_->running.load()) {
    s_->be->request_exit(code);
    return;
  }
  // Nothing can take the request: end the process at once.
  std::fflush(nullptr);
  std::exit(code);
}

void app_handle::restart() const {
  if (!s_) return;
  // run() relaunches only when this flag is set and the loop ended with code 0.
  s_->restart_requested = true;
  exit(0);
}

void app_handle::on_menu_event(
    std::function<void(const app_handle&, const std::string& id)> fn) const {
  std::lock_guard lock(s_->mu);
  s_->menu_listeners.push_back(std::move(fn));
}

// Listeners are copied under mu and called without it, so one may register more. Those take effect
// from the next event.
void app_handle::dispatch_menu_event(const std::string& id) const {
  std::vector<std::function<void(const app_handle&, const std::string&)>> listeners;
  {
    std::lock_guard lock(s_->mu);
    listeners = s_->menu_listeners;
  }
  for (auto& l : listeners) l(*this, id);
}

// Unlike on_main, this always queues, even on the main thread.
status app_handle::post(std::function<void()> task) const {
  if (!s_ || !s_->be->post(std::move(task)))
    return status::failure("the event loop is no longer running");
  return status::success();
}

const package_info& app_handle::package() const { return s_->ctx.package; }
const context& app_handle::config() const { return s_->ctx; }
bool app_handle::on_main_thread() const { return s_ && s_->be->on_main_thread(); }

void forget_page_listeners(app_state& s, const std::string& window_label) {
  std::lock_guard lock(s.mu);
  std::erase_if(s.page_listeners,
                [&](const page_listener& l) { return l.window_label == window_label; });
}

// --- builder ------------------------------------------------------------------------

builder builder::default_builder() { return builder(make_default_backend()); }

builder::builder(std::shared_ptr<backend> b) : backend_(std::move(b)) {}

builder& builder::add_facility(facility f) {
  facilities_.push_back(std::move(f));
  return *this;
}
builder& builder::on_invoke(invoke_handler h) {
  invoke_ = std::move(h);
  return *this;
}
builder& builder::on_setup(setup_hook h) {
  setup_ = std::move(h);
  return *this;
}
builder& builder::on_window_event(window_event_hook h) {
  window_event_ = std::move(h);
  return *this;
}

// The builder's facilities and hooks are moved into the new state, leaving them moved-from. Each
// facility's configure may change the context, in registration order, and the first failure aborts
// the build. The backend then learns the facility names and prepares, resolving assets from the
// stored context.
result<app> builder::build(context ctx) {
  if (!backend_) return webshell::failure("no backend");
  for (auto& w : ctx.windows)
    if (w.label.empty()) return webshell::failure("a window has an empty label");
  auto s = std::make_shared<app_state>();
  s->ctx = std::move(ctx);
  s->be = backend_;
  s->facilities = std::move(facilities_);
  s->invoke = std::move(invoke_);
  s->setup = std::move(setup_);
  s->window_event = std::move(window_event_);
  for (auto& f : s->facilities) {
    if (!f.configure) continue;
    auto st = f.configure(s->ctx);
    if (!st) return result<app>::failure("facility " + f.name + ": " + st.error());
  }
  read_own_command_line(s->executable, s->arguments);
  std::vector<std::string> names;
  for (auto& f : s->facilities) names.push_back(f.name);
  s->be->facilities_registered(names);
  // cp points into the state the returned app owns, so the resolver stays valid as long as that
  // state lives.
  const context* cp = &s->ctx;
  if (auto st = s->be->prepare(*cp, [cp](const std::string& p) { return resolve_asset(*cp, p); });
      !st)
    return webshell::failure(st.error());
  return app(std::move(s));
}

// --- run ------------------------------------------------------------------------------

namespace {

// Text containing "://" is used as is. Otherwise it is a path on asset_origin: "index.html" and
// "/index.html" both give asset_origin + "/index.html", and "" gives asset_origin + "/".
std::string start_url_of(const window_config& cfg) {
  const std::string& u = cfg.url;
  if (u.find("://") != std::string::npos) return u;
  std::string path = u.empty() || u[0] != '/' ? "/" + u : u;
  return std::string(asset_origin) + path;
}

// The window state is registered under its label before the backend creates the window, and
// removed if creation fails. An existing entry with the same label is replaced. The sinks hold
// weak pointers, so callbacks after the state is freed do nothing.
status create_window(const std::shared_ptr<app_state>& s, const window_config& cfg) {
  auto w = std::make_shared<window_state>();
  w->label = cfg.label;
  w->app = s;
  std::weak_ptr<app_state> ws = s;
  std::weak_ptr<window_state> ww = w;
  window_sink sink;
  sink.on_event = [ws, ww](window_event& e) {
    auto s = ws.lock();
    auto w = ww.lock();
    if (!s || !w) return;
    window handle(w);
    for (auto& f : s->facilities)
      if (f.on_window_event) f.on_window_event(handle, e);
    if (s->window_event) s->window_event(handle, e);
    // Facility hooks and the app hook see the destroyed event first; only then is the window
    // marked destroyed and its page listeners dropped.
    if (e.type() == window_event::kind::destroyed) {
      w->destroyed = true;
      forget_page_listeners(*s, w->label);
    }
  };
  sink.on_message = [ws, ww](page_message m) {
    auto s = ws.lock();
    auto w = ww.lock();
    if (!s || !w) return;
    dispatch_page_message(s, w, std::move(m));
  };
  sink.on_navigation = [ws, ww](const std::string& url) {
    auto s = ws.lock();
    auto w = ww.lock();
    if (!s || !w) return false;
    return allow_navigation(s, w, url);
  };
  // A new page load drops every page listener registered for this window's label.
  sink.on_page_load = [ws, ww] {
    auto s = ws.lock();
    auto w = ww.lock();
    if (s && w) forget_page_listeners(*s, w->label);
  };
  page_setup setup;
  // Facility page scripts come first, in facility order, followed by the context's scripts.
  for (auto& f : s->facilities)
    for (auto& js : f.page_scripts) setup.scripts.push_back(js);
  for (auto& js : s->ctx.facility_scripts) setup.scripts.push_back(js);
  {
    std::lock_guard lock(s->mu);
    s->windows[cfg.label] = w;
  }
  auto native = s->be->create_window(cfg, start_url_of(cfg), setup, std::move(sink));
  if (!native) {
    std::lock_guard lock(s->mu);
    s->windows.erase(cfg.label);
    return status::failure(native.error());
  }
  w->native = std::move(native.value());
  window handle(w);
  for (auto& f : s->facilities)
    if (f.on_window_created) f.on_window_created(handle);
  // Skipped if an on_window_created hook already destroyed the window.
  if (!w->destroyed && w->native) w->native->creation_done();
  return status::success();
}

void fatal_setup(const std::shared_ptr<app_state>& s, const std::string& text) {
  std::cerr << "Failed to setup app: " << text << std::endl;
  // Exit code 101 marks a failed setup.
  s->be->request_exit(101);
}

}  // namespace

int app::run(run_event_hook hook) {
  auto s = s_;
  s->run_hook = std::move(hook);
  // The sinks capture weak pointers so the backend does not keep the state alive.
  s->be->set_run_event_sink([w = std::weak_ptr<app_state>(s)](run_event e) {
    auto s = w.lock();
    if (!s || !s->run_hook) return;
    app_handle h(s);
    s->run_hook(h, e);
  });
  s->be->set_menu_event_sink([w = std::weak_ptr<app_state>(s)](const std::string& id) {
    if (auto s = w.lock()) app_handle(s).dispatch_menu_event(id);
  });
  s->running = true;
  // Windows whose create flag is set are made in config order; the first failure requests exit and
  // ends the start function early.
  int code = s->be->run([s] {
    std::vector<std::shared_ptr<window_state>> created;
    for (auto& cfg : s->ctx.windows) {
      if (!cfg.create) continue;
      if (auto st = create_window(s, cfg); !st) return fatal_setup(s, st.error());
      std::lock_guard lock(s->mu);
      if (auto& w = s->windows[cfg.label]; w && w->native) created.push_back(w);
    }
    // The setup hook may hold the loop for seconds (a blocking start-up probe): it runs once
    // every window has drawn its first frame, so the user sees a painted window meanwhile.
    auto waiting = std::make_shared<std::size_t>(created.size() + 1);
    auto setup = [s, waiting] {
      // Facility on_setup hooks run first, then the app's setup hook, then the ready run event.
      if (--*waiting != 0) return;
      app_handle h(s);
      for (auto& f : s->facilities)
        if (f.on_setup) f.on_setup(h);
      if (s->setup) {
        if (auto st = s->setup(h); !st)
          return fatal_setup(s, "error encountered during setup hook: " + st.error());
      }
      if (s->run_hook) s->run_hook(h, run_event::ready);
    };
    for (auto& w : created) w->native->after_first_frame(setup);
    setup();
  });
  // Facilities see exit in reverse registration order.
  s->running = false;
  {
    app_handle h(s);
    for (auto it = s->facilities.rbegin(); it != s->facilities.rend(); ++it)
      if (it->on_exit) it->on_exit(h);
  }
  // Windows die with the loop.
  std::vector<std::shared_ptr<window_state>> ws;
  {
    // Windows are taken out and the map cleared under mu, then destroyed outside it. Only live
    // natives get destroy().
    std::lock_guard lock(s->mu);
    for (auto& [_, w] : s->windows) ws.push_back(w);
    s->windows.clear();
    s->page_listeners.clear();
  }
  for (auto& w : ws) {
    if (w->native && !w->destroyed) w->native->destroy();
    w->destroyed = true;
    w->native.reset();
  }
  // So do the tray icons.
  std::map<std::string, std::shared_ptr<tray_state>, std::less<>> trays;
  {
    std::lock_guard lock(s->mu);
    // Trays are swapped out so their natives are released without mu held.
    trays.swap(s->trays);
  }
  for (auto& [_, t] : trays) t->native.reset();
  if (s->restart_requested && code == 0) {
    std::fflush(nullptr);
    // Any return from relaunch is treated as failure: its text is printed and run returns 1.
    std::string error = relaunch(s->executable, s->arguments);
    std::cerr << "drelk: restart failed: " << error << std::endl;
    return 1;
  }
  return code;
}

std::string to_json_text(const json& v) {
  // Compact output keeps non-ASCII characters as they are. Invalid UTF-8 is replaced with U+FFFD
  // rather than making dump throw.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace webshell
