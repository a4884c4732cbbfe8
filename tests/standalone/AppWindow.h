#pragma once

#include <optional>
#include <string>
#include <vector>

/**
    The app's top-level window on the test's X display, found by its title, and a user's mouse
    dragging in it. The display is Xvfb's, with no window manager: top-level windows are
    the root window's children.
*/
class AppWindow
{
public:
    /** The mapped top-level window with this title, if there is one now. */
    static std::optional<AppWindow> find (const std::string& title);

    int width = 0, height = 0;

    /** The window's pixels in an area of it, row by row; empty when they cannot be read. */
    std::vector<unsigned long> pixels (int x, int y, int areaWidth, int areaHeight) const;

    /** Presses the left button at a point in window coordinates, drags by (dx, dy) and lets go. */
    bool dragWithLeftButton (int x, int y, int dx, int dy) const;

private:
    unsigned long window = 0;
};
