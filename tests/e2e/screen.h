// What the end-to-end tests see of the X display: screenshots (the root window's pixels,
// read from the X server), pixel colours, and the program's window as the X server knows
// it (xdotool, xwininfo).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <bit>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// Runs a shell command and gives its standard output; *status is its exit status (-1 when
// it did not exit).
inline std::string capture(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

struct rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  static constexpr rgb of(unsigned hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex)};
  }
  bool operator==(const rgb&) const = default;
};

inline std::string to_string(rgb c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

struct image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  rgb at(int x, int y) const {
    const std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels of column x from y0 to y1 (exclusive) with the colour.
  int count_in_column(int x, int y0, int y1, rgb c) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += at(x, y) == c ? 1 : 0;
    return n;
  }
  // The longest run of the colour in column x: {first y, length}.
  std::pair<int, int> longest_run_in_column(int x, rgb c) const {
    std::pair<int, int> best{-1, 0};
    for (int y = 0, start = -1; y <= height; ++y) {
      bool in = y < height && at(x, y) == c;
      if (in && start < 0) start = y;
      if (!in && start >= 0) {
        if (y - start > best.second) best = {start, y - start};
        start = -1;
      }
    }
    return best;
  }
};

// The whole display as the X server shows it; nothing when it cannot be read. A grab
// takes milliseconds, so a test can look many times while the program holds its loop.
inline std::optional<image> screenshot() {
  static Display* display = [] {
    // An X error (the display resized under a grab) must fail the grab, not end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return XOpenDisplay(nullptr);
  }();
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, root, &attrs)) return std::nullopt;
  XImage* grab = XGetImage(display, root, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
  if (!grab) return std::nullopt;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t(0);
    unsigned long v = (pixel & mask) >> std::countr_zero(mask);
    unsigned long max = mask >> std::countr_zero(mask);
    return std::uint8_t(v * 255 / max);
  };
  image img;
  img.width = attrs.width;
  img.height = attrs.height;
  img.rgba.resize(std::size_t(img.width) * std::size_t(img.height) * 4);
  std::uint8_t* out = img.rgba.data();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x, out += 4) {
      unsigned long p = XGetPixel(grab, x, y);
      out[0] = channel(p, grab->red_mask);
      out[1] = channel(p, grab->green_mask);
      out[2] = channel(p, grab->blue_mask);
      out[3] = 255;
    }
  XDestroyImage(grab);
  return img;
}

// The program's toplevel: the 1280-wide window named "drelk" (GDK also names its 10 x 10
// client leader window after the program). 0 when there is none.
inline unsigned long find_main_window() {
  std::istringstream ids(capture("xdotool search --name '^drelk$' 2>/dev/null"));
  for (unsigned long id; ids >> id;) {
    std::string info = capture("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
    if (info.find("Width: 1280\n") != std::string::npos) return id;
  }
  return 0;
}

// "IsViewable", "IsUnMapped" or "IsUnviewable"; empty when the window is unknown.
inline std::string map_state(unsigned long id) {
  std::string info = capture("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
  auto at = info.find("Map State: ");
  if (at == std::string::npos) return {};
  at += 11;
  return info.substr(at, info.find('\n', at) - at);
}

}  // namespace e2e
