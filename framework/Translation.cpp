#include "framework/Translation.h"

#include "framework/PropertyContainer.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace quen::editing
{
namespace
{
using SharedHook = std::shared_ptr<const TranslationFunction>;

// The installed hook. Replacing it and taking a reference to it happen under a spin lock held for
// a pointer copy only (never while a hook runs, and nothing is allocated or freed under it); a
// caller keeps the hook it took alive until it returns.
class HookSlot
{
public:
    SharedHook load()
    {
        const Guard guard(busy);
        return current;
    }

    void store(SharedHook replacement)
    {
        {
            const Guard guard(busy);
            current.swap(replacement);
        }
        // replacement now holds the previous hook, released here, outside the lock
    }

private:
    struct Guard
    {
        explicit Guard(std::atomic_flag& f) : flag(f)
        {
            while (flag.test_and_set(std::memory_order_acquire))
                std::this_thread::yield();
        }
        ~Guard() { flag.clear(std::memory_order_release); }
        std::atomic_flag& flag;
    };

    std::atomic_flag busy;
    SharedHook current;
};

HookSlot& hook()
{
    static HookSlot instance;
    return instance;
}

constexpr std::array<const char*, 8> codes = {"en", "de", "fr", "es", "it", "zh-hans", "zh-hant", "jp"};
} // namespace

void setTranslationFunction(TranslationFunction function)
{
    SharedHook replacement = function ? std::make_shared<const TranslationFunction>(std::move(function)) : nullptr;
    hook().store(std::move(replacement));
}

std::string translate(const std::string& text)
{
    const SharedHook current = hook().load();
    return current != nullptr ? (*current)(text) : text;
}

UILanguage languageFromCode(const std::string& code)
{
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (code == codes[i])
            return static_cast<UILanguage>(i);
    if (code == "ja") // the standard code of Japanese
        return UILanguage::japanese;
    return UILanguage::english;
}

std::string codeOfLanguage(UILanguage language)
{
    const auto index = static_cast<std::int32_t>(language);
    return index >= 1 && index < static_cast<std::int32_t>(codes.size()) ? codes[static_cast<std::size_t>(index)] : codes[0];
}

std::string getUILanguageCode()
{
    return codeOfLanguage(getGlobalProperties().getProperty<UILanguage>(uiLanguagePropertyId));
}

void setUILanguageCode(const std::string& code)
{
    getGlobalProperties().setProperty(uiLanguagePropertyId, languageFromCode(code));
}
} // namespace quen::editing
