#include "src/lib.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/facilities/autostart.h"
#include "platform/facilities/deep_link.h"
#include "platform/facilities/opener.h"
#include "platform/facilities/process.h"
#include "platform/facilities/single_instance.h"
#include "platform/facilities/updater/updater.h"
#include "platform/facilities/window_state.h"
#include "platform/shell/shell.h"
#include "src/build_settings.h"
#include "src/commands.h"
#include "src/context.h"
#include "src/dev_url_handler.h"
#include "src/macos_auth/macos_auth.h"
#include "src/return_links.h"
#include "src/setup.h"
#include "src/shell/health_probe.h"
#include "src/shell/navigation.h"

namespace drelk {

namespace {

startup_seams SEAMS;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "drelk: fatal error: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

struct context_job {
  std::optional<webshell::context> context;
  std::string error;
};

void* context_thread(void* arg) {
  auto* job = static_cast<context_job*>(arg);
  pthread_setname_np(pthread_self(), "create-context");
  auto built = SEAMS.build_context ? SEAMS.build_context() : inner();
  if (built) {
    job->context = std::move(built.value());
  } else {
    job->error = built.error();
    std::fprintf(stderr, "drelk: fatal error on thread 'create-context': %s\n",
                 job->error.c_str());
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and joins it.
webshell::context build_context() {
  context_job job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
  pthread_t thread{};
  if (err == 0) err = SEAMS.fail_thread_start;
  if (err == 0) err = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "drelk: the generated application context failed during creation\n");
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

bool is_dev_identifier(const std::string& identifier) {
  return identifier.size() >= 4 && identifier.compare(identifier.size() - 4, 4, ".dev") == 0;
}

void set_startup_seams_for_testing(startup_seams s) { SEAMS = std::move(s); }

void run() {
  // The first health probe (setup step 8) needs the root certificates: parse them meanwhile.
  prepare_health_probe();
  webshell::context ctx = build_context();
  {
    std::string identifier = ctx.identifier;
    // A development build points the system's return links at itself, in every launch.
    if (is_dev_identifier(identifier)) refresh_dev_url_handler();
    // A second launch hands its link to the running instance and ends here.
    macos_auth::relay_auth_url_to_primary(identifier);
  }

  auto builder = webshell::builder::default_builder();
#if DRELK_TEST_BUILD
  // Test builds only: the start-up benchmark's baseline runs without any facility.
  const bool with_facilities = std::getenv("DRELK_TEST_WITHOUT_FACILITIES") == nullptr;
#else
  constexpr bool with_facilities = true;
#endif
  if (with_facilities) {
    // The order is part of the contract: the opener comes first (the navigation policy opens
    // links through it), the single-instance listener last.
    builder.add_facility(opener::make_facility());
    builder.add_facility(updater::make_facility());
    builder.add_facility(process_control::make_facility());
    builder.add_facility(init_navigation_plugin());
    builder.add_facility(deep_link::make_facility());
    builder.add_facility(window_state::make_facility(window_state::options{}));
    builder.add_facility(autostart::make_facility(autostart::options{}));
    builder.add_facility(single_instance::make_facility(single_instance_callback));
  }
  builder.on_invoke(handle_command);
  builder.on_setup(setup_app);
  builder.on_window_event(on_window_event);

  auto app = builder.build(std::move(ctx));
  if (!app) fatal("error while building the application: " + app.error());
  int code = app.value().run(on_run_event);
  if (code != 0) {
    std::fflush(nullptr);
    std::exit(code);
  }
}

}  // namespace drelk
