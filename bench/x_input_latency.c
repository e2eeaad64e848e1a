// What a user sees of a key press or a click: the input is sent to the X server (XTest) and the
// time taken until the window is drawn again (XDamage) is printed, one line a sample:
//   <ms to the first drawing> <drawn area in px²>     (-1 when nothing was drawn in 500 ms)
// Drawing narrower than 5 px (a caret blinking) is not counted.
//   x_input_latency key WINDOW N        N keys into the focused field: '1', then BackSpace, ...
//   x_input_latency click WINDOW X Y    one click at X,Y (screen), the pointer put there first
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int damage_event;

static void drain(Display* d) {
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
}

// Waits for the window to be drawn after t0; then for 60 ms more, adding up what is drawn.
static void report(Display* d, double t0) {
    double first = -1;
    long area = 0;
    int fd = ConnectionNumber(d);
    while (now_ms() - t0 < 500 && (first < 0 || now_ms() - t0 < first + 60)) {
        struct pollfd p = {fd, POLLIN, 0};
        if (!XPending(d)) poll(&p, 1, 2);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != damage_event + XDamageNotify) continue;
            XDamageNotifyEvent* de = (XDamageNotifyEvent*)&e;
            if (de->area.width <= 4) continue;
            if (first < 0) first = now_ms() - t0;
            area += (long)de->area.width * de->area.height;
        }
    }
    printf("%.1f %ld\n", first, area);
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: x_input_latency key WINDOW N | click WINDOW X Y\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    int error_base;
    if (!XDamageQueryExtension(d, &damage_event, &error_base)) return 1;
    Window w = strtoul(argv[2], NULL, 0);
    XDamageCreate(d, w, XDamageReportRawRectangles);
    XSync(d, False);
    if (strcmp(argv[1], "key") == 0) {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        usleep(300000);
        KeyCode one = XKeysymToKeycode(d, XK_1), back = XKeysymToKeycode(d, XK_BackSpace);
        int n = atoi(argv[3]);
        srand(1);
        for (int i = 0; i < n; i++) {
            drain(d);
            KeyCode k = i % 2 ? back : one;
            double t0 = now_ms();
            XTestFakeKeyEvent(d, k, True, 0);
            XTestFakeKeyEvent(d, k, False, 0);
            XFlush(d);
            report(d, t0);
            // Keys at no fixed phase of the display's frames.
            usleep(120000 + rand() % 100000);
        }
    } else if (argc >= 5) {
        XTestFakeMotionEvent(d, -1, atoi(argv[3]), atoi(argv[4]), 0);
        XSync(d, False);
        usleep(400000);  // what the hover draws is not counted
        drain(d);
        double t0 = now_ms();
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        report(d, t0);
    }
    XCloseDisplay(d);
    return 0;
}
