// A shell window on GTK: the window's own events, the page's navigations and the bridge's
// messages go to the core through the window sink, always on the main thread.
#include "platform/shell/gtk/gtk_window.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/shell/gtk/bridge_message.h"
#include "platform/shell/gtk/bridge_script.h"
#include "platform/shell/gtk/gtk_backend.h"
#include "platform/shell/gtk/title_bar.h"
#include "platform/url/url.h"

namespace webshell::gtk {

namespace {

const char* const window_gone = "the window is gone";

// The answer to one bridge message, owed to the page exactly once. It may be given on any
// thread; WebKit is only touched on the main thread.
class pending_reply final : public call_reply {
 public:
  pending_reply(WebKitScriptMessageReply* reply, JSCContext* js, std::weak_ptr<gtk_backend> be)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        backend_(std::move(be)) {}

  ~pending_reply() override {
    // A call dropped without an answer must not leave the page's promise hanging.
    if (claim()) deliver(reply_text(false, "the command was dropped without an answer"));
  }

  // The bridge's own answers, before a command has the call.
  void answer(bool ok, const json& value) {
    if (claim()) send(ok, value);
  }

  void send(bool ok, const json& value) override { deliver(reply_text(ok, value)); }
  void send_json_text(std::string json_text) override {
    if (is_answer_text(json_text)) return deliver(std::move(json_text));
    // Text that would read as a refusal (or is none) goes as the value it holds.
    call_reply::send_json_text(std::move(json_text));
  }

 private:
  static void finish(gtk_backend& be, WebKitScriptMessageReply* reply, JSCContext* js,
                     const std::string& text) {
    webkit_script_message_reply_return_value(reply, be.answers().get(js, text));
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }

  void deliver(std::string text) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* js = std::exchange(js_, nullptr);
    auto be = backend_.lock();
    if (!be) return;  // the loop is gone with the process; nothing to answer
    if (be->on_main_thread()) return finish(*be, reply, js, text);
    // When the loop no longer takes tasks the page is gone too: the references are left.
    be->post([wb = backend_, reply, js, text = std::move(text)] {
      if (auto b = wb.lock()) finish(*b, reply, js, text);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::weak_ptr<gtk_backend> backend_;
};

std::string uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* req = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
  return uri ? uri : "";
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* s =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, s);
  webkit_user_script_unref(s);
}

}  // namespace

gtk_window::gtk_window(std::weak_ptr<gtk_backend> backend, WebKitWebContext* context,
                       GdkPixbuf* icon, window_sink sink)
    : backend_(std::move(backend)), context_(context), icon_(icon), sink_(std::move(sink)) {}

gtk_window::~gtk_window() {
  // Evaluations still out come back cancelled and touch nothing of this window.
  g_cancellable_cancel(evaluations_);
  g_object_unref(evaluations_);
  if (first_frame_source_) g_source_remove(first_frame_source_);
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, bridge_handler_name);
  }
  if (window_) {
    // Gone without destroy(): no more events reach a sink whose window is being freed.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    GtkWidget* w = std::exchange(window_, nullptr);
    view_ = nullptr;
    gtk_widget_destroy(w);
  }
  if (content_) g_object_unref(content_);
}

status gtk_window::open(const window_config& cfg, const std::string& start_url,
                        const page_setup& setup) {
  // The page's scripts: the bridge, then the facilities'. All in the page's own world: the
  // bridge's key, not a world of its own, says which document is calling.
  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, ("script-message-with-reply-received::" + std::string(bridge_handler_name)).c_str(),
                   G_CALLBACK(on_bridge_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content_, bridge_handler_name, nullptr))
    return status::failure("cannot register the page bridge's message handler");
  add_script(content_, bridge_script());
  for (auto& js : setup.scripts) add_script(content_, js);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", cfg.devtools ? TRUE : FALSE,
      "enable-javascript", TRUE,
      "javascript-can-open-windows-automatically", FALSE, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, cfg.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  gtk_window_set_resizable(win, cfg.resizable);
  gtk_window_set_deletable(win, cfg.closable);
  gtk_window_set_accept_focus(win, cfg.focusable);
  gtk_window_set_focus_on_map(win, cfg.focus);
  // An overlay or transparent title bar means the page spans the whole window: no system
  // title bar at all (the title stays set for the window list and the task switcher).
  if (!cfg.decorations || cfg.title_bar != title_bar_style::visible)
    gtk_window_set_decorated(win, FALSE);
  system_title_bar_ = cfg.title_bar == title_bar_style::visible;
  decorated_ = cfg.decorations;
  if (cfg.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (icon_) gtk_window_set_icon(win, icon_);
  // The webview fills the window; the window adds no drop target of its own, so drops are
  // left to the page.
  if (cfg.title_bar == title_bar_style::overlay)
    add_overlay_title_bar(win, GTK_WIDGET(view_), cfg);
  else
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect_after(window_, "draw", G_CALLBACK(on_draw), this);
  paint_start_background(cfg);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);

  if (cfg.maximized) gtk_window_maximize(win);
  if (cfg.fullscreen) gtk_window_fullscreen(win);
  want_maximized_ = cfg.maximized;
  want_fullscreen_ = cfg.fullscreen;
  gtk_widget_show(GTK_WIDGET(view_));
  // Shown by creation_done, once a restored place and size are set: no jump after mapping.
  pending_show_ = cfg.visible;
  focus_on_show_ = cfg.focus;
  // The start page goes through the navigation hook like every other load.
  webkit_web_view_load_uri(view_, start_url.c_str());
  return status::success();
}

// --- first frame -------------------------------------------------------------------

namespace {

// Whether the desktop asks for the dark appearance, which the page's colour scheme follows.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
               nullptr);
  bool named_dark = theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  return dark || named_dark;
}

// How long a shown window may take to draw before the waiters run anyway (a window manager
// that never maps it must not stall start-up).
constexpr guint first_frame_patience_ms = 3000;

}  // namespace

void gtk_window::paint_start_background(const window_config& cfg) {
  const auto& colour = prefers_dark() && cfg.start_background_dark ? cfg.start_background_dark
                                                                    : cfg.start_background_light;
  if (!colour) return;
  std::uint32_t c = *colour & 0xFFFFFF;
  GdkRGBA rgba{((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%06x; }", c);
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, css, -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void gtk_window::after_first_frame(std::function<void()> fn) {
  if (!window_ || drew_ || !gtk_widget_get_visible(window_)) return fn();
  first_frame_waiters_.push_back(std::move(fn));
  if (!first_frame_source_)
    first_frame_source_ = g_timeout_add(first_frame_patience_ms, on_first_frame_done, this);
}

gboolean gtk_window::on_draw(GtkWidget*, cairo_t*, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  if (!self->drew_) {
    self->drew_ = true;
    // After this paint has finished and gone out: idle sources run after the redraw.
    if (self->first_frame_source_) g_source_remove(self->first_frame_source_);
    self->first_frame_source_ =
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_first_frame_done, self, nullptr);
  }
  return FALSE;
}

gboolean gtk_window::on_first_frame_done(gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  self->first_frame_source_ = 0;
  self->drew_ = true;
  self->run_first_frame_waiters();
  return G_SOURCE_REMOVE;
}

void gtk_window::run_first_frame_waiters() {
  // The frame reaches the display before a waiter can hold the loop.
  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
  auto waiters = std::move(first_frame_waiters_);
  first_frame_waiters_.clear();
  for (auto& fn : waiters) fn();
}

// --- operations ---------------------------------------------------------------------

status gtk_window::show() {
  if (!window_) return status::failure(window_gone);
  gtk_widget_show_all(window_);
  if (std::exchange(pending_show_, false) && focus_on_show_) gtk_window_present(GTK_WINDOW(window_));
  return status::success();
}

status gtk_window::hide() {
  if (!window_) return status::failure(window_gone);
  pending_show_ = false;
  // Read while still placed: a hidden window has no position of its own.
  if (gtk_widget_get_mapped(window_)) (void)geometry();
  gtk_widget_hide(window_);
  return status::success();
}

status gtk_window::minimize() {
  if (!window_) return status::failure(window_gone);
  gtk_window_iconify(GTK_WINDOW(window_));
  return status::success();
}

status gtk_window::focus() {
  if (!window_) return status::failure(window_gone);
  gtk_window_present(GTK_WINDOW(window_));
  return status::success();
}

status gtk_window::navigate(const std::string& url) {
  if (!view_) return status::failure(window_gone);
  webkit_web_view_load_uri(view_, url.c_str());
  return status::success();
}

status gtk_window::eval(const std::string& script) {
  if (!view_) return status::failure(window_gone);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return status::success();
}

status gtk_window::start_dragging() {
  if (!window_) return status::failure(window_gone);
  if (!last_press_.have) return status::failure("no mouse button press to drag the window from");
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                             last_press_.x_root, last_press_.y_root, last_press_.time);
  return status::success();
}

bool gtk_window::is_visible() const { return window_ && gtk_widget_get_visible(window_); }

std::string gtk_window::url() const {
  const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return u ? u : "";
}

void gtk_window::deliver_event(std::uint64_t handler, const std::string& event,
                               const json& payload, std::uint64_t listener_id) {
  if (!view_) return;
  // A page that cannot take the event (gone, or busy navigating) misses it.
  (void)eval(deliver_script(handler, to_json_text(json(event)), listener_id, to_json_text(payload)));
}

void gtk_window::destroy() {
  // The "destroy" handler reports the event and forgets the widgets.
  if (window_) gtk_widget_destroy(window_);
}

// --- window events ------------------------------------------------------------------

void gtk_window::report(window_event::kind k) {
  window_event e(k);
  if (sink_.on_event) sink_.on_event(e);
}

gboolean gtk_window::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  window_event e(window_event::kind::close_requested);
  if (self->sink_.on_event) self->sink_.on_event(e);
  // TRUE keeps the window; FALSE lets GTK destroy it, which reports `destroyed`.
  return e.close_prevented() ? TRUE : FALSE;
}

void gtk_window::on_destroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  if (!self->window_) return;
  if (self->view_) g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  // Whoever waits for a first frame that can no longer come is not left waiting.
  if (!self->first_frame_waiters_.empty()) {
    if (self->first_frame_source_) g_source_remove(self->first_frame_source_);
    self->first_frame_source_ = g_idle_add(on_first_frame_done, self);
  }
  self->report(window_event::kind::destroyed);
}

gboolean gtk_window::on_focus_in(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<gtk_window*>(p)->report(window_event::kind::focused);
  return FALSE;
}

gboolean gtk_window::on_focus_out(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<gtk_window*>(p)->report(window_event::kind::unfocused);
  return FALSE;
}

gboolean gtk_window::on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  bool moved = ev->x != self->last_x_ || ev->y != self->last_y_;
  bool resized = ev->width != self->last_w_ || ev->height != self->last_h_;
  self->last_x_ = ev->x;
  self->last_y_ = ev->y;
  self->last_w_ = ev->width;
  self->last_h_ = ev->height;
  // The first one too: it is where the window manager placed the window.
  if (moved) self->report(window_event::kind::moved);
  if (resized) self->report(window_event::kind::resized);
  return FALSE;
}

gboolean gtk_window::on_button_press(GtkWidget*, GdkEventButton* ev, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  if (ev->type == GDK_BUTTON_PRESS) {
    self->last_press_ = {true, ev->button, static_cast<gint>(ev->x_root),
                         static_cast<gint>(ev->y_root), ev->time};
  }
  return FALSE;  // the page gets every click
}

// --- navigation ---------------------------------------------------------------------

namespace {

// What a new-window request may put in this window: the asset origin's pages and web pages.
// Anything else (file:, data:, blob:, javascript: …) would run in the window with the rights
// of the hosted page, so it never loads through this path, whatever the hooks say.
bool loads_in_place(const std::string& uri) {
  auto parsed = whatwg::parse(uri);
  if (!parsed.value) return false;
  const std::string& scheme = parsed.value->scheme;
  return scheme == asset_scheme || scheme == "http" || scheme == "https";
}

// Whether a script evaluated in the page gave true; nothing when the evaluation was
// cancelled (its window is gone). A failed script counts as false.
std::optional<bool> evaluated_true(GObject* view, GAsyncResult* res) {
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
  bool cancelled = err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  bool yes = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
  if (v) g_object_unref(v);
  if (err) g_error_free(err);
  if (cancelled) return std::nullopt;
  return yes;
}

// A new-window request waiting for the top document to say whether it made it.
struct open_check {
  gtk_window* window;
  std::string uri;
  unsigned commits;
};

}  // namespace

void gtk_window::open_here(const std::string& uri) {
  // window.open() without a target names no page to go to: nothing to load.
  if (uri.empty() || uri == "about:blank" || !view_) return;
  if (!loads_in_place(uri)) return;
  // Any frame of the page can ask for a new window, a sandboxed one that may not navigate
  // the top document among them, and WebKit does not say which: ask the top document.
  auto* check = new open_check{this, uri, commits_};
  std::string js = opened_script(to_json_text(json(uri)));
  webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                      nullptr, evaluations_, on_open_checked, check);
}

void gtk_window::on_open_checked(GObject* view, GAsyncResult* res, gpointer p) {
  std::unique_ptr<open_check> check(static_cast<open_check*>(p));
  auto own = evaluated_true(view, res);
  if (!own) return;  // the window is gone
  gtk_window* self = check->window;
  if (!self->view_ || !self->sink_.on_navigation) return;
  // The document that asked is still the one shown: the hook decides as for its own loads.
  if (*own && check->commits == self->commits_) {
    if (!self->sink_.on_navigation(check->uri)) return;
    self->approved_uri_ = check->uri;
    webkit_web_view_load_uri(self->view_, check->uri.c_str());
    return;
  }
  // A frame's request (or one the document no longer stands behind) never replaces the top
  // document. The hook still hears of it, so what it sends to the browser goes there; a
  // target it would keep in the window is dropped.
  self->sink_.on_navigation(check->uri);
}

gboolean gtk_window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    std::string uri = uri_of(webkit_navigation_policy_decision_get_navigation_action(nav));
    webkit_policy_decision_ignore(decision);
    self->open_here(uri);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    std::string uri = uri_of(webkit_navigation_policy_decision_get_navigation_action(nav));
    // The approval covers only the very next navigation.
    bool approved = !self->approved_uri_.empty() && uri == self->approved_uri_;
    self->approved_uri_.clear();
    if (approved) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    bool allowed = self->sink_.on_navigation ? self->sink_.on_navigation(uri) : true;
    if (allowed)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;  // responses: WebKit's default
}

GtkWidget* gtk_window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  // Reached only by requests that skipped the new-window policy; same rule: no second window.
  static_cast<gtk_window*>(p)->open_here(uri_of(action));
  return nullptr;
}

void gtk_window::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<gtk_window*>(p);
  const char* uri = webkit_web_view_get_uri(view);
  self->page_url_ = uri ? uri : "";
  // A new document: a fresh key, handed to the top frame's bridge in the page's world. Until
  // the bridge has it, it holds the page's calls; messages of the previous document no
  // longer match.
  self->page_key_ = make_page_key();
  ++self->commits_;
  self->offered_key_.clear();
  std::string js = key_script(self->page_key_);
  webkit_web_view_evaluate_javascript(view, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  if (self->sink_.on_page_load) self->sink_.on_page_load();
}

void gtk_window::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer p) {
  auto* self = static_cast<gtk_window*>(p);
  // The document's own changes (history.pushState, a fragment) stay in its origin; a change
  // to another origin is a load that has not committed, while the calls still come from the
  // old document. Any same-origin URL is one the document could give itself.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && same_origin(self->page_url_, uri)) self->page_url_ = uri;
}

// --- bridge -------------------------------------------------------------------------

gboolean gtk_window::on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer p) {
  static_cast<gtk_window*>(p)->handle_message(value, reply);
  return TRUE;  // answered now or later through the pending reply
}

void gtk_window::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto answer = std::make_shared<pending_reply>(reply, jsc_value_get_context(value), backend_);
  if (!jsc_value_is_string(value)) {
    answer->answer(false, "invalid bridge message: not a string");
    return;
  }
  gchar* raw = jsc_value_to_string(value);
  if (raw && std::strcmp(raw, key_request_message) == 0) {
    g_free(raw);
    answer->answer(true, nullptr);
    offer_key();
    return;
  }
  auto req = parse_bridge_request(raw ? raw : "");
  g_free(raw);
  if (!req) {
    answer->answer(false, req.error());
    return;
  }
  if (!key_matches(page_key_, req->key)) {
    if (!key_matches(offered_key_, req->key)) {
      answer->answer(false, refusal_text(req->command));
      return;
    }
    page_key_ = std::exchange(offered_key_, std::string());
  }
  page_message msg;
  msg.command = std::move(req->command);
  msg.payload = std::move(req->payload);
  msg.wide_integers = std::move(req->wide_integers);
  msg.page_url = page_url_;
  if (!sink_.on_message) {
    answer->answer(false, "Command " + msg.command + " not found");
    return;
  }
  msg.reply = std::move(answer);
  sink_.on_message(std::move(msg));
}

namespace {

struct key_offer {
  gtk_window* window;
  std::string key;
  unsigned commits;
};

}  // namespace

void gtk_window::offer_key() {
  if (!view_) return;
  if (offering_) {
    asked_again_ = true;
    return;
  }
  offering_ = true;
  auto* offer = new key_offer{this, make_page_key(), commits_};
  offered_key_ = offer->key;
  std::string js = key_script(offer->key);
  webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                      nullptr, evaluations_, on_key_offered, offer);
}

void gtk_window::on_key_offered(GObject* view, GAsyncResult* res, gpointer p) {
  std::unique_ptr<key_offer> offer(static_cast<key_offer*>(p));
  auto took = evaluated_true(view, res);
  if (!took) return;  // the window is gone
  gtk_window* self = offer->window;
  self->offering_ = false;
  if (self->offered_key_ == offer->key) self->offered_key_.clear();
  // Taken: the top document had no key, so whatever held the old one is gone.
  if (*took && offer->commits == self->commits_) {
    self->page_key_ = offer->key;
    self->asked_again_ = false;
    return;
  }
  if (std::exchange(self->asked_again_, false)) self->offer_key();
}

}  // namespace webshell::gtk
