/* Pings a program's windows the way a window manager does (_NET_WM_PING) and reports how
 * long the slowest answer took, a measure of how long its event loop stalls:
 *   x_ping_watch PID DURATION_MS
 * Finds the top-level windows whose _NET_WM_PID is PID and that take pings, pings each of
 * them every 5 ms for DURATION_MS from its start and prints
 * "worst_ping_ms <ms> pings <n> dropped <n>". A ping still unanswered at the end counts from
 * its sending to then. One left unanswered while a later one was answered was dropped, not
 * waited for (a program reads its events in order: it had passed that one), as GTK does with
 * a ping that reaches a window it is still mapping; it counts as dropped, not as a stall.
 * Exit status 2 on bad arguments or no display. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long long now_us(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return (long long)tv.tv_sec * 1000000LL + tv.tv_usec;
}

static Atom a_pid, a_protocols, a_ping;

static int takes_pings(Display* d, Window w, unsigned long pid) {
  Atom type;
  int format;
  unsigned long n = 0, left;
  unsigned char* data = NULL;
  int ok = 0;
  if (XGetWindowProperty(d, w, a_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left,
                         &data) == Success && data && n == 1 && format == 32)
    ok = *(unsigned long*)data == pid;
  if (data) XFree(data);
  if (!ok) return 0;
  Atom* protocols = NULL;
  int count = 0;
  ok = 0;
  if (XGetWMProtocols(d, w, &protocols, &count)) {
    for (int i = 0; i < count; ++i) ok |= protocols[i] == a_ping;
    XFree(protocols);
  }
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: x_ping_watch PID DURATION_MS\n");
    return 2;
  }
  unsigned long pid = strtoul(argv[1], NULL, 10);
  long duration_ms = atol(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d || !pid || duration_ms <= 0) {
    fprintf(stderr, "x_ping_watch: bad arguments or no display\n");
    return 2;
  }
  a_pid = XInternAtom(d, "_NET_WM_PID", False);
  a_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  a_ping = XInternAtom(d, "_NET_WM_PING", False);
  Window root = DefaultRootWindow(d);
  /* Answers come back to the root window with the substructure masks. */
  XSelectInput(d, root, SubstructureNotifyMask);

  enum { max_pings = 1 << 16 };
  static long long sent_at[max_pings];
  long next = 1, answered_upto = 0, pings = 0;
  long long worst = 0, deadline = now_us() + duration_ms * 1000LL;
  struct timespec pause = {0, 5000000};
  while (now_us() < deadline && next < max_pings) {
    Window r, parent, *kids = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, root, &r, &parent, &kids, &n)) {
      for (unsigned int i = 0; i < n && next < max_pings; ++i) {
        if (!takes_pings(d, kids[i], pid)) continue;
        XEvent e = {0};
        e.xclient.type = ClientMessage;
        e.xclient.window = kids[i];
        e.xclient.message_type = a_protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)a_ping;
        e.xclient.data.l[1] = next; /* stands for the timestamp; the answer carries it back */
        e.xclient.data.l[2] = (long)kids[i];
        sent_at[next++] = now_us();
        ++pings;
        XSendEvent(d, kids[i], False, NoEventMask, &e);
      }
      if (kids) XFree(kids);
    }
    XFlush(d);
    nanosleep(&pause, NULL);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != ClientMessage || (Atom)e.xclient.data.l[0] != a_ping) continue;
      long id = e.xclient.data.l[1];
      if (id <= 0 || id >= next || !sent_at[id]) continue;
      long long took = now_us() - sent_at[id];
      if (took > worst) worst = took;
      sent_at[id] = 0;
      if (id > answered_upto) answered_upto = id;
    }
  }
  long long end = now_us();
  long dropped = 0;
  for (long id = 1; id < next; ++id) {
    if (!sent_at[id]) continue;
    if (id < answered_upto)
      ++dropped;
    else if (end - sent_at[id] > worst)
      worst = end - sent_at[id];
  }
  printf("worst_ping_ms %.1f pings %ld dropped %ld\n", worst / 1000.0, pings, dropped);
  return 0;
}
