/*
 * The "updater" facility: configuration reads https endpoints and a minisign key, and the commands
 * check, download, install and download_and_install run on a detached thread. A download takes the
 * first manifest an endpoint returns, streams the archive into an unlinked temporary file while a
 * verifier checks the bytes, and keeps the verified file in DOWNLOADED. Install verifies the bytes
 * again as it copies them over the executable and drops the download only on success. Settings,
 * limits, the install target and the download are shared statics read and written under MU.
 */
#include "platform/facilities/updater/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/facilities/updater/install.h"
#include "platform/facilities/updater/manifest.h"
#include "platform/facilities/updater/minisign.h"
#include "platform/http/http_client.h"
#include "platform/posix/fd_io.h"
#include "platform/url/url.h"

namespace updater {

namespace {

using webshell::json;
using webshell::result;
using webshell::status;

// The endpoints are already normalised https URLs and key is the decoded public key.
struct settings {
  std::vector<std::string> endpoints;
  public_key key;
};

// A verified archive in an unlinked temporary file, with the signature it was checked
// against (install checks the bytes again as it copies them).
struct download {
  // The descriptor is the only reference to an unlinked file, so closing it in the destructor
  // frees the storage.
  int fd = -1;
  signature sig;
  std::string version;
  ~download() {
    if (fd >= 0) close(fd);
  }
};

std::mutex MU;  // guards the statics and serialises the operations
std::optional<settings> SETTINGS;
limits LIMITS;
// Empty means the running executable is the install target.
std::string INSTALL_TARGET;
// Set only after a verified download; cleared by a successful install or by reconfiguration.
std::unique_ptr<download> DOWNLOADED;

// The manifest's time limit serves both as the total limit and as the stall limit.
result<std::string> fetch_manifest(const std::string& endpoint) {
  std::string body;
  http::fetch_options o;
  o.max_bytes = LIMITS.manifest_bytes;
  o.time_limit = LIMITS.manifest_time;
  o.stall_limit = LIMITS.manifest_time;
  auto r = http::get_body(endpoint, body, o);
  if (!r.ok()) return result<std::string>::failure("the update manifest could not be fetched: " + r.error);
  return result<std::string>::success(std::move(body));
}

// The newest release when it is newer than the running version; nullopt when not. The
// endpoints are tried in order; the first that gives a manifest decides.
result<std::optional<release>> find_update(const webshell::semver& current) {
  using R = result<std::optional<release>>;
  // A fetch failure moves on to the next endpoint and remembers its error, while a manifest that
  // fails to parse ends the search at once; when every endpoint fails, only the last error is
  // returned.
  if (!SETTINGS) return R::failure("the updater is not configured");
  std::string error = "the updater has no endpoints";
  for (const auto& endpoint : SETTINGS->endpoints) {
    auto text = fetch_manifest(endpoint);
    if (!text) {
      error = text.error();
      continue;
    }
    auto rel = parse_manifest(text.value(), platform_key());
    if (!rel) return R::failure(rel.error());
    // An equal version counts as no update: for example manifest 1.2.3 against running 1.2.3
    // compares to 0 and gives nullopt.
    if (webshell::compare_semver(rel.value().version, current) <= 0) return std::optional<release>();
    return std::optional<release>(std::move(rel.value()));
  }
  return R::failure(error);
}

json describe(const release& r, const webshell::semver& current) {
  return {{"version", webshell::to_string(r.version)},
          {"currentVersion", webshell::to_string(current)},
          {"notes", r.notes},
          {"date", r.date.empty() ? json(nullptr) : json(r.date)}};
}

result<int> anonymous_file() {
  const char* tmp = getenv("TMPDIR");
  // TMPDIR is used only when set and non-empty; otherwise /tmp.
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/drelk-update-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0)
    return result<int>::failure(std::string("cannot create a file for the download: ") +
                                 std::strerror(errno));
  unlink(path.c_str());  // only this process can reach it now
  return fd;
}

status do_download(const webshell::app_handle& app) {
  auto found = find_update(app.package().version);
  if (!found) return status::failure(found.error());
  if (!found.value()) return status::failure("no update is available");
  const release& rel = *found.value();
  // The signature is parsed before the archive is fetched, so a malformed signature costs no
  // transfer.
  auto sig = parse_signature(rel.signature);
  if (!sig) return status::failure("the update's signature is malformed: " + sig.error());

  auto fd = anonymous_file();
  if (!fd) return status::failure(fd.error());
  auto d = std::make_unique<download>();
  d->fd = fd.value();
  d->sig = sig.value();
  d->version = webshell::to_string(rel.version);

  // The verifier sees each chunk before it is written, so the check covers exactly the received
  // bytes.
  verifier check(SETTINGS->key, sig.value());
  bool write_failed = false;
  std::uint64_t reported = 0;
  http::fetch_options o;
  o.max_bytes = LIMITS.archive_bytes;
  o.time_limit = LIMITS.archive_time;
  o.stall_limit = LIMITS.archive_stall;
  bool started = false;
  o.on_progress = [&](std::uint64_t received, std::int64_t declared) {
    json length = declared >= 0 ? json(declared) : json(nullptr);
    // Started is emitted once, on the first progress callback, with the declared length or null.
    if (!started) {
      started = true;
      (void)app.emit(progress_event, {{"event", "Started"}, {"contentLength", length}});
    }
    // A progress event per 256 KiB keeps a large download from flooding the page.
    if (received - reported >= (256u << 10) ||
        (declared >= 0 && received == static_cast<std::uint64_t>(declared))) {
      // reported advances only when an event is sent; with chunks ending at 300000 and 500000
      // bytes, the first sends an event and the second, 200000 past it, stays silent unless it
      // equals the declared length.
      reported = received;
      (void)app.emit(progress_event,
                     {{"event", "Progress"}, {"downloaded", received}, {"contentLength", length}});
    }
  };
  auto r = http::fetch(rel.url, o, [&](const std::uint8_t* p, std::size_t n) {
    check.update(p, n);
    // Returning false stops the transfer; write_failed lets a storage failure be reported ahead of
    // the transfer's own error.
    if (!posix::write_all(d->fd, p, n)) {
      write_failed = true;
      return false;
    }
    return true;
  });
  if (write_failed)
    return status::failure(std::string("cannot store the download: ") + std::strerror(errno));
  if (!r.ok()) return status::failure("the update could not be downloaded: " + r.error);
  // On refusal d is destroyed here, closing and discarding the unverified file.
  if (auto st = check.finish(); !st) return status::failure("the update was refused: " + st.error());
  (void)app.emit(progress_event, {{"event", "Finished"}});
  // A new download replaces any earlier one.
  DOWNLOADED = std::move(d);
  return status::success();
}

status do_install() {
  if (!DOWNLOADED) return status::failure("no verified update has been downloaded");
  std::string target = INSTALL_TARGET;
  // INSTALL_TARGET is empty outside tests, so the running executable is replaced.
  if (target.empty()) {
    auto own = own_executable();
    if (!own) return status::failure(own.error());
    target = own.value();
  }
  // The stored file is checked again as install copies it, so the renamed file is verified by the
  // copy itself.
  verifier again(SETTINGS->key, DOWNLOADED->sig);
  auto st = install_from_fd(
      DOWNLOADED->fd, target, [&](const std::uint8_t* p, std::size_t n) { again.update(p, n); },
      [&] {
        auto v = again.finish();
        return v ? v : status::failure("the update was refused: " + v.error());
      });
  // A failed install keeps the download, so install can be tried again without downloading.
  if (st) DOWNLOADED.reset();
  return st;
}

// Runs the operation off the main thread and answers the page from the main thread.
void in_background(webshell::invoke_call& call, std::function<result<json>(const webshell::app_handle&)> op) {
  webshell::app_handle app = call.caller.app();
  // The call and app handle are copied into the thread, which is detached and outlives this
  // function.
  std::thread([app, call, op = std::move(op)]() mutable {
    result<json> r = [&] {
      // MU is held for the whole operation, so commands run one at a time and a long download
      // delays a check.
      std::lock_guard lock(MU);
      return op(app);
    }();
    (void)app.post([call, r = std::move(r)]() mutable {
      if (r) call.resolve(std::move(r.value()));
      else call.reject(r.error());
    });
  }).detach();
}

}  // namespace

// Any endpoint that is not https fails the whole configuration before the lock, leaving earlier
// settings in place.
status read_settings(const webshell::context& ctx) {
  auto s = webshell::read_updater_settings(ctx);
  if (!s) return s.take_error();
  settings out;
  // The manifest decides what gets installed: it is fetched over https only.
  for (const auto& e : s.value().endpoints) {
    auto url = whatwg::parse(e);
    if (!url.value || url.value->scheme != "https")
      return status::failure("the updater's endpoint \"" + e + "\" is not an https URL");
    out.endpoints.push_back(whatwg::href(*url.value));
  }
  auto key = webshell::decode_update_pubkey(s.value().pubkey);
  if (!key) return key.take_error();
  out.key = key.value();
  std::lock_guard lock(MU);
  SETTINGS = std::move(out);
  // A download verified under earlier settings is dropped when new ones arrive.
  DOWNLOADED.reset();
  return status::success();
}

void set_limits_for_testing(const limits& l) {
  std::lock_guard lock(MU);
  LIMITS = l;
}

void set_install_target_for_testing(std::string path) {
  std::lock_guard lock(MU);
  INSTALL_TARGET = std::move(path);
}

webshell::facility make_facility() {
  webshell::facility f;
  f.name = "updater";
  f.configure = read_settings;
  // True means the command was taken; unknown commands return false.
  f.on_command = [](const std::string& command, webshell::invoke_call& call) {
    if (command == "check") {
      in_background(call, [](const webshell::app_handle& app) -> result<json> {
        const auto& current = app.package().version;
        auto found = find_update(current);
        if (!found) return result<json>::failure(found.error());
        if (!found.value()) return result<json>::success(nullptr);
        return result<json>::success(describe(*found.value(), current));
      });
      return true;
    }
    if (command == "download" || command == "install" || command == "download_and_install") {
      in_background(call, [command](const webshell::app_handle& app) -> result<json> {
        // download_and_install runs both steps in one background operation; install alone relies
        // on an earlier download.
        if (command != "install") {
          if (auto st = do_download(app); !st) return result<json>::failure(st.error());
        }
        if (command != "download") {
          if (auto st = do_install(); !st) return result<json>::failure(st.error());
        }
        return result<json>::success(nullptr);
      });
      return true;
    }
    return false;
  };
  return f;
}

}  // namespace updater
