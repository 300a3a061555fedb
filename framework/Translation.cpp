#include "framework/Translation.h"

#include "framework/PropertyContainer.h"

#include <array>
#include <atomic>
#include <memory>

namespace quen::editing
{
namespace
{
using SharedHook = std::shared_ptr<const TranslationFunction>;

// Swapped atomically as a whole: a caller keeps the hook it loaded alive until it returns.
std::atomic<SharedHook>& hook()
{
    static std::atomic<SharedHook> instance;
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
