// Prints every rectangle the X server sees drawn into a window, one line each:
// "<server time in ms> <x> <y> <width> <height>". The keystroke benchmark starts it on the
// application's window to measure how much of the window each frame repaints.
//
//   cc -O2 -o damage bench/damage.c -lX11 -lXdamage
//   DISPLAY=:N ./damage <window id>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <window id>\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    fprintf(stderr, "the display has no DAMAGE extension\n");
    return 1;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  XDamageCreate(display, window, XDamageReportRawRectangles);
  setvbuf(stdout, NULL, _IOLBF, 0);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != eventBase + XDamageNotify) continue;
    const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
    printf("%lu %d %d %d %d\n", (unsigned long)damage->timestamp, damage->area.x, damage->area.y,
           damage->area.width, damage->area.height);
  }
}
