#pragma once

// What the window tests and the screenshot tool need of the X display beyond JUCE: the screen's
// pixels (a plug-in's editor is an X window of its own, which the host's component snapshots do not
// see), and synthetic mouse clicks and key presses through the XTEST extension, as a user would
// give them.
//
//     auto image = quen::hosting::DesktopProbe::grab({100, 100, 736, 400});
//     quen::hosting::DesktopProbe::click({820, 120});
//
// Threading: the main thread; every call opens and closes its own connection to $DISPLAY.

#include <juce_graphics/juce_graphics.h>

namespace quen::hosting
{
class DesktopProbe
{
public:
    // The screen's pixels in area (opaque ARGB); an invalid image when there is no display.
    static juce::Image grab(juce::Rectangle<int> area);
    // Moves the pointer to position and clicks the left button; false without a display or XTEST.
    static bool click(juce::Point<int> position);
    // Moves the pointer; presses (down) or releases the left button where the pointer is. A drag is a
    // press, moves with the message loop run between them, and a release. False as for click.
    static bool moveMouse(juce::Point<int> position);
    static bool setButton(bool down);
    // Presses and releases the key of an X keysym name ("Up", "Return"); false as for click.
    static bool pressKey(const char* keysymName);
    // How many different colours area of image holds (at most limit are counted).
    static int countColours(const juce::Image& image, juce::Rectangle<int> area, int limit = 1000);
};
} // namespace quen::hosting
