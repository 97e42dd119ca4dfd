// A tiny application on the GTK backend for the end-to-end tests and the start-up benchmark.
//
// Output: one JSON object per line on stdout ({"ev": ...}). Input: one command per line on
// stdin, run on the main thread:
//   emit <event> <json>   emit an application-wide event
//   prevent_close 0|1     whether a close request is prevented
//   navigate <url>        eval <script>
//   windows               report the toplevel windows ({"ev":"windows", ...})
//   exit <code>
// End of input ends the probe with status 0 (not in bench mode, which ignores stdin).
//
// Bench mode (--bench PAGE SCRIPT): PAGE is served as app://localhost/offline.html and
// SCRIPT is injected into it; the script's marks are printed as "mark <name> <value> <us>"
// with the wall-clock time in microseconds at which the mark arrived.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/shell/shell.h"
#include "tests/shell/gtk/probe_page.h"

namespace {

using webshell::json;

void out(const json& line) {
  std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  ok = static_cast<bool>(in) || in.eof();
  return s.str();
}

webshell::asset html_asset(const std::string& text) {
  webshell::asset a;
  a.bytes.assign(text.begin(), text.end());
  a.mime = "text/html";
  return a;
}

webshell::authority_entry local_main() {
  webshell::authority_entry e;
  e.local = true;
  e.windows = {"main"};
  e.webviews = {"main"};
  return e;
}

std::atomic<bool> prevent_close{false};

const char* kind_name(webshell::window_event::kind k) {
  using K = webshell::window_event::kind;
  switch (k) {
    case K::close_requested: return "close_requested";
    case K::focused: return "focused";
    case K::unfocused: return "unfocused";
    case K::moved: return "moved";
    case K::resized: return "resized";
    case K::destroyed: return "destroyed";
  }
  return "?";
}

void report_windows(const webshell::app_handle& app) {
  int count = 0, visible = 0;
  unsigned long xid = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_TOPLEVEL) continue;
    // WebKit keeps offscreen helpers; only real, mapped-capable windows count.
    if (GTK_IS_OFFSCREEN_WINDOW(w)) continue;
    ++count;
    if (gtk_widget_get_visible(w)) ++visible;
    if (GdkWindow* g = gtk_widget_get_window(w); g && GDK_IS_X11_WINDOW(g)) xid = GDK_WINDOW_XID(g);
  }
  g_list_free(all);
  auto main = app.get_window("main");
  out({{"ev", "windows"},
       {"count", count},
       {"visible", visible},
       {"xid", xid},
       {"main_visible", main ? main->is_visible() : false},
       {"url", main ? main->url() : ""}});
}

void run_command(const webshell::app_handle& app, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb == "emit") {
    std::istringstream r(rest);
    std::string event;
    r >> event;
    std::string payload_text;
    std::getline(r >> std::ws, payload_text);
    json payload = json::parse(payload_text.empty() ? "null" : payload_text, nullptr, false);
    if (payload.is_discarded()) return out({{"ev", "error"}, {"text", "bad JSON: " + payload_text}});
    auto st = app.emit(event, payload);
    if (!st) out({{"ev", "error"}, {"text", st.error()}});
  } else if (verb == "prevent_close") {
    prevent_close = rest == "1";
    out({{"ev", "ok"}, {"verb", verb}});
  } else if (verb == "navigate" || verb == "eval") {
    auto w = app.get_window("main");
    if (!w) return out({{"ev", "error"}, {"text", "no window"}});
    auto st = verb == "navigate" ? w->navigate(rest) : w->eval(rest);
    out({{"ev", st ? "ok" : "error"}, {"verb", verb}, {"text", st.error()}});
  } else if (verb == "windows") {
    report_windows(app);
  } else if (verb == "exit") {
    app.exit(rest.empty() ? 0 : std::atoi(rest.c_str()));
  } else {
    out({{"ev", "error"}, {"text", "unknown command: " + verb}});
  }
}

bool handle_probe_command(webshell::invoke_call& call) {
  const std::string& c = call.command;
  json* args = std::get_if<json>(&call.payload);
  auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload);
  if (c != "report" && !c.starts_with("bench_"))
    out({{"ev", "invoke"}, {"cmd", c}, {"url", call.page_url}, {"bytes", bytes != nullptr},
         {"args", args ? *args : json()}});
  if (c == "echo") {
    call.resolve(args ? *args : json(*bytes));
  } else if (c == "fail") {
    call.reject("probe failure");
  } else if (c == "bytes") {
    if (bytes)
      call.resolve({{"kind", "bytes"}, {"data", *bytes}});
    else
      call.resolve({{"kind", "json"}, {"data", *args}});
  } else if (c == "report") {
    out({{"ev", "report"}, {"name", (*args)["name"]}, {"page", (*args)["page"]}, {"value", (*args)["value"]}});
    call.resolve(nullptr);
  } else if (c == "secret") {
    call.resolve("leaked");
  } else if (c == "bench_ping") {
    call.resolve(nullptr);
  } else if (c == "bench_mark") {
    std::string name = args && args->contains("mark") ? (*args)["mark"].dump() : "\"?\"";
    std::string value = args && args->contains("value") ? (*args)["value"].dump() : "0";
    std::fprintf(stdout, "mark %s %s %lld\n", name.substr(1, name.size() - 2).c_str(), value.c_str(),
                 static_cast<long long>(g_get_real_time()));
    std::fflush(stdout);
    call.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  webshell::context ctx;
  ctx.identifier = "com.drelk.shell-probe";
  ctx.product_name = "drelk-shell-probe";
  ctx.version = "0.0.1";
  webshell::window_config w;
  w.label = "main";
  w.title = "drelk probe";
  w.width = 1280;
  w.height = 840;
  w.title_bar = webshell::title_bar_style::overlay;
  w.hidden_title = true;
  w.drag_drop_enabled = false;

  bool bench = argc == 4 && std::string(argv[1]) == "--bench";
  if (bench) {
    bool ok1, ok2;
    std::string page = read_file(argv[2], ok1), script = read_file(argv[3], ok2);
    if (!ok1 || !ok2) {
      std::fprintf(stderr, "gtk_shell_probe: cannot read %s or %s\n", argv[2], argv[3]);
      return 2;
    }
    ctx.assets["/offline.html"] = html_asset(page);
    ctx.facility_scripts.push_back(script);
    w.url = "offline.html";
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: gtk_shell_probe [--bench PAGE SCRIPT]\n");
    return 2;
  } else {
    ctx.assets["/probe.html"] = html_asset(probe::start_page);
    w.url = "probe.html";
  }
  ctx.windows.push_back(w);
  // The product's window icon: transparent but for a faint bottom-left pixel.
  ctx.default_window_icon.width = ctx.default_window_icon.height = 32;
  ctx.default_window_icon.pixels.assign(32 * 32 * 4, 0);
  std::uint8_t* bottom_left = &ctx.default_window_icon.pixels[31 * 32 * 4];
  bottom_left[0] = bottom_left[1] = bottom_left[2] = 255;
  bottom_left[3] = 30;
  for (const char* cmd : {"echo", "fail", "bytes", "report", "secret", "no_such_command",
                          "bench_ping", "bench_mark", "plugin:event|listen",
                          "plugin:event|unlisten", "plugin:event|emit"})
    ctx.authority.allowed[cmd] = {local_main()};

  webshell::facility nav;
  nav.name = "probe";
  nav.on_navigation = [bench](webshell::window&, const webshell::navigation_target& t) {
    bool allowed = t.host.find("blocked") == std::string::npos;
    if (!bench) out({{"ev", "nav"}, {"url", t.href}, {"allowed", allowed}});
    return allowed;
  };

  auto built = webshell::builder::default_builder()
                   .add_facility(nav)
                   .on_invoke(handle_probe_command)
                   .on_window_event([bench](webshell::window&, webshell::window_event& e) {
                     if (!bench) out({{"ev", "window"}, {"kind", kind_name(e.type())}});
                     if (e.type() == webshell::window_event::kind::close_requested && prevent_close)
                       e.prevent_close();
                   })
                   .on_setup([](webshell::app_handle& app) {
                     app.listen("from-page", [](const json& p) {
                       out({{"ev", "native_event"}, {"event", "from-page"}, {"payload", p}});
                     });
                     return webshell::status::success();
                   })
                   .build(std::move(ctx));
  if (!built) {
    std::fprintf(stderr, "gtk_shell_probe: %s\n", built.error().c_str());
    return 1;
  }
  webshell::app app = std::move(built.value());
  webshell::app_handle handle = app.handle();

  // Commands from the test, read off the main thread and run on it. The benchmark stops the
  // probe with a signal instead.
  if (!bench) std::thread([handle] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!handle.post([handle, line] { run_command(handle, line); })) return;
    }
    (void)handle.post([handle] { handle.exit(0); });
  }).detach();

  int code = app.run([](webshell::app_handle&, webshell::run_event e) {
    if (e == webshell::run_event::ready) out({{"ev", "ready"}});
  });
  out({{"ev", "exit"}, {"code", code}});
  std::fflush(stdout);
  // The stdin reader may still be blocked; it holds nothing that needs tearing down.
  std::_Exit(code);
}
