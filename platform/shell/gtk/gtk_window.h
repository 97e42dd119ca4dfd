#pragma once
// One GtkWindow holding one WebKitWebView: the native half of a shell window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/backend.h"

namespace webshell::gtk {

class gtk_backend;

class gtk_window : public native_window {
 public:
  gtk_window(std::weak_ptr<gtk_backend> backend, WebKitWebContext* context, GdkPixbuf* icon,
             window_sink sink);
  ~gtk_window() override;
  gtk_window(const gtk_window&) = delete;
  gtk_window& operator=(const gtk_window&) = delete;

  // Builds the widgets from the configuration and starts loading the start page.
  status open(const window_config& cfg, const std::string& start_url, const page_setup& setup);

  status show() override;
  status hide() override;
  status minimize() override;
  status focus() override;
  status navigate(const std::string& url) override;
  status eval(const std::string& script) override;
  status start_dragging() override;
  bool is_visible() const override;
  std::string url() const override;
  void deliver_event(std::uint64_t handler, const std::string& event, const json& payload,
                     std::uint64_t listener_id) override;
  void destroy() override;
  void after_first_frame(std::function<void()> fn) override;
  result<window_facts> facts() const override;  // gtk_window_facts.cpp
  status toggle_maximize() override;
  // gtk_window_geometry.cpp
  result<window_geometry> geometry() const override;
  result<std::vector<monitor_area>> monitors() const override;
  status set_geometry(const window_geometry& g, unsigned fields) override;
  void creation_done() override;

  GtkWidget* widget() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer self);
  static gboolean on_first_frame_done(gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue*,
                                    WebKitScriptMessageReply*, gpointer self);

  void report(window_event::kind k);
  // Paints the window and the webview in the start page's colour until the page draws.
  void paint_start_background(const window_config& cfg);
  void run_first_frame_waiters();
  // A new-window request: never a second window; an allowed target that the top document
  // itself asked for loads in this webview.
  void open_here(const std::string& uri);
  static void on_open_checked(GObject* view, GAsyncResult* res, gpointer check);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  // A top document without a key asked for one: offer the top frame a fresh key.
  void offer_key();
  static void on_key_offered(GObject* view, GAsyncResult* res, gpointer offer);

  std::weak_ptr<gtk_backend> backend_;
  WebKitWebContext* context_;
  GdkPixbuf* icon_;
  window_sink sink_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;

  // The key of the current document's bridge; empty until the first commit.
  std::string page_key_;
  // The URL of the document whose key is current: its committed URL, then its own
  // same-origin changes. The webview's URI names a load's target as soon as the load is
  // asked for, while the calls still come from the old document.
  std::string page_url_;
  // A target the navigation hook already allowed (a new-window request loaded here), so the
  // load it starts is not asked about twice.
  std::string approved_uri_;
  // Commits so far: an offered key taken after a later commit is stale.
  unsigned commits_ = 0;
  // The key offered to the top frame and not yet known taken or refused. The document that
  // takes it sends its first calls before the offer's answer comes back; only the top frame's
  // current document can hold it, so its first call makes it the current key.
  std::string offered_key_;
  // One offer at a time; asked again meanwhile: offer once more when it comes back refused.
  bool offering_ = false, asked_again_ = false;
  // Key offers and new-window checks still out: cancelled with the window.
  GCancellable* evaluations_ = g_cancellable_new();

  struct press {
    bool have = false;
    guint button = 0;
    gint x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
  // Who waits for the first frame (see after_first_frame), and the source that calls them.
  bool drew_ = false;
  std::vector<std::function<void()>> first_frame_waiters_;
  guint first_frame_source_ = 0;

  gint last_x_ = G_MININT, last_y_ = G_MININT, last_w_ = -1, last_h_ = -1;

  // A window configured visible is shown once the facilities have placed it (creation_done).
  bool pending_show_ = false, focus_on_show_ = false;
  // Whether the window has the system's title bar, whose decorations can be switched; an
  // overlay title bar is the window's own and stays.
  bool system_title_bar_ = true;
  // Decorated as configured: the overlay title bar counts as the window's decorations.
  bool decorated_ = true;
  // What was asked before the window manager could say (not yet mapped).
  bool want_maximized_ = false, want_fullscreen_ = false;
  // The geometry last read while the window was shown: a hidden window is not placed, so
  // this is what it reports until it is shown again.
  mutable std::optional<window_geometry> last_shown_;
};

}  // namespace webshell::gtk
