/*
 * Builds the set of functions through which an editor reaches the desktop. standard() fills the
 * members with lambdas and local helpers and returns the whole by value. The two clipboard lambdas
 * ask hasDisplay() anew on each call and share one static text when there is no display. Addresses
 * and files go through openWithDefaultHandler(), which on Linux starts a separate process.
 */
#include "ui/EditorServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

#if JUCE_LINUX
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quen::audio
{
namespace
{
bool hasDisplay()
{
    // An empty DISPLAY counts as none, just like an unset one.
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// The clipboard without a display: one text for the process.
juce::String& processClipboard()
{
    static juce::String text;
    return text;
}

bool openWithDefaultHandler(const juce::String& target)
{
#if JUCE_LINUX
    // xdg-open with the target as its one argument: no shell sees the text. The child forks the
    // opener and ends at once, so no zombie is left behind and the editor never waits.
    const std::string argument = target.toStdString();
    char program[] = "xdg-open";
    // execvp wants a null-terminated array of char pointers, hence the cast; argument must outlive
    // the array.
    char* const argv[] = {program, const_cast<char*>(argument.c_str()), nullptr};
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (fork() == 0)
        {
            // A session of its own detaches the opener from the host's terminal and process group.
            setsid();
            execvp(program, argv);
        }
        // _exit skips the host's atexit handlers and stdio flushing, which a forked copy must not
        // run. The grandchild gets here only when execvp fails.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return true;
#else
    return juce::URL(target).launchInDefaultBrowser();
#endif
}
} // namespace

EditorServices EditorServices::standard()
{
    EditorServices services;
    services.getClipboardText = [] {
        return hasDisplay() ? juce::SystemClipboard::getTextFromClipboard() : processClipboard();
    };
    services.setClipboardText = [](const juce::String& text) {
        if (hasDisplay())
            juce::SystemClipboard::copyTextToClipboard(text);
        else
            processClipboard() = text;
    };
    services.launch = openWithDefaultHandler;
    services.showMessage = [](const juce::String& title, const juce::String& message, juce::Component* component) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, title, message, juce::translate("OK"),
                                               component);
    };
    services.askOkCancel = [](const juce::String& title, const juce::String& message, juce::Component* component,
                              std::function<void(bool)> answer) {
        // The answer function is copied into the callback because that runs after this call has
        // ended. Result 0 is Cancel.
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, title, message, juce::translate("OK"),
                                           juce::translate("Cancel"), component,
                                           juce::ModalCallbackFunction::create([answer](int result) { answer(result != 0); }));
    };
    services.hostName = [] { return juce::File(juce::PluginHostType::getHostPath()).getFileNameWithoutExtension(); };
    services.displayScale = [] {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // 144 dpi gives 1.5; without a display or a positive dpi the scale is 1.
        return display != nullptr && display->dpi > 0.0 ? display->dpi / 96.0 : 1.0;
    };
    services.commonDataFolder = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    return services;
}
} // namespace quen::audio
