/*
 * Finds the app's mapped top-level window on the X display by its title, then reads its pixels and
 * sends it a synthetic left-button drag. Each method opens its own display connection, which the
 * unique_ptr deleter closes on every return path. An AppWindow therefore holds only the window id
 * and its size, never a connection. The error handler is installed before every open, so a request
 * that fails because the window changed meanwhile does not end the process.
 */
#include "AppWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace
{
    struct CloseDisplay
    {
        void operator() (Display* display) const noexcept  { XCloseDisplay (display); }
    };

    using DisplayConnection = std::unique_ptr<Display, CloseDisplay>;

    // The app may resize or unmap its window at any moment; a request that then fails must not
    // end the test process, as Xlib's own handler would.
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    DisplayConnection openDisplay()
    {
        // The handler is process-wide and is set before opening, so it covers every request made
        // on the new connection.
        XSetErrorHandler (ignoreXError);
        return DisplayConnection (XOpenDisplay (nullptr));
    }

    // JUCE writes the title as UTF-8, which XFetchName (Latin-1 only) refuses.
    std::string titleOf (Display* display, Window window)
    {
        // Zero-initialised, so value is still null when XGetWMName sets nothing.
        XTextProperty name {};

        if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
            return {};

        // The title is taken as nitems bytes and copied before the Xlib buffer is freed, so no
        // terminator is relied on.
        std::string title (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
        return title;
    }

}

std::optional<AppWindow> AppWindow::find (const std::string& title)
{
    const auto display = openDisplay();

    if (display == nullptr)
        return std::nullopt;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Only the root window's direct children are listed.
    if (XQueryTree (display.get(), DefaultRootWindow (display.get()), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<AppWindow> found;

    // The loop stops at the first match; XQueryTree lists children bottom to top in stacking
    // order, so the lowest matching window wins.
    for (unsigned int i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes attributes {};

        // Windows that are not viewable are skipped, and the title is fetched only after the
        // attributes call succeeds.
        if (XGetWindowAttributes (display.get(), children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && titleOf (display.get(), children[i]) == title)
        {
            found = AppWindow {};
            found->window = children[i];
            found->width = attributes.width;
            found->height = attributes.height;
        }
    }

    // Freed whether or not a window matched.
    XFree (children);
    return found;
}

std::vector<unsigned long> AppWindow::pixels (int x, int y, int areaWidth, int areaHeight) const
{
    const auto display = openDisplay();

    if (display == nullptr)
        return {};

    // x and y are relative to the window. XGetImage returns null when the area cannot be read, for
    // example when it extends past the window.
    auto* image = XGetImage (display.get(), window, x, y, (unsigned int) areaWidth, (unsigned int) areaHeight, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<unsigned long> values;

    // Row-major order: in a 4 by 3 area, the pixel at column 2, row 1 lands at index 1 × 4 + 2 =
    // 6.
    for (int row = 0; row < areaHeight; ++row)
        for (int column = 0; column < areaWidth; ++column)
            values.push_back (XGetPixel (image, column, row));

    XDestroyImage (image);
    return values;
}

bool AppWindow::dragWithLeftButton (int x, int y, int dx, int dy) const
{
    const auto display = openDisplay();

    if (display == nullptr)
        return false;

    // Positions use integer division: with dx of 25, step 3 moves to x + 25 × 3 / 10, that is x +
    // 7, and step 10 reaches x + 25 exactly.
    constexpr int steps = 10;
    // JUCE reads each event's server time; a drag's events need rising ones.
    Time time = 1000;

    // Every event takes the next timestamp, so the press is at 1020, the motions run from 1040 to
    // 1220, and the release is at 1240.
    const auto send = [&] (int type, long mask, int atX, int atY, unsigned int state)
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display.get();
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display.get());
        event.xbutton.x = atX;
        event.xbutton.y = atY;
        event.xbutton.same_screen = True;
        event.xbutton.time = (time += 20);
        event.xbutton.state = state;

        // Only press and release name a button; motion events carry the held button in state as
        // Button1Mask.
        if (type != MotionNotify)
            event.xbutton.button = Button1;

        return XSendEvent (display.get(), window, True, mask, &event) != 0;
    };

    // The press has an empty state because no button is down yet; every later event carries
    // Button1Mask.
    auto sent = send (ButtonPress, ButtonPressMask, x, y, 0);

    for (int step = 1; step <= steps; ++step)
        sent = sent && send (MotionNotify, Button1MotionMask | PointerMotionMask, x + dx * step / steps, y + dy * step / steps, Button1Mask);

    sent = sent && send (ButtonRelease, ButtonReleaseMask, x + dx, y + dy, Button1Mask);
    // Waits until the server has handled the events before the connection is closed on return.
    XSync (display.get(), False);
    return sent;
}
