#pragma once

// What an editor asks of the world outside the plug-in: the system clipboard, opening a web address
// or a file with the desktop's default handler, short messages and questions for the user, the
// host's name and the main display's scale, and the common data folder (help pages). The editor
// uses standard(); tests give their own functions so that nothing reaches the desktop.
//
//     auto services = quen::audio::EditorServices::standard();
//     services.setClipboardText("text");
//     services.launch("https://example.org/");   // xdg-open, without a shell
//
// The standard clipboard is the system's only where an X display exists (JUCE's X11 clipboard code
// assumes one); without a display it is a text kept in the process. Messages and questions are
// asynchronous: a question's answer arrives later through its callback, on the message thread.
//
// Threading: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quen::audio
{
struct EditorServices
{
    std::function<juce::String()> getClipboardText;
    std::function<void(const juce::String&)> setClipboardText;
    // Opens a web address or a file with the desktop's default handler; false when that cannot start.
    std::function<bool(const juce::String&)> launch;
    // Shows a message with an OK button, associated with component (which may be null).
    std::function<void(const juce::String& title, const juce::String& message, juce::Component* component)> showMessage;
    // Asks a yes/no question; answer(true) when the user agrees. The callback may never be called
    // (the window closed with the plug-in).
    std::function<void(const juce::String& title, const juce::String& message, juce::Component* component,
                       std::function<void(bool)> answer)>
        askOkCancel;
    // The host application's name: its executable's file name without the extension.
    std::function<juce::String()> hostName;
    // The main display's dots per inch divided by 96.
    std::function<double()> displayScale;
    // Where the maker's folders lie for every user (/opt on Linux): help pages.
    juce::File commonDataFolder;

    static EditorServices standard();
};
} // namespace quen::audio
