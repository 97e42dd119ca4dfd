#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/proxy_env.h"
#include "platform/http/roots_store.h"

namespace http {
namespace {

constexpr long max_redirects = 10;

// curl_global_init is not safe to race; the probe may run on two threads.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    // The roots are handed over as an OpenSSL store: any other TLS backend must fail closed.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const bool openssl = info != nullptr && info->ssl_version != nullptr &&
                         std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
    ready = openssl && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ready;
}

struct easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using easy_handle = std::unique_ptr<CURL, easy_deleter>;

// Watches the response heads curl hands us. Interim (1xx) heads and the heads
// of redirects curl is about to follow are passed over; at the end of the
// final head the transfer is stopped, so the body is never read and the time
// limit never waits on it.
struct head_watch {
  CURL* handle = nullptr;
  bool saw_location = false;
  bool final_head_done = false;
  long status = 0;
};

bool is_location_header(const char* line, std::size_t size) {
  static constexpr char name[] = "location:";
  constexpr std::size_t name_size = sizeof name - 1;
  if (size <= name_size) return false;
  for (std::size_t i = 0; i < name_size; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  // curl follows a Location only when its value is not empty.
  for (std::size_t i = name_size; i < size; ++i) {
    if (!std::isspace(static_cast<unsigned char>(line[i]))) return true;
  }
  return false;
}

std::size_t on_header(char* line, std::size_t size, std::size_t count, void* user) {
  auto* watch = static_cast<head_watch*>(user);
  const std::size_t n = size * count;
  if (std::strncmp(line, "HTTP/", 5) == 0) {  // status line: a new head begins
    watch->saw_location = false;
    return n;
  }
  if (is_location_header(line, n)) {
    watch->saw_location = true;
    return n;
  }
  const bool blank = (n == 2 && line[0] == '\r' && line[1] == '\n') || (n == 1 && line[0] == '\n');
  if (!blank) return n;

  long code = 0;
  curl_easy_getinfo(watch->handle, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return n;                     // interim head
  if (code >= 300 && code < 400 && watch->saw_location) return n;  // curl follows it
  watch->status = code;
  watch->final_head_done = true;
  return 0;  // stop here: curl reports CURLE_WRITE_ERROR, which we read as done
}

std::size_t on_body(char*, std::size_t, std::size_t, void*) { return 0; }

// Replaces whatever trust store curl gave the new TLS context (server or proxy)
// with the built-in roots, so nothing else is ever trusted.
CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* roots) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(roots));
  return CURLE_OK;
}

// Applies every setting; false if curl refused one (a curl build without a
// feature we rely on must fail closed, never run with weaker settings).
bool configure_transfer(CURL* h, const std::string& url, std::chrono::milliseconds time_limit,
                        const char* protocols, X509_STORE* roots, char* error_buffer) {
  const proxy_settings proxy = proxy_from_environment();
  // Never 0: to curl that means no limit at all.
  const long limit_ms = static_cast<long>(
      std::clamp<std::chrono::milliseconds::rep>(time_limit.count(), 1, 24L * 3600 * 1000));

  bool ok = true;
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
  set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects));
  set(curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L));
  set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms));
  // Timeouts without signals: the probe runs on more than one thread.
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_USERAGENT, "drelk-desktop"));

  // An empty proxy / no-proxy tells curl not to consult the environment itself.
  set(curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str()));
  set(curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str()));
  set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));

  // Only the built-in roots, for the server and for an https:// proxy. curl is told of
  // no CA file or directory, so it reads none of the machine's; the parsed roots are
  // installed into each new TLS context (see roots_store.h for why not CAINFO_BLOB).
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(h, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, nullptr));
  set(curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, nullptr));
  set(curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx));
  set(curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, roots));
  return ok;
}

bool configure(CURL* h, const std::string& url, const options& opts, head_watch& watch,
               X509_STORE* roots, char* error_buffer) {
  bool ok = configure_transfer(h, url, opts.time_limit, "http,https", roots, error_buffer);
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &watch));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body));
  return ok;
}

status_result failure(std::string text) { return status_result{0, std::move(text)}; }

}  // namespace

status_result get_status(std::string_view url, const options& opts) {
  if (url.empty()) return failure("empty URL");
  if (url.find('\0') != std::string_view::npos) return failure("URL contains a NUL byte");
  if (!curl_ready()) return failure("libcurl could not be initialised");
  X509_STORE* roots = embedded_roots_store();
  if (roots == nullptr) return failure("built-in root certificates could not be loaded");

  easy_handle handle{curl_easy_init()};
  if (!handle) return failure("libcurl could not create a handle");

  const std::string url_text{url};
  head_watch watch;
  watch.handle = handle.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (!configure(handle.get(), url_text, opts, watch, roots, error_buffer)) {
    return failure("libcurl refused a required setting");
  }

  const CURLcode rc = curl_easy_perform(handle.get());
  if (watch.final_head_done && (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)) {
    if (watch.status >= 400) return failure("HTTP status " + std::to_string(watch.status));
    return status_result{static_cast<int>(watch.status), {}};
  }
  if (rc == CURLE_OK) {
    // Only a response without a head could end here; treat it as broken.
    return failure("response ended without a head");
  }
  std::string text = curl_easy_strerror(rc);
  if (error_buffer[0] != '\0') text += std::string(": ") + error_buffer;
  return failure(std::move(text));
}

namespace {

struct body_watch {
  CURL* handle = nullptr;
  const fetch_options* opts = nullptr;
  const std::function<bool(const std::uint8_t*, std::size_t)>* sink = nullptr;
  fetch_result* result = nullptr;
  bool too_large = false;
  bool sink_refused = false;
};

std::size_t on_fetch_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* w = static_cast<body_watch*>(user);
  const std::size_t n = size * count;
  if (w->result->received == 0) {
    curl_off_t declared = -1;
    curl_easy_getinfo(w->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    w->result->declared_size = declared;
    // An answer that says up front it is too large is refused before any byte is kept.
    if (declared > 0 && static_cast<std::uint64_t>(declared) > w->opts->max_bytes) {
      w->too_large = true;
      return 0;
    }
  }
  if (w->result->received + n > w->opts->max_bytes) {
    w->too_large = true;
    return 0;
  }
  w->result->received += n;
  if (*w->sink && !(*w->sink)(reinterpret_cast<const std::uint8_t*>(data), n)) {
    w->sink_refused = true;
    return 0;
  }
  if (w->opts->on_progress) w->opts->on_progress(w->result->received, w->result->declared_size);
  return n;
}

}  // namespace

fetch_result fetch(std::string_view url, const fetch_options& opts,
                   const std::function<bool(const std::uint8_t*, std::size_t)>& sink) {
  fetch_result r;
  auto fail = [&r](std::string text) {
    r.error = std::move(text);
    return r;
  };
  if (url.empty()) return fail("empty URL");
  if (url.find('\0') != std::string_view::npos) return fail("URL contains a NUL byte");
  if (!curl_ready()) return fail("libcurl could not be initialised");
  X509_STORE* roots = embedded_roots_store();
  if (roots == nullptr) return fail("built-in root certificates could not be loaded");
  easy_handle handle{curl_easy_init()};
  if (!handle) return fail("libcurl could not create a handle");

  const std::string url_text{url};
  char error_buffer[CURL_ERROR_SIZE] = {};
  body_watch watch{handle.get(), &opts, &sink, &r};
  // Fetches carry what the program acts on: https only, redirects included.
  bool ok = configure_transfer(handle.get(), url_text, opts.time_limit, "https", roots,
                               error_buffer);
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_fetch_body));
  set(curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &watch));
  if (opts.stall_limit.count() > 0) {
    // A server that stops sending mid-answer ends the fetch, whatever the overall limit.
    set(curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max<std::chrono::seconds::rep>(
                             1, std::chrono::duration_cast<std::chrono::seconds>(opts.stall_limit)
                                    .count()))));
  }
  if (!ok) return fail("libcurl refused a required setting");

  const CURLcode rc = curl_easy_perform(handle.get());
  long code = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code);
  r.status = static_cast<int>(code);
  if (watch.too_large)
    return fail("the answer is larger than " + std::to_string(opts.max_bytes) + " bytes");
  if (watch.sink_refused) return fail("the answer could not be stored");
  if (rc == CURLE_HTTP_RETURNED_ERROR) return fail("HTTP status " + std::to_string(code));
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (error_buffer[0] != '\0') text += std::string(": ") + error_buffer;
    return fail(std::move(text));
  }
  if (code < 200 || code >= 300) return fail("HTTP status " + std::to_string(code));
  return r;
}

fetch_result get_body(std::string_view url, std::string& body, const fetch_options& opts) {
  body.clear();
  return fetch(url, opts, [&body](const std::uint8_t* p, std::size_t n) {
    body.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
}

}  // namespace http
