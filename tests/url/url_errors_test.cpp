// The failure texts callers show (the external-link command answers them to the page), the
// link edge cases that go through the parser, and input that never reaches the JSON suite:
// ill-formed UTF-8 and the 4 GB limit.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <ostream>
#include <string>

#include "platform/url/url.h"

namespace {

// A link that must fail, an optional base to resolve it against, and the exact error text callers
// show.
struct failure_case {
  const char* input;
  const char* base;  // nullptr: no base
  std::string_view error;
};

// Lets gtest name each parameter by its input and base in failure output, rather than dumping raw
// bytes.
void PrintTo(const failure_case& c, std::ostream* os) {
  *os << '"' << c.input << '"' << (c.base ? std::string(" base ") + c.base : "");
}

class url_failure : public testing::TestWithParam<failure_case> {};

// Parsing must fail, and the reported error must be the exact constant, because callers pass it on
// to the page.
TEST_P(url_failure, gives_its_text) {
  const failure_case& c = GetParam();
  whatwg::parse_result r =
      c.base ? whatwg::parse(c.input, std::string_view(c.base)) : whatwg::parse(c.input);
  // On an unexpected success, the href produced is printed to show what the input was taken as.
  ASSERT_FALSE(r.ok()) << "parsed as " << whatwg::href(*r.value);
  EXPECT_EQ(r.error, c.error);
}

// Cases are grouped by error: empty hosts, domains that fail IDNA including percent-decoded bytes,
// ports over 65535 or not digits, bad IPv4 and IPv6, forbidden domain or opaque-host characters,
// missing base, and unusable bases.
INSTANTIATE_TEST_SUITE_P(
    texts, url_failure,
    testing::Values(
        failure_case{"https://", nullptr, whatwg::empty_host},
        failure_case{"https://?q", nullptr, whatwg::empty_host},
        failure_case{"wss://#f", nullptr, whatwg::empty_host},
        failure_case{"http://user@/x", nullptr, whatwg::empty_host},
        failure_case{"https://:443/", nullptr, whatwg::empty_host},
        failure_case{"https://\xC2\xAD/", nullptr, whatwg::bad_idna},        // soft hyphen only
        failure_case{"https://xn--a.\xC3\x9F/", nullptr, whatwg::bad_idna},  // bad Punycode label
        failure_case{"https://\xFF.com/", nullptr, whatwg::bad_idna},        // ill-formed UTF-8
        // Ill-formed UTF-8 from percent-decoding: a lone byte, a surrogate, a cut sequence.
        failure_case{"https://%FF.com/", nullptr, whatwg::bad_idna},
        failure_case{"https://a.%ED%A0%80/", nullptr, whatwg::bad_idna},
        failure_case{"https://%C3%BC%C3/", nullptr, whatwg::bad_idna},
        failure_case{"https://example.com:65536/", nullptr, whatwg::bad_port},
        failure_case{"https://example.com:99999999999999999999/", nullptr, whatwg::bad_port},
        failure_case{"https://example.com:8o/", nullptr, whatwg::bad_port},
        failure_case{"http://1.2.3.256/", nullptr, whatwg::bad_ipv4},
        failure_case{"http://0x100000000/", nullptr, whatwg::bad_ipv4},
        failure_case{"http://1.2.3.4.5/", nullptr, whatwg::bad_ipv4},
        failure_case{"http://[::1/", nullptr, whatwg::bad_ipv6},
        failure_case{"http://[1:2:3]/", nullptr, whatwg::bad_ipv6},
        failure_case{"http://[::1.2.3.256]/", nullptr, whatwg::bad_ipv6},
        failure_case{"https://exa mple.com/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://a%25b/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://a%00b/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://\xC3\xBC.a<b/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://%C3%BC.a%3Cb/", nullptr, whatwg::bad_domain_character},
        // Forbidden code points that mapping or Punycode put into a label not ASCII.
        failure_case{"https://a\xEF\xBC\x9A\xC3\xBC/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://\xEF\xBC\x9A" "b.\xC3\xBC/", nullptr, whatwg::bad_domain_character},
        failure_case{"https://xn--<-eha.\xC3\xBC/", nullptr, whatwg::bad_domain_character},
        // A domain that fails domain to ASCII is refused for that, whatever else it holds.
        failure_case{"https://a<b.\xE2\x80\x8D\xC3\xBC/", nullptr, whatwg::bad_idna},
        failure_case{"sc://a<b/", nullptr, whatwg::bad_host_character},
        failure_case{"example.com", nullptr, whatwg::no_base},
        failure_case{"/just/a/path", nullptr, whatwg::no_base},
        failure_case{"\xE2\x80\x8Bhttps://example.com/", nullptr, whatwg::no_base},  // U+200B
        failure_case{"\xEF\xBB\xBFhttps://example.com/", nullptr, whatwg::no_base},  // U+FEFF
        failure_case{"x", "mailto:a@b", whatwg::opaque_base},
        failure_case{"x", "example.com", whatwg::bad_base}));

struct success_case {
  const char* input;
  const char* base;
  const char* href;
  const char* scheme;
};

void PrintTo(const success_case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class url_success : public testing::TestWithParam<success_case> {};

// Each link must parse, serialise to the exact href and report its lowercased scheme.
TEST_P(url_success, gives_its_href) {
  const success_case& c = GetParam();
  whatwg::parse_result r =
      c.base ? whatwg::parse(c.input, std::string_view(c.base)) : whatwg::parse(c.input);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(whatwg::href(*r.value), c.href);
  EXPECT_EQ(r.value->scheme, c.scheme);
}

// Scheme and host are lowercased but path case is kept, outer whitespace and inner tabs are
// removed, default ports dropped and IPv6 compressed. In "0x7f.1" the last part fills the
// remaining three bytes, giving 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    links, url_success,
    testing::Values(
        success_case{"https:example.com", nullptr, "https://example.com/", "https"},
        success_case{"HTTPS://EXAMPLE.COM/PATH", nullptr, "https://example.com/PATH", "https"},
        success_case{"HTTPS://EXAMPLE.COM/PATH?Q#F", nullptr, "https://example.com/PATH?Q#F",
                     "https"},
        // Extra slashes before a special URL's host are skipped.
        success_case{"https:///path", nullptr, "https://path/", "https"},
        success_case{" \t\nhttps://example.com/a b\r\n ", nullptr, "https://example.com/a%20b",
                     "https"},
        success_case{"https://exa\tmple.com/", nullptr, "https://example.com/", "https"},
        success_case{"ftp://example.com/f", nullptr, "ftp://example.com/f", "ftp"},
        success_case{"file:///etc/hosts", nullptr, "file:///etc/hosts", "file"},
        success_case{"about:blank", nullptr, "about:blank", "about"},
        success_case{"httpx://example.com/", nullptr, "httpx://example.com/", "httpx"},
        success_case{"HTTP://[0:0::1]:80/", nullptr, "http://[::1]/", "http"},
        success_case{"http://0x7f.1/", nullptr, "http://127.0.0.1/", "http"},
        success_case{"https://B\xC3\xBC"
                     "cher.de/",
                     nullptr, "https://xn--bcher-kva.de/", "https"},
        // '<' and U+0338 compose to U+226E, which a domain may hold.
        success_case{"https://a<\xCC\xB8.\xC3\xBC/", nullptr, "https://xn--a-ngo.xn--tda/",
                     "https"},
        success_case{"../c?d", "https://a.b/x/y/z", "https://a.b/x/c?d", "https"},
        // Ill-formed UTF-8 becomes U+FFFD before percent-encoding.
        success_case{"https://a/\xFF\xC3", nullptr, "https://a/%EF%BF%BD%EF%BF%BD", "https"},
        success_case{"https://a/\xF0\x9F\x92", nullptr, "https://a/%EF%BF%BD", "https"},
        success_case{"https://a/\xED\xA0\x80", nullptr, "https://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD",
                     "https"}));

// What callers branch on (the navigation policy treats addresses and names apart).
struct kind_case {
  // The text to parse, which must succeed.
  const char* input;
  // The kind of host the parser reports, which decides how callers treat it.
  whatwg::host_kind kind;
  // The serialised host: lowercased, normalised or kept opaque as the kind requires.
  const char* host;
};

void PrintTo(const kind_case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class url_host_kind : public testing::TestWithParam<kind_case> {};

TEST_P(url_host_kind, is_reported_with_the_host) {
  const kind_case& c = GetParam();
  whatwg::parse_result r = whatwg::parse(c.input);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->host_type, c.kind);
  EXPECT_EQ(r.value->host, c.host);
}

INSTANTIATE_TEST_SUITE_P(
    kinds, url_host_kind,
    testing::Values(kind_case{"https:example.com", whatwg::host_kind::domain, "example.com"},
                    kind_case{"http://127.1/", whatwg::host_kind::ipv4, "127.0.0.1"},
                    kind_case{"http://[::FFFF:7f00:1]:8080/", whatwg::host_kind::ipv6,
                              "[::ffff:7f00:1]"},
                    kind_case{"sc://Ex%41mple/", whatwg::host_kind::opaque, "Ex%41mple"},
                    kind_case{"sc:///x", whatwg::host_kind::empty, ""},
                    kind_case{"file://localhost/etc", whatwg::host_kind::empty, ""},
                    kind_case{"mailto:a@b", whatwg::host_kind::none, ""},
                    kind_case{"sc:/x", whatwg::host_kind::none, ""}));

// The length check comes before anything reads the text, so a view over a 4 GB mapping of
// zero pages costs no memory.
TEST(url_limits, input_of_4_gb_is_refused_without_reading_it) {
  // 2^32 + 16 bytes, just past the 4 GB limit.
  const std::size_t size = (std::size_t{1} << 32) + 16;
  // An anonymous, read-only, unreserved mapping: its pages are zero and cost no memory unless
  // read.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  whatwg::parse_result r = whatwg::parse(std::string_view(static_cast<const char*>(map), size));
  // Unmapped before the assertions, so a failing ASSERT cannot leave the 4 GB mapping behind.
  munmap(map, size);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, whatwg::too_long);
}

}  // namespace
