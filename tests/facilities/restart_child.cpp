// A program that restarts itself once through the process-control facility and records
// each start in a log: its arguments, whether a descriptor of the last start leaked into
// it, and the facilities' exit steps.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/facilities/process.h"
#include "platform/shell/headless/headless.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string log = argv[1];
  int starts = 0;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) starts += line.starts_with("start") ? 1 : 0;
  }
  std::ofstream out(log, std::ios::app);
  out << "start " << starts + 1;
  for (int i = 2; i < argc; ++i) out << " [" << argv[i] << "]";
  out << "\n";
  // Descriptor 9 was opened by the first start without close-on-exec.
  if (starts > 0) out << (fcntl(9, F_GETFD) < 0 ? "fd closed\n" : "fd leaked\n");
  out.flush();
  if (starts > 0) return 0;
  int fd = open("/dev/null", O_RDONLY);
  dup2(fd, 9);

  webshell::context ctx;
  ctx.identifier = "com.drelk.restart-test";
  webshell::window_config w;
  w.label = "main";
  w.url = "index.html";
  ctx.windows.push_back(w);
  webshell::authority_entry local;
  local.local = true;
  local.windows = {"main"};
  ctx.authority.allowed["plugin:process|restart"].push_back(local);
  auto be = std::make_shared<webshell::headless::backend>();
  be->script = [](webshell::headless::harness& h) {
    auto a = h.invoke("main", "plugin:process|restart");
    if (!a.ok) std::exit(3);
  };
  webshell::facility marker;
  marker.name = "marker";
  marker.on_exit = [&out](webshell::app_handle&) { out << "exit step\n" << std::flush; };
  webshell::builder b(be);
  b.add_facility(process_control::make_facility());
  b.add_facility(std::move(marker));
  auto app = b.build(std::move(ctx));
  if (!app) return 5;
  return app.value().run(nullptr);
}
