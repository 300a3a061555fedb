// Property container, process-wide properties, the translation hook and the language codes.

#include "framework/PropertyContainer.h"
#include "framework/Translation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen;
using editing::UILanguage;

// Exercises PropertyContainer on local instances first, then the process-wide container and the
// translation functions built around it. Setting a property stores the value, calls the
// container's own hook and then its listeners, and the recorders here turn those calls into
// strings that can be compared. The UI language lives in the global container under key 4, so
// language codes and direct property writes act on the same value. Because that container and the
// translation function are shared by the whole process, the Translation fixture resets both after
// each test.
struct Recorder : PropertyContainer::Listener
{
    void propertyChanged(int id, const Variant& value) override { heard.push_back(std::to_string(id) + "=" + value.toString()); }
    std::vector<std::string> heard;
};

// A container whose own hook writes into the same record as its listeners, to show the order.
struct HookedContainer : PropertyContainer
{
    // Keeps a reference to the caller's log, which must outlive the container.
    explicit HookedContainer(std::vector<std::string>& log) : record(log) {}
    void propertyChanged(int id, const Variant&) override { record.push_back("hook " + std::to_string(id)); }
    std::vector<std::string>& record;
};

TEST(PropertyContainer, EveryChangeNotifiesHookThenListenersInOrder)
{
    std::vector<std::string> log;
    HookedContainer container(log);
    // Both listeners and the hook write to one log, so their relative order can be seen; separate
    // recorders would show only who was called.
    struct Named : PropertyContainer::Listener
    {
        Named(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
        void propertyChanged(int id, const Variant& value) override { log.push_back(name + " " + std::to_string(id) + "=" + value.toString()); }
        std::vector<std::string>& log;
        std::string name;
    } a(log, "a"), b(log, "b");
    container.addListener(&a);
    container.addListener(&b);

    container.setProperty(3, 1);
    // No comparison with the stored value takes place, so a listener that sets the same property
    // again would be notified without end unless it checks for itself.
    container.setProperty(3, 1); // an equal value notifies again
    EXPECT_THAT(log, ::testing::ElementsAre("hook 3", "a 3=1", "b 3=1", "hook 3", "a 3=1", "b 3=1"));
}

TEST(PropertyContainer, ListenerAddedTwiceIsCalledTwiceAndRemovedAtOnce)
{
    PropertyContainer container;
    Recorder r;
    container.addListener(&r);
    container.addListener(&r);
    container.setProperty(1, std::string("x"));
    EXPECT_EQ(2u, r.heard.size());
    // One removal drops both registrations, so the count stays at 2 after the next change. Adding
    // and removing are therefore not counted in pairs.
    container.removeListener(&r);
    container.setProperty(1, std::string("y"));
    EXPECT_EQ(2u, r.heard.size());
}

TEST(PropertyContainer, ListenerExceptionLeavesTheValueStored)
{
    PropertyContainer container;
    struct Thrower : PropertyContainer::Listener
    {
        void propertyChanged(int, const Variant&) override { throw std::runtime_error("listener"); }
    } thrower;
    Recorder after;
    container.addListener(&thrower);
    container.addListener(&after);
    // The value is stored before anyone is notified, so 42 stays although setProperty throws. The
    // exception ends the round of calls, and listeners added after the thrower hear nothing.
    EXPECT_THROW(container.setProperty(2, 42), std::runtime_error);
    EXPECT_EQ(42, container.getProperty(2, 0));
    EXPECT_TRUE(after.heard.empty());
}

TEST(PropertyContainer, TypedSettersKeepTheType)
{
    PropertyContainer c;
    c.setProperty(1, true);
    c.setProperty(2, 0.5f);
    c.setProperty(3, 2.5);
    c.setProperty(4, 7u);
    c.setProperty(5, 7);
    // A string literal must end up as std::string. In C++ a pointer converts to bool more readily
    // than to a class type, so without an overload for it the literal could be stored as true.
    c.setProperty(6, "text");
    c.setProperty(7, std::string("more"));
    c.setProperty(8, UILanguage::italian);
    EXPECT_TRUE(c.hasPropertyOfType<bool>(1));
    EXPECT_TRUE(c.hasPropertyOfType<float>(2));
    EXPECT_TRUE(c.hasPropertyOfType<double>(3));
    EXPECT_TRUE(c.getVariant(4).holds<unsigned int>());
    EXPECT_TRUE(c.hasPropertyOfType<int>(5));
    EXPECT_TRUE(c.hasPropertyOfType<std::string>(6));
    EXPECT_TRUE(c.hasPropertyOfType<std::string>(7));
    EXPECT_TRUE(c.getVariant(8).holds<UILanguage>());

    EXPECT_TRUE(c.getProperty(1, false));
    EXPECT_EQ(0.5f, c.getProperty(2, 0.0f));
    EXPECT_EQ(2.5, c.getProperty(3, 0.0));
    EXPECT_EQ(7u, c.getProperty(4, 0u));
    EXPECT_EQ("text", c.getProperty<std::string>(6));
    EXPECT_EQ(UILanguage::italian, c.getProperty<UILanguage>(8));
}

TEST(PropertyContainer, GettersFallBackToTheDefault)
{
    PropertyContainer c;
    EXPECT_TRUE(c.getProperty(7, true));
    c.setProperty(7, 1);
    // Getters match the stored type exactly and convert nothing; both defaults are tried, because
    // with true alone a conversion of 1 would look the same.
    EXPECT_TRUE(c.getProperty(7, true));   // the int 1 is no bool: the default
    EXPECT_FALSE(c.getProperty(7, false)); // likewise
    EXPECT_EQ(1, c.getProperty(7, 5));
    EXPECT_EQ(9, c.getProperty(8, 9));

    EXPECT_EQ(UILanguage::english, c.getProperty<UILanguage>(4));
    c.setProperty(4, 3); // an int, not a language
    EXPECT_EQ(UILanguage::english, c.getProperty<UILanguage>(4));

    c.setProperty(9, 2.5);
    // A double is not accepted as float, and a key that was never set has no type at all.
    EXPECT_FALSE(c.hasPropertyOfType<float>(9));
    EXPECT_FALSE(c.hasPropertyOfType<int>(10));

    EXPECT_EQ("", c.getProperty<std::string>(10));
    // The string getter takes no default here: a missing key gives an empty string, but a value of
    // another type throws, unlike the getters above, which fall back quietly.
    EXPECT_THROW(c.getProperty<std::string>(9), std::runtime_error);
}

TEST(PropertyContainer, StoredValueSharesTheCallersHolder)
{
    PropertyContainer c;
    Variant v(3);
    c.setProperty(1, v);
    // The container keeps the same holder as v, so changing v afterwards changes the stored
    // property from 3 to 8 without a call to setProperty. Callers that need an independent value
    // must not go on using the variant they passed.
    v.fromString("8");
    EXPECT_EQ(8, c.getProperty(1, 0));
    c.setProperty(1, 4); // replacing releases the old holder
    // Key 1 now has a holder of its own, which leaves v as the sole owner of the first one.
    EXPECT_EQ(1, v.getHolder().use_count());
}

TEST(GlobalProperties, TemporaryFolderUnderKeyZero)
{
    PropertyContainer& global = getGlobalProperties();
    EXPECT_EQ(&global, &getGlobalProperties());
    ASSERT_TRUE(global.hasPropertyOfType<std::string>(0));
    const std::string& folder = global.getProperty<std::string>(0);
    ASSERT_FALSE(folder.empty());
    // The trailing slash lets callers append a file name directly.
    EXPECT_EQ('/', folder.back());
}

class Translation : public ::testing::Test
{
protected:
    // Runs even when a test stopped at a failed assertion, so neither a hook nor a language
    // reaches the next test.
    void TearDown() override
    {
        editing::setTranslationFunction(nullptr);
        editing::setUILanguageCode("en");
    }
};

TEST_F(Translation, HookReplacesAndRemoves)
{
    EXPECT_EQ("Off", editing::translate("Off"));
    EXPECT_EQ("", editing::translate(""));
    // The hook returns texts it does not know unchanged, which is why "On" comes back as it was.
    // An empty function, like nullptr in TearDown, brings back the untranslated text.
    editing::setTranslationFunction([](const std::string& s) { return s == "Off" ? std::string("Aus") : s; });
    EXPECT_EQ("Aus", editing::translate("Off"));
    EXPECT_EQ("On", editing::translate("On"));
    editing::setTranslationFunction({});
    EXPECT_EQ("Off", editing::translate("Off"));
}

TEST_F(Translation, LanguageCodes)
{
    struct Case
    {
        const char* code;
        UILanguage language;
        const char* stored;
    };
    // The stored code need not be the one given: "ja" reads back as "jp". Matching is
    // case-sensitive, and a code without an entry selects English instead of keeping the previous
    // language; "DE" shows this, as it follows Japanese.
    const Case cases[] = {
        {"en", UILanguage::english, "en"},
        {"de", UILanguage::german, "de"},
        {"fr", UILanguage::french, "fr"},
        {"es", UILanguage::spanish, "es"},
        {"it", UILanguage::italian, "it"},
        {"zh-hans", UILanguage::simplifiedChinese, "zh-hans"},
        {"zh-hant", UILanguage::traditionalChinese, "zh-hant"},
        {"jp", UILanguage::japanese, "jp"},
        {"ja", UILanguage::japanese, "jp"},
        {"DE", UILanguage::english, "en"},
        {"zh", UILanguage::english, "en"},
        {"", UILanguage::english, "en"},
    };
    Recorder listener;
    getGlobalProperties().addListener(&listener);
    for (const Case& c : cases)
    {
        editing::setUILanguageCode(c.code);
        EXPECT_EQ(c.language, getGlobalProperties().getProperty<UILanguage>(4)) << c.code;
        EXPECT_EQ(c.stored, editing::getUILanguageCode()) << c.code;
    }
    // The global container outlives this local listener, so it must be removed before the test
    // returns. The loop uses EXPECT, which carries on after a failure, and so always gets here.
    getGlobalProperties().removeListener(&listener);
    // Twelve codes give twelve notifications, even where the language stays the same, as from "jp"
    // to "ja".
    EXPECT_EQ(std::size(cases), listener.heard.size());
}

TEST_F(Translation, StoredValuesOutsideTheTableReadAsEnglish)
{
    // The enum can hold numbers with no language behind them, so the lookup has to check both ends
    // of its range.
    getGlobalProperties().setProperty(4, static_cast<UILanguage>(8));
    EXPECT_EQ("en", editing::getUILanguageCode());
    getGlobalProperties().setProperty(4, static_cast<UILanguage>(-1));
    EXPECT_EQ("en", editing::getUILanguageCode());
    // Text under key 4 is not taken for a code: it has the wrong type and falls back to English,
    // although "de" would be valid for setUILanguageCode.
    getGlobalProperties().setProperty(4, std::string("de")); // no language at all
    EXPECT_EQ("en", editing::getUILanguageCode());
}

} // namespace
