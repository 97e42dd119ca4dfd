// The in-memory backend. The loop runs tasks from a queue on the thread that called run();
// the test's script runs as one of those tasks and may pump the queue itself.
#include "platform/shell/headless/headless.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace webshell::headless {

// The loop's state, shared between the loop thread and any thread that posts tasks or asks to
// exit. Every field is read and written under mu, and cv wakes a waiting run_one when a task is
// queued or an exit is asked for.
struct backend::impl {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  // Set to false once run() has finished, so that post() refuses new tasks. run() sets it to true
  // again, so the same backend can run more than once.
  bool accepting = true;
  // Holds the first exit code requested. Later requests leave it as it is, and run() stops its
  // loop as soon as the field is set.
  std::optional<int> exit_code;
  // Recorded by run(). Until run() has been called, this is a default-constructed id, so
  // on_main_thread() gives false on every thread.
  std::thread::id loop_thread;
};

// The function is defined here, where impl is a complete type; the default member initializer in
// the header calls it.
std::shared_ptr<backend::impl> backend::make_impl() { return std::make_shared<impl>(); }

namespace {

// install_mu guards installed, the backend that install() hands over for make_default_backend() to
// take.
std::mutex install_mu;
std::shared_ptr<backend> installed;

// A native_window whose every state change lands in the shared window_record the tests inspect.
// The record is also held in backend::windows, so it outlives destroy(). monitors_ points into the
// backend, so the backend has to outlive the window.
class native : public native_window {
 public:
  native(std::shared_ptr<window_record> r, const std::vector<monitor_area>* monitors)
      : r_(std::move(r)), monitors_(monitors) {}

  // The call is counted even when an injected failure is returned. The failure is consumed once
  // and leaves the window's state unchanged.
  status show() override {
    ++r_->show_calls;
    if (auto f = take_failure("show")) return *f;
    r_->visible = true;
    r_->minimized = false;
    return status::success();
  }
  status hide() override {
    ++r_->hide_calls;
    if (auto f = take_failure("hide")) return *f;
    r_->visible = false;
    r_->focused = false;
    return status::success();
  }
  status minimize() override {
    ++r_->minimize_calls;
    if (auto f = take_failure("minimize")) return *f;
    r_->minimized = true;
    r_->focused = false;
    return status::success();
  }
  status focus() override {
    ++r_->focus_calls;
    if (auto f = take_failure("focus")) return *f;
    r_->focused = true;
    return status::success();
  }
  status navigate(const std::string& url) override {
    if (auto f = take_failure("navigate")) return *f;
    load(url);
    return status::success();
  }
  // Every script is recorded, the reload script included. That reload commits the current URL
  // again without asking on_navigation.
  status eval(const std::string& script) override {
    if (auto f = take_failure("eval")) return *f;
    r_->scripts.push_back(script);
    // The one script the system evaluates to reload: the page loads its URL again.
    if (script == "window.location.reload()") commit(r_->url);
    return status::success();
  }
  status start_dragging() override {
    if (auto f = take_failure("start_dragging")) return *f;
    return status::success();
  }
  bool is_visible() const override { return r_->visible; }
  // The failure entry is looked up but not erased here, so every geometry call fails for as long
  // as the entry stays in fail_next.
  result<window_geometry> geometry() const override {
    if (auto it = r_->fail_next.find("geometry"); it != r_->fail_next.end())
      return result<window_geometry>::failure(it->second);
    window_geometry g = r_->geometry;
    // Visibility comes from the record's visible flag, not from the stored geometry.
    g.visible = r_->visible;
    return g;
  }
  result<std::vector<monitor_area>> monitors() const override { return *monitors_; }
  // Only the groups named in the bit mask are copied. For example, fields = size | position copies
  // width, height, x and y, and leaves maximized, fullscreen, decorated and visible as they were.
  status set_geometry(const window_geometry& g, unsigned fields) override {
    if (auto f = take_failure("set_geometry")) return *f;
    namespace f = window_geometry_fields;
    if (fields & f::size) r_->geometry.width = g.width, r_->geometry.height = g.height;
    if (fields & f::position) r_->geometry.x = g.x, r_->geometry.y = g.y;
    if (fields & f::maximized) r_->geometry.maximized = g.maximized;
    if (fields & f::fullscreen) r_->geometry.fullscreen = g.fullscreen;
    if (fields & f::decorations) r_->geometry.decorated = g.decorated;
    if (fields & f::visible) r_->visible = g.visible;
    return status::success();
  }
  std::string url() const override { return r_->url; }
  // The ids are ignored. The window's visibility at the moment of delivery is stored with each
  // event.
  void deliver_event(std::uint64_t, const std::string& event, const json& payload,
                     std::uint64_t) override {
    r_->events.push_back({event, payload, r_->visible});
  }
  // No sink events are raised here, unlike harness::request_close.
  void destroy() override {
    r_->destroyed = true;
    r_->visible = false;
  }
  // The window as configured, on one 1920 x 1080 monitor at scale 1; its state as recorded.
  result<window_facts> facts() const override {
    // An injected failure is erased when taken, so it fails this call once.
    if (auto f = r_->fail_next.find("facts"); f != r_->fail_next.end()) {
      std::string text = f->second;
      r_->fail_next.erase(f);
      return failure(text);
    }
    window_facts f;
    const auto& c = r_->config;
    // Sizes, fullscreen and decorations come from the creation config, so set_geometry does not
    // change them here. Focus, minimised, maximised and visibility come from the recorded state.
    f.inner_width = f.outer_width = static_cast<unsigned>(c.width);
    f.inner_height = f.outer_height = static_cast<unsigned>(c.height);
    f.focused = r_->focused;
    f.minimized = r_->minimized;
    f.maximized = r_->maximized;
    f.fullscreen = c.fullscreen;
    f.visible = r_->visible;
    f.decorated = c.decorations;
    f.resizable = c.resizable;
    f.maximizable = c.maximizable;
    f.minimizable = c.minimizable;
    f.closable = c.closable;
    f.title = c.title;
    f.monitors.push_back({"headless", 0, 0, 1920, 1080, 0, 0, 1920, 1080, 1});
    f.current_monitor = f.primary_monitor = 0;
    f.cursor = std::make_pair(0, 0);
    return f;
  }
  // This flips the record's maximized flag, which facts() reports, not geometry.maximized. No
  // failure can be injected.
  status toggle_maximize() override {
    r_->maximized = !r_->maximized;
    return status::success();
  }

  // A navigation the shell asked for or the page started: the hooks decide first.
  bool load(const std::string& url) {
    if (r_->sink.on_navigation && !r_->sink.on_navigation(url)) return false;
    commit(url);
    return true;
  }

 private:
  // The events are cleared because the new page has not listened to anything yet. on_page_load
  // runs last, so it sees the new URL.
  void commit(const std::string& url) {
    r_->url = url;
    r_->navigations.push_back(url);
    r_->events.clear();
    if (r_->sink.on_page_load) r_->sink.on_page_load();
  }
  std::optional<status> take_failure(const std::string& op) {
    auto it = r_->fail_next.find(op);
    if (it == r_->fail_next.end()) return std::nullopt;
    auto text = it->second;
    r_->fail_next.erase(it);
    return status::failure(text);
  }
  std::shared_ptr<window_record> r_;
  const std::vector<monitor_area>* monitors_;
};

}  // namespace

// Replaces any backend installed earlier that has not been taken yet.
void install(std::shared_ptr<backend> b) {
  std::lock_guard lock(install_mu);
  installed = std::move(b);
}

status backend::prepare(const context&, asset_resolver a) {
  assets = std::move(a);
  return status::success();
}

// Waits until a task is queued or an exit is asked for. It gives false on timeout, and also on
// exit when the queue is empty. After an exit request, queued tasks still run, so a script that
// pumps the loop still drains them. The task runs outside the lock, so it may post tasks or
// request an exit without deadlocking.
bool backend::run_one(std::chrono::steady_clock::time_point deadline) {
  std::function<void()> task;
  {
    std::unique_lock lock(impl_->mu);
    if (!impl_->cv.wait_until(lock, deadline, [&] {
          return !impl_->tasks.empty() || impl_->exit_code.has_value();
        }))
      return false;
    if (impl_->tasks.empty()) return false;
    task = std::move(impl_->tasks.front());
    impl_->tasks.pop_front();
  }
  task();
  return true;
}

int backend::run(std::function<void()> ready) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->loop_thread = std::this_thread::get_id();
    impl_->accepting = true;
    impl_->exit_code.reset();
    // Pushed to the front, so setup runs before any task posted before run() was called. Resetting
    // exit_code lets a backend run again.
    impl_->tasks.push_front(std::move(ready));
  }
  // The script follows the ready task, so it sees the application after its setup.
  if (script)
    post([this] {
      // Each run builds a new harness. The exit(0) below is ignored if the script already asked
      // for another code.
      harness h(*this);
      script(h);
      request_exit(0);
    });
  // The exit flag is checked under the lock on each turn. The one-hour deadline only bounds each
  // wait, since request_exit wakes the loop.
  while (true) {
    {
      std::lock_guard lock(impl_->mu);
      if (impl_->exit_code) break;
    }
    run_one(std::chrono::steady_clock::now() + std::chrono::hours(1));
  }
  // Tasks posted while the exit event is reported are accepted, then dropped by the clear below.
  report_run_event(run_event::exit);
  std::lock_guard lock(impl_->mu);
  impl_->accepting = false;
  impl_->tasks.clear();
  return *impl_->exit_code;
}

// The first code wins. For example, request_exit(3) followed by the script's request_exit(0) makes
// run() return 3.
void backend::request_exit(int code) {
  std::lock_guard lock(impl_->mu);
  if (!impl_->exit_code) impl_->exit_code = code;
  impl_->cv.notify_all();
}

// Gives false once run() has ended. notify_all wakes a run_one that is waiting.
bool backend::post(std::function<void()> task) {
  std::lock_guard lock(impl_->mu);
  if (!impl_->accepting) return false;
  impl_->tasks.push_back(std::move(task));
  impl_->cv.notify_all();
  return true;
}

bool backend::on_main_thread() const {
  std::lock_guard lock(impl_->mu);
  return impl_->loop_thread == std::this_thread::get_id();
}

// The window keeps failing for as long as fail_window_creation is set. A second window with the
// same label replaces the map entry. The start URL passes through on_navigation, and a veto leaves
// url empty. Visibility is set after the load, so on_page_load sees the window hidden.
result<std::unique_ptr<native_window>> backend::create_window(const window_config& cfg,
                                                               const std::string& start_url,
                                                               const page_setup& setup,
                                                               window_sink sink) {
  if (fail_window_creation) return webshell::failure(*fail_window_creation);
  auto r = std::make_shared<window_record>();
  r->label = cfg.label;
  r->config = cfg;
  r->sink = std::move(sink);
  r->page_scripts = setup.scripts;
  r->geometry.width = static_cast<int>(cfg.width);
  r->geometry.height = static_cast<int>(cfg.height);
  r->geometry.maximized = cfg.maximized;
  r->geometry.fullscreen = cfg.fullscreen;
  r->geometry.decorated = cfg.decorations;
  auto n = std::make_unique<native>(r, &monitors);
  windows[cfg.label] = r;
  n->load(start_url);
  r->visible = cfg.visible;
  r->focused = cfg.visible && cfg.focus;
  return std::unique_ptr<native_window>(std::move(n));
}

// --- harness ----------------------------------------------------------------------

window_record* harness::window(const std::string& label) {
  // Gives nullptr for an unknown label. Destroyed windows are still returned.
  auto it = b_.windows.find(label);
  return it == b_.windows.end() ? nullptr : it->second.get();
}

// The answer is copied at once, so a reply sent later, from another task or thread, is not seen.
// invoke_wait covers that case.
answer harness::deliver(const std::string& label, page_message m) {
  return *deliver_shared(label, std::move(m));
}

answer harness::invoke_wait(const std::string& label, const std::string& command, json payload,
                            std::chrono::milliseconds limit) {
  auto* w = window(label);
  page_message m;
  m.command = command;
  m.payload = std::move(payload);
  m.page_url = w ? w->url : "";
  auto res = deliver_shared(label, std::move(m));
  // The shared answer is kept alive, so a late reply still lands in it. The result is returned
  // even if the call is unanswered when the limit is reached.
  pump_until([&] { return res->answered; }, limit);
  return *res;
}

namespace {

// Keeps a call's answer for the test that made the call.
class kept_reply final : public call_reply {
 public:
  explicit kept_reply(std::shared_ptr<answer> a) : a_(std::move(a)) {}
  // The first reply wins; any later reply is ignored.
  void send(bool ok, const json& value) override {
    if (a_->answered) return;
    a_->answered = true;
    a_->ok = ok;
    a_->value = value;
  }

 private:
  std::shared_ptr<answer> a_;
};

}  // namespace

std::shared_ptr<answer> harness::deliver_shared(const std::string& label, page_message m) {
  auto res = std::make_shared<answer>();
  auto* w = window(label);
  // An unknown window, a destroyed one, or one without a message handler gives an answer that
  // stays unanswered.
  if (!w || w->destroyed || !w->sink.on_message) return res;
  m.reply = std::make_shared<kept_reply>(res);
  w->sink.on_message(std::move(m));
  return res;
}

answer harness::invoke(const std::string& label, const std::string& command, json payload,
                       std::optional<std::string> page_url) {
  auto* w = window(label);
  page_message m;
  m.command = command;
  m.payload = std::move(payload);
  m.page_url = page_url ? *page_url : (w ? w->url : "");
  return deliver(label, std::move(m));
}

answer harness::invoke_bytes(const std::string& label, const std::string& command,
                             std::vector<std::uint8_t> bytes,
                             std::optional<std::string> page_url) {
  auto* w = window(label);
  page_message m;
  m.command = command;
  m.payload = std::move(bytes);
  m.page_url = page_url ? *page_url : (w ? w->url : "");
  return deliver(label, std::move(m));
}

answer harness::listen(const std::string& label, const std::string& event) {
  // A static counter shared by all harnesses and backends: handler ids start at 1 and rise with
  // each call.
  static std::uint64_t next_handler = 1;
  return invoke(label, "plugin:event|listen", {{"event", event}, {"handler", next_handler++}});
}

// Follows the same steps as native::load and commit, working on the record directly.
bool harness::page_navigate(const std::string& label, const std::string& url) {
  auto* w = window(label);
  if (!w || w->destroyed) return false;
  if (w->sink.on_navigation && !w->sink.on_navigation(url)) return false;
  w->url = url;
  w->navigations.push_back(url);
  w->events.clear();
  if (w->sink.on_page_load) w->sink.on_page_load();
  return true;
}

bool harness::request_close(const std::string& label) {
  auto* w = window(label);
  if (!w || w->destroyed) return false;
  // Listeners may prevent the close, which leaves the window open. Without an on_event hook, the
  // window always closes.
  window_event e(window_event::kind::close_requested);
  if (w->sink.on_event) w->sink.on_event(e);
  if (e.close_prevented()) return false;
  w->destroyed = true;
  w->visible = false;
  window_event d(window_event::kind::destroyed);
  if (w->sink.on_event) w->sink.on_event(d);
  return true;
}

void harness::raise_run_event(run_event e) { b_.report_run_event(e); }

// The whole geometry is replaced. Each kind of event is reported at most once, in the order moved,
// resized, state_changed. For example, a move from (0,0) to (10,0) at the same size reports only
// moved. A change in decorations reports nothing.
void harness::change_window(const std::string& label, const window_geometry& g) {
  auto* w = window(label);
  if (!w || w->destroyed) return;
  window_geometry old = w->geometry;
  old.visible = w->visible;
  w->geometry = g;
  w->visible = g.visible;
  auto report = [w](window_event::kind k) {
    window_event e(k);
    if (w->sink.on_event) w->sink.on_event(e);
  };
  if (old.x != g.x || old.y != g.y) report(window_event::kind::moved);
  if (old.width != g.width || old.height != g.height) report(window_event::kind::resized);
  if (old.maximized != g.maximized || old.fullscreen != g.fullscreen || old.visible != g.visible)
    report(window_event::kind::state_changed);
}

// Replaces the list given earlier.
void backend::facilities_registered(const std::vector<std::string>& names) {
  registered_facilities = names;
}

// Tasks are run in waits of at most 20 ms, so pred is checked again at least that often even when
// no tasks arrive. For example, a 50 ms limit with an empty queue waits 20, 20, then 10 ms. The
// result is pred's value at the deadline.
bool harness::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    b_.run_one(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  }
  return true;
}

void harness::pump_for(std::chrono::milliseconds d) {
  // The predicate never holds, so tasks are run for the whole duration.
  pump_until([] { return false; }, d);
}

std::optional<int> harness::exit_requested() const {
  // Read under the lock, because request_exit may be called from other threads.
  std::lock_guard lock(b_.impl_->mu);
  return b_.impl_->exit_code;
}

}  // namespace webshell::headless

namespace webshell {

// The installed backend is taken once: the next call gives a new one, unless another backend was
// installed in between.
std::shared_ptr<backend> make_default_backend() {
  std::lock_guard lock(headless::install_mu);
  if (!headless::installed) return std::make_shared<headless::backend>();
  auto b = headless::installed;
  headless::installed.reset();
  return b;
}

}  // namespace webshell
