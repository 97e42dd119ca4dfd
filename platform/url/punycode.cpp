#include "platform/url/punycode.h"

#include <cstdint>
#include <limits>

namespace whatwg::detail {

namespace {

constexpr std::uint32_t base = 36, t_min = 1, t_max = 26, skew = 38, damp = 700;
constexpr std::uint32_t initial_bias = 72, initial_n = 128;
constexpr std::uint32_t max_int = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - t_min) * t_max) / 2) {
        delta /= base - t_min;
        k += base;
    }
    return k + (base - t_min + 1) * delta / (delta + skew);
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0' + 26;
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
    std::uint32_t n = initial_n, delta = 0, bias = initial_bias;
    std::uint32_t basic = 0;
    for (char32_t c : label) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    std::uint32_t handled = basic;
    if (basic > 0) out.push_back('-');
    const auto total = static_cast<std::uint32_t>(label.size());
    while (handled < total) {
        std::uint32_t m = max_int;
        for (char32_t c : label)
            if (c >= n && c < m) m = c;
        if (m - n > (max_int - delta) / (handled + 1)) return false;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0) return false;
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = base;; k += base) {
                    std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
                    if (q < t) break;
                    out.push_back(digit_char(t + (q - t) % (base - t)));
                    q = (q - t) / (base - t);
                }
                out.push_back(digit_char(q));
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return true;
}

bool punycode_decode(std::string_view ascii, std::u32string& out) {
    out.clear();
    std::size_t last_dash = ascii.rfind('-');
    std::size_t b = last_dash == std::string_view::npos ? 0 : last_dash;
    for (std::size_t j = 0; j < b; ++j) {
        auto c = static_cast<unsigned char>(ascii[j]);
        if (c >= 0x80) return false;
        out.push_back(c);
    }
    std::uint32_t n = initial_n, i = 0, bias = initial_bias;
    for (std::size_t in = b > 0 ? b + 1 : 0; in < ascii.size();) {
        std::uint32_t old_i = i, w = 1;
        for (std::uint32_t k = base;; k += base) {
            if (in >= ascii.size()) return false;
            int digit = digit_value(ascii[in++]);
            if (digit < 0) return false;
            auto d = static_cast<std::uint32_t>(digit);
            if (d > (max_int - i) / w) return false;
            i += d * w;
            std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
            if (d < t) break;
            if (w > max_int / (base - t)) return false;
            w *= base - t;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > max_int - n) return false;
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return true;
}

}  // namespace whatwg::detail
