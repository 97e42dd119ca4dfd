/* Waits until a pixel of the root window of $DISPLAY has a colour:
 *   x_wait_pixel X Y RRGGBB TIMEOUT_MS
 * Polls every millisecond; prints the wall-clock time in microseconds at which the colour
 * was first seen. Exit status 1 on timeout, 2 on bad arguments or no display. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long long now_us(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (long long)tv.tv_sec * 1000000LL + tv.tv_usec;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: x_wait_pixel X Y RRGGBB TIMEOUT_MS\n");
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]);
  char* end = NULL;
  unsigned long want = strtoul(argv[3], &end, 16);
  long timeout_ms = atol(argv[4]);
  if (!end || *end || x < 0 || y < 0 || timeout_ms <= 0) {
    fprintf(stderr, "x_wait_pixel: bad arguments\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x_wait_pixel: cannot open display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  long long deadline = now_us() + timeout_ms * 1000LL;
  struct timespec pause = {0, 1000000};
  while (now_us() < deadline) {
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img) {
      unsigned long p = XGetPixel(img, 0, 0);
      long long t = now_us();
      XDestroyImage(img);
      if ((p & 0xffffff) == want) {
        printf("%lld\n", t);
        XCloseDisplay(d);
        return 0;
      }
    }
    nanosleep(&pause, NULL);
  }
  XCloseDisplay(d);
  return 1;
}
