// Parameter wrapper in-process: the host's view of processor parameters, and which changes travel
// to the host.

#include "dereverb/Dereverberation.h"
#include "framework/Translation.h"
#include "plugin/ParameterWrapper.h"
#include "tests/plugin/TestProcessors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
using quen::ParameterWrapper;
using quen::test::GainProcessor;

// Records what a host would hear from a parameter.
struct HostEar : juce::AudioProcessorParameter::Listener
{
    std::vector<float> values;
    std::vector<bool> gestures;
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { gestures.push_back(starting); }
};

struct Fixture : ::testing::Test
{
    std::shared_ptr<GainProcessor> processor = std::make_shared<GainProcessor>();
    ParameterWrapper gain { processor, 0 };
    ParameterWrapper frequency { processor, 2 };
    ParameterWrapper mode { processor, 3 };
    ParameterWrapper invert { processor, 4 };
};

TEST_F(Fixture, DescribesTheProcessorParameter)
{
    EXPECT_EQ("Gain", gain.getName(100));
    EXPECT_EQ("Ga", gain.getName(2));
    EXPECT_EQ("", gain.getName(0));
    EXPECT_EQ("dB", gain.getLabel());
    EXPECT_FALSE(gain.isDiscrete());
    EXPECT_EQ(juce::AudioProcessor::getDefaultNumParameterSteps(), gain.getNumSteps());
    EXPECT_TRUE(mode.isDiscrete());
    EXPECT_EQ(4, mode.getNumSteps());
    EXPECT_EQ(2, invert.getNumSteps());
    EXPECT_TRUE(gain.isAutomatable());
    EXPECT_FALSE(gain.isMetaParameter());
    EXPECT_FLOAT_EQ(80.0f / 92.0f, gain.getDefaultValue());
    EXPECT_NEAR((3.0f - std::log10(20.0f)) / 3.0f, frequency.getDefaultValue(), 1e-6f);   // 1000 Hz of 20..20000
}

TEST_F(Fixture, HostValuesMapThroughTheScale)
{
    gain.setValue(0.5f);
    EXPECT_FLOAT_EQ(-34.0f, processor->gain.getValue());
    frequency.setValue(0.5f);
    EXPECT_NEAR(632.46f, processor->frequency.getValue(), 0.01f);
    EXPECT_NEAR(0.5f, frequency.getValue(), 1e-6f);
    mode.setValue(2.0f / 3.0f);
    EXPECT_EQ(quen::test::GainMode::normal, processor->mode.getTypedValue());
}

TEST_F(Fixture, TextsRoundTripAndLengthsCut)
{
    processor->gain.setValue(-12.5f);
    EXPECT_EQ("-12.5 dB", gain.getText(gain.getValue(), 0));     // 0: the whole text
    EXPECT_EQ("-12.", gain.getText(gain.getValue(), 4));
    EXPECT_EQ("Loud", mode.getText(1.0f, 100));
    EXPECT_EQ("On", invert.getText(1.0f, 100));
    EXPECT_FLOAT_EQ(gain.toNormalised(-20.0f), gain.getValueForText("-20 dB"));
    EXPECT_FLOAT_EQ(gain.toNormalised(0.0f), gain.getValueForText("no number"));
}

// Host text entry for the product's choices and switches, made while a translation (German for
// the choice texts) is installed: the choice's own text in either language, any case, selects it;
// a number selects by value; a text that is neither leaves the value as it is.
struct TranslatedEngine : ::testing::Test
{
    TranslatedEngine()
    {
        quen::editing::setTranslationFunction([](const std::string& english) {
            static const std::map<std::string, std::string> german = {
                { "Voice", "Stimme" }, { "Other", "Andere" }, { "Disabled", "Aus" }, { "Estimate", "Sch\xc3\xa4tzen" },
                { "Enabled", "Aktiv" }, { "Off", "Aus" }, { "On", "Ein" } };
            const auto found = german.find(english);
            return found == german.end() ? english : found->second;
        });
        engine = std::make_shared<quen::audio::Dereverberation>();
    }
    ~TranslatedEngine() override { quen::editing::setTranslationFunction({}); }

    std::shared_ptr<quen::audio::Dereverberation> engine;
};

TEST_F(TranslatedEngine, ChoicesAndSwitchesAreEnteredByTheirTexts)
{
    ParameterWrapper mode { engine, 0 }, er { engine, 4 }, residual { engine, 28 };
    ASSERT_EQ("Andere", mode.getText(1.0f, 100));

    struct Case
    {
        ParameterWrapper& parameter;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { mode, "Andere", 1 }, { mode, "andere", 1 }, { mode, " ANDERE ", 1 }, { mode, "Other", 1 }, { mode, "other", 1 },
        { mode, "OTHER", 1 }, { mode, "Stimme", 0 }, { mode, "voice", 0 }, { mode, "1", 1 }, { mode, "0", 0 },
        { er, "Aktiv", 2 }, { er, "enabled", 2 }, { er, "Estimate", 1 }, { er, "sch\xc3\xa4tzen", 1 },
        { er, "Aus", 0 }, { er, "disabled", 0 }, { er, "2", 2 },
        { residual, "Ein", 1 }, { residual, "on", 1 }, { residual, "aus", 0 }, { residual, "OFF", 0 }, { residual, "1", 1 },
    };
    for (const auto& c : cases)
    {
        // From the other end of the range, so that an unchanged value cannot pass.
        c.parameter.setValue(c.value > 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(c.parameter.toNormalised(c.value), c.parameter.getValueForText(juce::String::fromUTF8(c.text))) << c.parameter.getName(100) << " " << c.text;
    }

    for (ParameterWrapper* parameter : { &mode, &er, &residual })
        for (const char* text : { "Others", "Enable", "", "x1", "Ein Aus", "nan" })
            for (const float current : { 0.0f, 1.0f })
            {
                parameter->setValue(current);
                EXPECT_FLOAT_EQ(current, parameter->getValueForText(text)) << parameter->getName(100) << " \"" << text << "\"";
            }
}

TEST_F(Fixture, OutsideValuesNeverReachTheParameter)
{
    processor->gain.setValue(-6.0f);
    gain.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(-6.0f, processor->gain.getValue());

    gain.setValue(7.0f);                        // beyond 1: the top of the range
    EXPECT_FLOAT_EQ(12.0f, processor->gain.getValue());
    gain.setValue(-3.0f);
    EXPECT_FLOAT_EQ(-80.0f, processor->gain.getValue());

    // Texts beyond the range, or that read as NaN or infinity, come back inside 0..1.
    EXPECT_FLOAT_EQ(1.0f, gain.getValueForText("40"));
    EXPECT_FLOAT_EQ(0.0f, frequency.getValueForText("-5"));
    for (const char* text : { "nan", "-nan", "inf", "1e40" })
    {
        const float n = gain.getValueForText(text);
        EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << text;
    }
}

TEST_F(Fixture, OnlyGestureChangesFromThePluginReachTheHost)
{
    HostEar ear;
    gain.addListener(&ear);

    gain.setValue(0.25f);                                          // the host's own change
    processor->setParameterValue(0, -10.0f, nullptr, true);        // outside any gesture
    processor->setParameterValue(0, -11.0f, processor.get(), true); // the processor's own change
    EXPECT_TRUE(ear.values.empty());
    EXPECT_TRUE(ear.gestures.empty());

    // The editor's way: a gesture around a change with another source; the host hears the stored
    // (clamped) value once, inside its own gesture.
    int slider = 0;
    ASSERT_TRUE(processor->beginParameterGesture(0));
    processor->setParameterValue(0, 40.0f, &slider, true);
    processor->setParameterValue(2, 500.0f, &slider, true);        // another parameter: not this one's
    processor->endParameterGesture(0);
    ASSERT_EQ(1u, ear.values.size());
    EXPECT_FLOAT_EQ(1.0f, ear.values[0]);
    EXPECT_EQ((std::vector<bool> { true, false }), ear.gestures);
    EXPECT_FALSE(gain.isInGesture());

    // A preset load or reset: setParameterValueWithGesture notifies a gesture around it.
    ear.values.clear();
    processor->setParameterValueWithGesture(0, -6.0f);
    ASSERT_EQ(1u, ear.values.size());
    EXPECT_FLOAT_EQ(gain.toNormalised(-6.0f), ear.values[0]);

    gain.removeListener(&ear);
}
} // namespace
