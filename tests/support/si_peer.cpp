// A peer of the single-instance socket for tests that need one under another user id:
//   si_peer listen PATH REPORT   listens at PATH; appends "<bytes read>\n" to REPORT for each
//                                connection once its peer closes (runs until killed)
//   si_peer send PATH TEXT       connects, writes TEXT ("\0" in it stands for a NUL byte), then
//                                prints "closed" when the other end closes within 5 s, "open"
//                                when it does not, "refused" when the connection fails
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: si_peer listen PATH REPORT | si_peer send PATH TEXT\n");
  return 2;
}

bool address(const char* path, sockaddr_un& a) {
  if (std::strlen(path) >= sizeof a.sun_path) return false;
  a = {};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path);
  return true;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '0') {
      out.push_back('\0');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

int listen_at(const char* path, const char* report) {
  sockaddr_un a;
  if (!address(path, a)) return usage();
  unlink(path);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    std::perror("si_peer listen");
    return 1;
  }
  std::ofstream(report, std::ios::app) << "listening\n";
  for (;;) {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    std::size_t total = 0;
    char buf[4096];
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) total += static_cast<std::size_t>(n);
    close(c);
    std::ofstream(report, std::ios::app) << total << "\n";
  }
}

int send_to(const char* path, const std::string& text) {
  sockaddr_un a;
  if (!address(path, a)) return usage();
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::puts("refused");
    return 0;
  }
  (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  pollfd p{fd, POLLIN, 0};
  char b;
  bool closed = poll(&p, 1, 5000) > 0 && recv(fd, &b, 1, 0) <= 0;
  std::puts(closed ? "closed" : "open");
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string mode = argv[1];
  if (mode == "listen") return listen_at(argv[2], argv[3]);
  if (mode == "send") return send_to(argv[2], unescape(argv[3]));
  return usage();
}
