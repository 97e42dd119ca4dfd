// The health probe against real loopback HTTPS servers.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "src/shell/health_probe.h"
#include "tests/http/loopback_fixture.h"

namespace {

using http_test::loopback_test;
using test_support::redirect;
using test_support::reply;
using test_support::scripted_response;

using probe_test = loopback_test;

TEST_F(probe_test, status_200_with_any_body_is_reachable) {
  scripted_response truncated = reply(200, "short");
  // content_length is larger than the body, so the connection closes before the promised length
  // arrives.
  truncated.content_length = 100000;  // promises more than it sends, then closes
  scripted_response stalled = reply(200, "never sent");
  stalled.stall_after_head = true;  // head only, then silence
  // The cases are empty, partial JSON, 1 MiB, non-text bytes, truncated and stalled bodies; each
  // must still count as reachable, so the probe may not wait for or judge the body.
  const std::vector<scripted_response> answers = {
      reply(200, ""), reply(200, "{\"status\": \"ok\""), reply(200, std::string(1 << 20, 'x')),
      reply(200, std::string("\0\xff\xfe", 3)), truncated, stalled};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    server->script("/api/health", answers[i]);
    EXPECT_TRUE(drelk::shell_reachable(server->base_url())) << "case " << i;
  }
}

TEST_F(probe_test, any_other_status_is_unreachable) {
  // Unlike get_status, which accepts 204 and 304, the probe accepts only 200; every other 2xx, 3xx
  // without Location, 4xx and 5xx is unreachable.
  for (int status : {201, 202, 204, 299, 300, 304, 400, 401, 403, 404, 500, 503}) {
    server->script("/api/health", reply(status, "body"));
    EXPECT_FALSE(drelk::shell_reachable(server->base_url())) << status;
  }
}

TEST_F(probe_test, trailing_slashes_probe_the_same_url) {
  server->script("/api/health", reply(200));
  // Each suffix adds trailing slashes to the base, yet every request target must be exactly
  // /api/health, and the four suffixes give four requests.
  for (const char* suffix : {"", "/", "//", "///"}) {
    EXPECT_TRUE(drelk::shell_reachable(server->base_url() + suffix)) << suffix;
  }
  for (const auto& target : server->targets()) EXPECT_EQ(target, "/api/health");
  EXPECT_EQ(server->requests_served(), 4);
}

TEST_F(probe_test, each_probe_is_one_get) {
  // A failing status must not be retried, so it costs one request.
  server->script("/api/health", reply(404));
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
  EXPECT_EQ(server->requests_served(), 1);  // no retry
}

TEST_F(probe_test, one_redirect_to_200_is_reachable) {
  server->script("/final", reply(200));
  // Every redirect status is followed to a relative Location; the absolute Location case follows
  // below.
  for (int status : {301, 302, 303, 307, 308}) {
    server->script("/api/health", redirect(status, "/final"));
    EXPECT_TRUE(drelk::shell_reachable(server->base_url())) << status;
  }
  server->script("/api/health", redirect(302, server->base_url() + "/final"));
  EXPECT_TRUE(drelk::shell_reachable(server->base_url())) << "absolute Location";
}

TEST_F(probe_test, redirect_to_a_failing_status_is_unreachable) {
  server->script("/api/health", redirect(302, "/gone"));
  server->script("/gone", reply(404));
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
  // The final-status rule holds after a redirect too: a 204 at the end of it is unreachable, as
  // with no redirect.
  server->script("/gone", reply(204));
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
}

// /api/health -> /hop/1 -> ... -> /final, with `redirects` redirects in all.
void script_chain(test_support::tls_server& server, int redirects) {
  // For redirects = 3 this scripts /api/health -> /hop/1, /hop/1 -> /hop/2 and /hop/2 -> /final,
  // with statuses alternating 301, 302, 301.
  for (int i = 0; i < redirects; ++i) {
    const std::string from = i == 0 ? "/api/health" : "/hop/" + std::to_string(i);
    const std::string to = i == redirects - 1 ? "/final" : "/hop/" + std::to_string(i + 1);
    server.script(from, redirect(i % 2 == 0 ? 301 : 302, to));
  }
  server.script("/final", reply(200));
}

TEST_F(probe_test, ten_redirects_are_followed) {
  script_chain(*server, 10);
  EXPECT_TRUE(drelk::shell_reachable(server->base_url()));
  // Ten redirects plus /final make eleven requests, and /final is fetched once.
  EXPECT_EQ(server->requests_for("/final"), 1);
}

TEST_F(probe_test, an_eleventh_redirect_is_a_failure) {
  script_chain(*server, 11);
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
  EXPECT_EQ(server->requests_for("/final"), 0);
  // With 11 redirects the requests are /api/health and /hop/1 to /hop/10; the redirect from
  // /hop/10 is not followed, so /final is never asked for.
  EXPECT_EQ(server->requests_served(), 11);
}

// Silent after the request, and silent from the TCP accept on (no TLS handshake):
// both probes run at once, so the test takes one limit, not two.
TEST_F(probe_test, server_that_never_answers_gives_false_after_the_limit) {
  server->script("/api/health", test_support::never_answer());
  test_support::accept_loop mute;
  // Port 0 takes a free port; the handler blocks until the loop stops, so the TCP connection is
  // accepted but no TLS handshake ever starts.
  ASSERT_EQ(mute.start("127.0.0.1", 0, [&mute](int) { mute.wait_until_stopped(); }), "");
  const std::string mute_base = "https://127.0.0.1:" + std::to_string(mute.port());

  const auto start = std::chrono::steady_clock::now();
  // It starts as true, so the check fails if the other thread never assigns it.
  bool mute_reachable = true;
  // The mute probe runs on its own thread and overlaps the one below; the join must come before
  // mute_reachable is read.
  std::thread other([&] { mute_reachable = drelk::shell_reachable(mute_base); });
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
  other.join();
  EXPECT_FALSE(mute_reachable);
  // Only a guard against a hang; the limit itself is 4 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // The silent server took exactly one request, so the timed-out probe did not retry.
  EXPECT_EQ(server->requests_served(), 1);
}

TEST_F(probe_test, certificate_of_an_unknown_root_is_refused) {
  // other-server's certificate chains to other-root, which the roots test shows is absent from the
  // embedded set.
  auto other = http_test::start_server("other-server.pem", "other-server.key");
  other->script("/api/health", reply(200));
  EXPECT_FALSE(drelk::shell_reachable(other->base_url()));
  EXPECT_EQ(other->requests_served(), 0);  // refused in the handshake
}

TEST_F(probe_test, redirect_to_a_server_of_an_unknown_root_is_refused) {
  auto other = http_test::start_server("other-server.pem", "other-server.key");
  other->script("/final", reply(200));
  // The redirect target is checked against the same trust as the first server, so the redirect
  // alone makes the probe fail.
  server->script("/api/health", redirect(302, other->base_url() + "/final"));
  EXPECT_FALSE(drelk::shell_reachable(server->base_url()));
}

TEST_F(probe_test, host_name_must_match_the_certificate) {
  // 127.0.0.2 is loopback too, but not among the certificate's names.
  auto elsewhere = http_test::start_server("server.pem", "server.key", "127.0.0.2");
  elsewhere->script("/api/health", reply(200));
  EXPECT_FALSE(drelk::shell_reachable(elsewhere->base_url()));
  server->script("/api/health", reply(200));
  const std::string by_name = "https://localhost:" + std::to_string(server->port());
  EXPECT_TRUE(drelk::shell_reachable(by_name));
}

TEST_F(probe_test, machine_trust_settings_are_ignored) {
  // OpenSSL's default verify paths would trust the other root through these.
  env.set("SSL_CERT_FILE", test_support::test_cert("other-root.pem"));
  env.set("CURL_CA_BUNDLE", test_support::test_cert("other-root.pem"));
  auto other = http_test::start_server("other-server.pem", "other-server.key");
  other->script("/api/health", reply(200));
  // Still refused, so the probe's trust does not come from these variables.
  EXPECT_FALSE(drelk::shell_reachable(other->base_url()));
}

TEST_F(probe_test, unreachable_or_invalid_bases_give_false) {
  // The dead port has nothing listening, so the connection is refused; the last base is built with
  // length 19 to keep its NUL byte.
  const std::vector<std::string> bases = {
      "https://127.0.0.1:" + std::to_string(http_test::dead_port()),  // refused
      "http://127.0.0.1:" + std::to_string(server->port()),  // plain HTTP to a TLS port
      "", "/", "not a url", "https://", "ftp://127.0.0.1", "file:///etc",
      std::string("https://127.0.0.1\0x", 19)};
  for (const auto& base : bases) EXPECT_FALSE(drelk::shell_reachable(base)) << base;
}

TEST_F(probe_test, probes_on_several_threads_share_nothing) {
  server->script("/api/health", reply(200));
  std::vector<std::thread> threads;
  std::vector<int> reachable(8, 0);
  for (std::size_t t = 0; t < reachable.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own element of reachable, so the counts need no lock; 8
      // threads × 5 probes give 40 requests.
      for (int i = 0; i < 5; ++i) reachable[t] += drelk::shell_reachable(server->base_url()) ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n : reachable) EXPECT_EQ(n, 5);
  EXPECT_EQ(server->requests_served(), 40);
}

}  // namespace
