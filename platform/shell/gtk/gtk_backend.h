#pragma once
// The GTK backend: the GTK main loop on the main thread, a WebKit web context with the
// asset scheme, and GtkWindow + WebKitWebView windows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/shell/backend.h"
#include "platform/shell/gtk/answer_strings.h"

namespace webshell::gtk {

class app_menu_bar;

class gtk_backend : public backend, public std::enable_shared_from_this<gtk_backend> {
 public:
  gtk_backend() = default;
  ~gtk_backend() override;

  status prepare(const context& ctx, asset_resolver assets) override;
  int run(std::function<void()> ready) override;
  void request_exit(int code) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;
  // The bridge's answers as JS strings; main thread only.
  answer_strings& answers() { return answers_; }
  result<std::unique_ptr<native_window>> create_window(const window_config& cfg,
                                                        const std::string& start_url,
                                                        const page_setup& setup,
                                                        window_sink sink) override;
  status set_app_menu(const menu& m) override;
  result<std::unique_ptr<native_tray>> create_tray(const tray_config& cfg) override;
  status set_badge_count(const std::string& desktop_entry,
                         std::optional<std::uint64_t> count) override;

 private:
  app_menu_bar& menus();

  static gboolean run_posted(gpointer self);

  WebKitWebContext* web_context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<std::thread::id> main_thread_{};

  std::mutex mu_;  // guards the fields below
  bool accepting_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  bool drain_scheduled_ = false;
  std::deque<std::function<void()>> tasks_;

  std::shared_ptr<app_menu_bar> menus_;  // main thread only
  package_info package_;
  answer_strings answers_;  // main thread only
};

// The image as a pixbuf, or null when its size and pixel count disagree.
GdkPixbuf* pixbuf_of(const rgba_image& image);

}  // namespace webshell::gtk
