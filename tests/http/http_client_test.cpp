// The HTTP client's own contract, below the probe.
#include <string>
#include <vector>

#include "platform/http/http_client.h"
#include "tests/http/loopback_fixture.h"

namespace {

using test_support::redirect;
using test_support::reply;

using http_client_test = http_test::loopback_test;

TEST_F(http_client_test, gives_the_final_status) {
  // Each pass re-scripts /s, so the request sees that pass's status; every 2xx here, and 304, must
  // come back as success with the status unchanged.
  for (int status : {200, 204, 299, 304}) {
    server->script("/s", reply(status));
    const http::status_result r = http::get_status(server->base_url() + "/s");
    EXPECT_TRUE(r.ok()) << status << ": " << r.error;
    EXPECT_EQ(r.status, status);
  }
  // The 301 is followed to /s, so the status reported is the one /s was last scripted with in the
  // loop, 304, and not the 301 itself.
  server->script("/moved", redirect(301, "/s"));
  EXPECT_EQ(http::get_status(server->base_url() + "/moved").status, 304);
}

TEST_F(http_client_test, redirect_without_location_is_final) {
  // With no Location header there is nothing to follow, so the 302 is taken as the final status
  // and still counts as success.
  server->script("/r", reply(302));
  const http::status_result r = http::get_status(server->base_url() + "/r");
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.status, 302);
}

TEST_F(http_client_test, status_400_and_above_is_an_error) {
  for (int status : {400, 404, 500, 503}) {
    server->script("/e", reply(status));
    const http::status_result r = http::get_status(server->base_url() + "/e");
    EXPECT_FALSE(r.ok()) << status;
    // The error text must name the numeric status, so a 404 reply gives text containing "404".
    EXPECT_NE(r.error.find(std::to_string(status)), std::string::npos) << r.error;
  }
}

TEST_F(http_client_test, sends_a_get) {
  // The fallback answers any path, so only the request line is checked: the query string must
  // reach the server unchanged, in exactly one request.
  server->set_fallback([](const std::string&) { return reply(200); });
  EXPECT_TRUE(http::get_status(server->base_url() + "/x?q=1").ok());
  ASSERT_EQ(server->request_lines().size(), 1u);
  EXPECT_EQ(server->request_lines()[0], "GET /x?q=1 HTTP/1.1");
}

TEST_F(http_client_test, time_limit_is_an_option) {
  server->script("/slow", test_support::never_answer());
  const http::status_result r =
      http::get_status(server->base_url() + "/slow", http::options{std::chrono::milliseconds(300)});
  EXPECT_FALSE(r.ok());
  // The 300 ms limit comes from options; "imeout" matches the error text whether it begins
  // "Timeout" or "timeout".
  EXPECT_NE(r.error.find("imeout"), std::string::npos) << r.error;
}

TEST_F(http_client_test, bad_urls_are_errors_with_text) {
  const std::vector<std::string> urls = {"", "::", "https://", "file:///etc/passwd",
                                         "gopher://127.0.0.1/", std::string("https://a\0b", 11)};
  for (const auto& url : urls) {
    const http::status_result r = http::get_status(url);
    EXPECT_FALSE(r.ok()) << url;
    EXPECT_FALSE(r.error.empty()) << url;
  }
}

}  // namespace
