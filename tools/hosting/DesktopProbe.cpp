/*
 * Reads pixels from the X root window and injects pointer and key events through XTEST. Each call
 * that talks to the server opens its own connection and closes it on return, so a button held
 * between calls is state of the X server, not of this code. The XTEST function pointers are the
 * one thing shared between calls; they are looked up once and gate every input method. Colour
 * counting works on an image already in memory and needs no display.
 */
#include "tools/hosting/DesktopProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <memory>
#include <set>

namespace quen::hosting
{
namespace
{
// Lets unique_ptr close the connection on every return path; unique_ptr skips the deleter for
// null, so a failed XOpenDisplay needs no special case.
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// XTEST, loaded when first needed (libXtst's run-time library; no development package needed).
struct XTest
{
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    using Key = int (*)(Display*, unsigned int, Bool, unsigned long);
    Motion motion = nullptr;
    Button button = nullptr;
    Key key = nullptr;

    static const XTest& get()
    {
        // Runs once per process, so a failed load is not retried. The library is never closed,
        // which keeps the pointers valid.
        static const XTest functions = [] {
            XTest f;
            if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
            {
                f.motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
                f.button = reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent"));
                f.key = reinterpret_cast<Key>(dlsym(library, "XTestFakeKeyEvent"));
            }
            return f;
        }();
        return functions;
    }
    // A library lacking one of the three symbols counts as no XTEST, so callers need no check per
    // function.
    bool available() const { return motion != nullptr && button != nullptr && key != nullptr; }
};
} // namespace

juce::Image DesktopProbe::grab(juce::Rectangle<int> area)
{
    DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr || area.isEmpty())
        return {};
    // Coordinates are relative to the root window, and area must lie within it, or the server
    // answers with an error.
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), area.getX(), area.getY(),
                              static_cast<unsigned>(area.getWidth()), static_cast<unsigned>(area.getHeight()), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return {};
    juce::Image result(juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    // ZPixmap pixels carry no dependable alpha, so it is forced to opaque: 0x00336699 becomes
    // 0xff336699.
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            result.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(XGetPixel(image, x, y)) | 0xff000000u));
    XDestroyImage(image);
    return result;
}

bool DesktopProbe::click(juce::Point<int> position)
{
    const XTest& xtest = XTest::get();
    DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr || !xtest.available())
        return false;
    // Screen -1 means the one the pointer is on; CurrentTime is 0, here a delay of no
    // milliseconds.
    xtest.motion(display.get(), -1, position.x, position.y, CurrentTime);
    xtest.button(display.get(), 1, True, CurrentTime);
    xtest.button(display.get(), 1, False, CurrentTime);
    // Waits until the server has processed the queued events, so they precede whatever the caller
    // does next.
    XSync(display.get(), False);
    return true;
}

bool DesktopProbe::moveMouse(juce::Point<int> position)
{
    const XTest& xtest = XTest::get();
    DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr || !xtest.available())
        return false;
    xtest.motion(display.get(), -1, position.x, position.y, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool DesktopProbe::setButton(bool down)
{
    const XTest& xtest = XTest::get();
    DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr || !xtest.available())
        return false;
    xtest.button(display.get(), 1, down ? True : False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool DesktopProbe::pressKey(const char* keysymName)
{
    const XTest& xtest = XTest::get();
    DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr || !xtest.available())
        return false;
    // An unknown name, or a keysym absent from the keyboard mapping, gives code 0. The code names
    // a physical key without modifiers, so "A" presses the same key as "a".
    const KeyCode code = XKeysymToKeycode(display.get(), XStringToKeysym(keysymName));
    if (code == 0)
        return false;
    xtest.key(display.get(), code, True, CurrentTime);
    xtest.key(display.get(), code, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

int DesktopProbe::countColours(const juce::Image& image, juce::Rectangle<int> area, int limit)
{
    std::set<juce::uint32> colours;
    // Clipping keeps pixels outside the image from counting as a colour; an area wholly outside
    // gives 0.
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom() && static_cast<int>(colours.size()) < limit; ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return static_cast<int>(colours.size());
}
} // namespace quen::hosting
