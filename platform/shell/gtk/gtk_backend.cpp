// The GTK event loop and the web context shared by the windows.
#include "platform/shell/gtk/gtk_backend.h"

#include <string>

#include "platform/shell/gtk/app_menu_bar.h"
#include "platform/shell/gtk/asset_scheme.h"
#include "platform/shell/gtk/gtk_window.h"
#include "platform/shell/gtk/launcher_badge.h"
#include "platform/shell/gtk/tray.h"

namespace webshell::gtk {

GdkPixbuf* pixbuf_of(const rgba_image& image) {
  std::size_t need = std::size_t(image.width) * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != need) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* p = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                           static_cast<int>(image.width),
                                           static_cast<int>(image.height),
                                           static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return p;
}

gtk_backend::~gtk_backend() {
  if (icon_) g_object_unref(icon_);
  if (web_context_) g_object_unref(web_context_);
  if (loop_) g_main_loop_unref(loop_);
}

status gtk_backend::prepare(const context& ctx, asset_resolver assets) {
  if (web_context_) return status::failure("the GTK backend is already prepared");
  if (!gtk_init_check(nullptr, nullptr))
    return status::failure("cannot open the display: GTK could not be initialised (is DISPLAY set?)");
  main_thread_ = std::this_thread::get_id();

  // Persistent data in the user's XDG data and cache directories, under the product name.
  std::string product = ctx.product_name.empty() ? "drelk" : ctx.product_name;
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), product.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), product.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

#ifdef DRELK_WEBVIEW_TEST_CERT
  // Test builds only: the loopback servers that stand in for the web origins present this
  // certificate. Product builds have no such switch.
  if (GTlsCertificate* cert = g_tls_certificate_new_from_file(DRELK_WEBVIEW_TEST_CERT, nullptr)) {
    for (const char* host : {"127.0.0.1", "localhost"})
      webkit_web_context_allow_tls_certificate_for_host(web_context_, cert, host);
    g_object_unref(cert);
  }
#endif
  if (auto st = register_asset_scheme(web_context_, std::move(assets)); !st) return st;
  icon_ = pixbuf_of(ctx.default_window_icon);
  if (icon_) gtk_window_set_default_icon(icon_);

  package_ = ctx.package;
  loop_ = g_main_loop_new(nullptr, FALSE);
  std::lock_guard lock(mu_);
  accepting_ = true;
  return status::success();
}

int gtk_backend::run(std::function<void()> ready) {
  if (!loop_) return 1;
  main_thread_ = std::this_thread::get_id();
  {
    std::lock_guard lock(mu_);
    // An exit asked for before the loop ran: the loop never starts.
    if (exit_requested_) {
      accepting_ = false;
      tasks_.clear();
      return exit_code_;
    }
    // `ready` is the first task of the loop.
    tasks_.push_front(std::move(ready));
    if (!drain_scheduled_) {
      drain_scheduled_ = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, &gtk_backend::run_posted, this, nullptr);
    }
  }
  g_main_loop_run(loop_);

  std::deque<std::function<void()>> dropped;
  int code;
  {
    std::lock_guard lock(mu_);
    accepting_ = false;
    dropped.swap(tasks_);
    code = exit_code_;
  }
  dropped.clear();
  // Leave no drain source pointing at this backend.
  while (g_source_remove_by_user_data(this)) {
  }
  report_run_event(run_event::exit);
  return code;
}

gboolean gtk_backend::run_posted(gpointer p) {
  auto* self = static_cast<gtk_backend*>(p);
  // One batch per dispatch, so tasks posted while running wait for the next turn of the loop.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mu_);
    batch.swap(self->tasks_);
    self->drain_scheduled_ = false;
  }
  for (auto& t : batch) {
    if (t) t();
  }
  return G_SOURCE_REMOVE;
}

bool gtk_backend::post(std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (!accepting_) return false;
  tasks_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &gtk_backend::run_posted, this, nullptr);
  }
  return true;
}

bool gtk_backend::on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

void gtk_backend::request_exit(int code) {
  {
    std::lock_guard lock(mu_);
    if (exit_requested_) return;  // the first request decides the status
    exit_requested_ = true;
    exit_code_ = code;
  }
  if (!loop_) return;
  // On the loop's thread the loop ends once the event being handled returns. From another
  // thread the quit goes through the loop itself, so it cannot be lost to a loop that is
  // only about to start.
  if (on_main_thread() || !post([loop = loop_] { g_main_loop_quit(loop); }))
    g_main_loop_quit(loop_);
}

result<std::unique_ptr<native_window>> gtk_backend::create_window(const window_config& cfg,
                                                                   const std::string& start_url,
                                                                   const page_setup& setup,
                                                                   window_sink sink) {
  if (!web_context_) return webshell::failure("the GTK backend is not prepared");
  if (!on_main_thread()) return webshell::failure("windows are created on the main thread");
  auto w = std::make_unique<gtk_window>(weak_from_this(), web_context_, icon_, std::move(sink));
  if (auto st = w->open(cfg, start_url, setup); !st) return webshell::failure(st.error());
  menus().attach(GTK_WINDOW(w->widget()), w->web_view());
  return std::unique_ptr<native_window>(std::move(w));
}

// --- menus, tray, badge -------------------------------------------------------------

app_menu_bar& gtk_backend::menus() {
  if (!menus_) {
    std::weak_ptr<gtk_backend> self = weak_from_this();
    menus_ = std::make_shared<app_menu_bar>(
        [self](const std::string& id) {
          if (auto be = self.lock()) be->report_menu_event(id);
        },
        [self] {
          if (auto be = self.lock()) be->request_exit(0);
        });
    menus_->set_package(package_);
  }
  return *menus_;
}

status gtk_backend::set_app_menu(const menu& m) { return menus().set_menu(m); }

result<std::unique_ptr<native_tray>> gtk_backend::create_tray(const tray_config& cfg) {
  return make_tray(cfg, menus().actions());
}

status gtk_backend::set_badge_count(const std::string& desktop_entry,
                                    std::optional<std::uint64_t> count) {
  return send_launcher_count(desktop_entry, count);
}

}  // namespace webshell::gtk
