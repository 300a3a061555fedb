/*
 * Lets UI tests run without a display: tests pump JUCE's message queue themselves, record what a
 * processor reports, and draw components into images to probe or save. The pump functions build on
 * one another, with pumpMessages draining the queue and the timed ones repeating it. The
 * listener's callbacks all feed one list guarded by a mutex, so notifications may arrive on other
 * threads while a test reads. The fake processor and the test theme supply fixed parameters and
 * colours to compare against.
 */
#include "tests/ui/UiTestSupport.h"

#include <cstdlib>
#include <thread>

// JUCE's Linux message loop dispatches one pending event per call; with returnIfNoPendingMessages
// it returns false when nothing is pending. (Compiled into the plug-in's shared code.)
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace uitest
{
void pumpMessages()
{
    // Runs until the queue is empty, including messages posted by the handlers it calls; a handler
    // that always posts another would keep it here.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The steady clock keeps the timeout unaffected by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // Pumping and testing come before the deadline check, so even a timeout of zero delivers
        // what is pending and tests the condition once.
        pumpMessages();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Gives other threads time to post and avoids spinning at full load.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pumpFor(std::chrono::milliseconds duration)
{
    // A condition that never holds makes pumpUntil use up the whole duration; its false result
    // means nothing here.
    pumpUntil([] { return false; }, duration);
}

void RecordingListener::parameterChanged(int index, float value, const void* source)
{
    add({Event::Kind::value, index, value, source});
}

void RecordingListener::parameterGestureBegin(int index)
{
    // Fields not named keep their defaults (value 0, source null), so a test can compare with an
    // Event built the same way.
    add({Event::Kind::gestureBegin, index});
}

void RecordingListener::parameterGestureEnd(int index)
{
    add({Event::Kind::gestureEnd, index});
}

void RecordingListener::stateLoaded()
{
    add({Event::Kind::stateLoaded});
}

void RecordingListener::formatsChanged(const quen::audio::ChannelFormat&, const quen::audio::ChannelFormat&)
{
    add({Event::Kind::formatsChanged});
}

std::vector<RecordingListener::Event> RecordingListener::events() const
{
    // The copy is made while the lock is held, so the caller can walk it while other threads go on
    // recording.
    std::lock_guard lock(mutex);
    return recorded;
}

void RecordingListener::clear()
{
    std::lock_guard lock(mutex);
    recorded.clear();
}

void RecordingListener::add(const Event& event)
{
    // The lock puts notifications from different threads into one order, the order in which they
    // got here.
    std::lock_guard lock(mutex);
    recorded.push_back(event);
}

FakeProcessor::FakeProcessor()
{
    reverb.initialise("Reverb", "", {0.0f, 1.0f}, 0.5f, 2, quen::audio::linearScale);
    reverbTime.initialise("Reverb time", "s", {0.1f, 10.0f}, 1.0f, 2, quen::audio::linearScale);
    mix.initialise("Mix", "%", {0.0f, 100.0f}, 100.0f, 1, quen::audio::linearScale);
    bypass.initialise("Bypass", "", false);
    registerParameter(0, &reverb);
    registerParameter(1, &reverbTime);
    registerParameter(2, &mix);
    registerParameter(3, &bypass);
}

TestTheme::TestTheme()
{
    // Foreground, accent and panel come from the constants in the header, so tests can name the
    // colours they expect.
    setColour(foregroundColourId, juce::Colour(foreground));
    setColour(contrastColourId, juce::Colour(0xff000000u));
    setColour(accentColourId, juce::Colour(accent));
    setColour(panelColourId, juce::Colour(panel));
    setColour(darkBackgroundColourId, juce::Colour(0xff16161cu));
    setColour(highlightColourId, juce::Colour(0xffffde6fu));
    setColour(warningColourId, juce::Colour(0xffcd5c5cu));
    setColour(okColourId, juce::Colour(0xff40d040u));
}

void TestTheme::drawPanelBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(panelColourId));
    g.fillRect(0, 0, width, height);
}

void TestTheme::drawProcessorHeader(juce::Graphics& g, int width, int height, int, const juce::String& title,
                                    const juce::String&, juce::Colour)
{
    g.setColour(findColour(panelColourId));
    g.fillRect(0, 0, width, height);
    g.setColour(findColour(foregroundColourId));
    g.drawText(title, 0, 0, width, height, juce::Justification::centredLeft);
}

float TestTheme::getHeaderTextWidth(const juce::String& text)
{
    return juce::Font(20.0f).getStringWidthFloat(text);
}

void TestTheme::getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second)
{
    first = base;
    second = juce::Colour(0x00000000u);
}

juce::Image snapshot(juce::Component& component)
{
    // At scale 1 one image pixel is one component unit, so probes can use component coordinates.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

juce::Image onBackdrop(const juce::Image& image, juce::Colour backdrop)
{
    juce::Image result(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    juce::Graphics g(result);
    g.fillAll(backdrop);
    g.drawImageAt(image, 0, 0);
    return result;
}

juce::File saveScreenshot(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(RECLARUS_UI_SCREENSHOT_DIR);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name + ".png");
    // FileOutputStream appends to an existing file, so without this the old picture would stay in
    // front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    // A failed open is not reported here; the caller notices it because the returned file does not
    // exist.
    if (stream.openedOk())
        png.writeImageToStream(image, stream);
    return file;
}

int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // The tolerance is inclusive: with 8, a channel of 108 matches 100 and 109 does not.
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    int count = 0;
    // Clipping to the image means that parts of the area outside it count nothing, and an area
    // wholly outside gives 0.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            if (near(pixel.getAlpha(), colour.getAlpha()) && near(pixel.getRed(), colour.getRed()) &&
                near(pixel.getGreen(), colour.getGreen()) && near(pixel.getBlue(), colour.getBlue()))
                ++count;
        }
    return count;
}
} // namespace uitest
