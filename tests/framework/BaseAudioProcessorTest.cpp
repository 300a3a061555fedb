// Processor interface: the parameter table, the change threshold, gestures and notifications in
// list order, formats, pass-through processing and listener removal from inside a notification.

#include "framework/BaseAudioProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen::audio;
using ::testing::ElementsAre;

// Table used by most tests here: three parameters spread over four slots, so one index inside the
// range has nothing behind it. The table is given the addresses of this object's own members, and
// the using declaration makes registerParameter public so that a test can extend the table later.
class TestProcessor : public BaseAudioProcessor
{
public:
    TestProcessor()
    {
        // Range, default and decimals matter to the tests: the default 1 is what refused writes
        // must leave behind, and 2 decimals give a change threshold of 0.005. Steps, with 0
        // decimals, gets 0.5.
        level.initialise("Level", "dB", {-10.0f, 10.0f}, 1.0f, 2, linearScale);
        steps.initialise("Steps", "", {0.0f, 100.0f}, 0.0f, 0, linearScale);
        bypass.initialise("Bypass", "", false);
        registerParameter(0, &level);
        registerParameter(1, &steps);
        registerParameter(3, &bypass); // entry 2 stays null
    }

    using BaseAudioProcessor::registerParameter;

    TypedProcessorParameter<float> level;
    TypedProcessorParameter<float> steps;
    BoolProcessorParameter bypass;
};

// Writes every notification into a shared log, prefixed with its name.
struct LogListener : BaseAudioProcessor::Listener
{
    // Only a reference to the log is kept, so the vector must outlive the listener. Sharing one
    // vector between listeners is what makes their relative order visible.
    LogListener(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void parameterChanged(int index, float value, const void* source) override
    {
        char text[64];
        // %g drops trailing zeros, so 25.0f is logged as "25". The source is reduced to null or
        // not null, because an address would differ from run to run.
        std::snprintf(text, sizeof(text), "%s changed %d %g %s", name.c_str(), index, static_cast<double>(value),
                      source == nullptr ? "null" : "src");
        log.push_back(text);
    }
    void parameterGestureBegin(int index) override { log.push_back(name + " begin " + std::to_string(index)); }
    void parameterGestureEnd(int index) override { log.push_back(name + " end " + std::to_string(index)); }
    void stateLoaded() override { log.push_back(name + " loaded"); }
    void formatsChanged(const ChannelFormat& in, const ChannelFormat& out) override
    {
        // Only channel counts are logged. A change of sample rate alone therefore gives the same
        // text as the notification before it.
        log.push_back(name + " formats " + std::to_string(in.getNumChannels()) + " " + std::to_string(out.getNumChannels()));
    }
    std::vector<std::string>& log;
    std::string name;
};

// Two listeners on one processor, writing to one log. The log is declared before them because
// their constructors bind to it.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.addListener(&a);
        processor.addListener(&b);
    }
    // The listeners are declared after the processor and so are destroyed before it; taking them
    // off the list here keeps it from holding dead pointers in between.
    void TearDown() override
    {
        processor.removeListener(&a);
        processor.removeListener(&b);
    }

    TestProcessor processor;
    std::vector<std::string> log;
    LogListener a{log, "a"};
    LogListener b{log, "b"};
    // Only the address is used, as a non-null source; the value is never read.
    const int sourceTag = 0;
};

TEST_F(ProcessorFixture, ChangeThresholdFollowsTheDecimals)
{
    struct Case
    {
        int index;
        float start;
        float requested;
        bool stored;
    };
    // A change is stored only when it exceeds half a unit of the last decimal. With 0 decimals
    // that is 0.5: going from 10 to 10.5 differs by exactly 0.5 and is dropped, while 10.51 goes
    // through.
    const Case cases[] = {
        {0, 1.0f, 1.004f, false}, // 2 decimals: within half a unit of the last decimal
        {0, 1.0f, 1.006f, true},
        {0, 1.0f, 0.994f, true},
        {1, 10.0f, 10.5f, false}, // 0 decimals
        {1, 10.0f, 10.51f, true},
        {1, 10.0f, 9.49f, true},
    };
    for (const Case& c : cases)
    {
        // The starting value has to pass the same threshold from whatever the previous case left.
        // After 1.006 the return to 1.0 is a step of 0.006, just above 0.005, so it is stored; the
        // assertion guards this.
        processor.setParameterValue(c.index, c.start, nullptr, false);
        ASSERT_EQ(c.start, processor.getParameterValue(c.index));
        log.clear();
        processor.setParameterValue(c.index, c.requested, &sourceTag, true);
        // The exact comparison also shows that a stored value is not rounded to its decimals:
        // 1.006 stays 1.006 and does not become 1.01.
        EXPECT_EQ(c.stored ? c.requested : c.start, processor.getParameterValue(c.index)) << c.requested;
        // One accepted change makes one log line per listener, hence two; a dropped change must
        // not notify at all.
        EXPECT_EQ(c.stored ? 2u : 0u, log.size()) << c.requested;
    }
}

TEST_F(ProcessorFixture, ListenersHearTheRequestedValueInOrder)
{
    // 25 lies above the range's top of 10, so the stored and the reported value part here. A
    // listener that needs the value in effect has to read it back from the processor.
    processor.setParameterValue(0, 25.0f, &sourceTag, true);
    EXPECT_EQ(10.0f, processor.getParameterValue(0)); // clamped
    EXPECT_THAT(log, ElementsAre("a changed 0 25 src", "b changed 0 25 src"));

    log.clear();
    processor.setParameterValue(0, -5.0f, &sourceTag, false); // without notify: stored silently
    EXPECT_EQ(-5.0f, processor.getParameterValue(0));
    EXPECT_TRUE(log.empty());
}

TEST_F(ProcessorFixture, NonFiniteValuesAreRefused)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    // Infinities are refused like NaN and not clamped to -10 or 10, so the default of 1 survives
    // all three writes. Neither the log nor the parameter's changed flag may show a trace of them.
    for (float v : values)
    {
        processor.setParameterValue(0, v, nullptr, true);
        EXPECT_EQ(1.0f, processor.getParameterValue(0));
    }
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(processor.level.isChanged());
}

TEST_F(ProcessorFixture, GesturesNotifyInListOrder)
{
    EXPECT_TRUE(processor.beginParameterGesture(1));
    // The refused second begin sends no notification: the log below holds a single begin per
    // listener before the change.
    EXPECT_FALSE(processor.beginParameterGesture(1)); // already in a gesture
    processor.setParameterValue(1, 40.0f, &sourceTag, true);
    processor.endParameterGesture(1);
    // Ending the gesture frees the parameter, so a new one can start.
    EXPECT_TRUE(processor.beginParameterGesture(1));
    processor.endParameterGesture(1);
    EXPECT_FALSE(processor.beginParameterGesture(2)); // null entry
    // An index past the table gives false here, whereas reading or writing a value at such an
    // index throws.
    EXPECT_FALSE(processor.beginParameterGesture(9));
    processor.endParameterGesture(9); // ignored
    EXPECT_THAT(log, ElementsAre("a begin 1", "b begin 1", "a changed 1 40 src", "b changed 1 40 src", "a end 1",
                                 "b end 1", "a begin 1", "b begin 1", "a end 1", "b end 1"));
}

TEST_F(ProcessorFixture, ValueWithGestureAndReset)
{
    // One call makes the whole sequence of begin, change and end, with a null source.
    // resetParameter takes the same path, with the default of 0 as its value.
    processor.setParameterValueWithGesture(1, 7.0f);
    EXPECT_EQ(7.0f, processor.getParameterValue(1));
    processor.resetParameter(1);
    EXPECT_EQ(0.0f, processor.getParameterValue(1));
    EXPECT_THAT(log, ElementsAre("a begin 1", "b begin 1", "a changed 1 7 null", "b changed 1 7 null", "a end 1",
                                 "b end 1", "a begin 1", "b begin 1", "a changed 1 0 null", "b changed 1 0 null",
                                 "a end 1", "b end 1"));
    EXPECT_FALSE(processor.steps.isInGesture());

    log.clear();
    processor.resetParameter(2); // null entry: nothing
    // Index 4 is the first one past the table. The throw has to come before the begin
    // notification, or listeners would be left with a gesture that never ends.
    EXPECT_THROW(processor.setParameterValueWithGesture(4, 1.0f), std::out_of_range);
    EXPECT_TRUE(log.empty()); // no gesture begun for a bad index
}

TEST_F(ProcessorFixture, StateLoadedAndFormats)
{
    processor.notifyStateLoaded();
    ChannelFormat stereo;
    stereo.setDefaultLayout(2);
    stereo.sampleRate = 48000.0;
    EXPECT_TRUE(processor.setFormats(stereo, stereo));
    ChannelFormat same = stereo;
    same.updateSpeakerDescriptions(); // other descriptions, same layout and rate
    // The result is true although nobody is notified, so it does not tell whether the formats
    // changed.
    EXPECT_TRUE(processor.setFormats(same, same));
    ChannelFormat faster = stereo;
    faster.sampleRate = 96000.0;
    // Only the output rate differs, and that is enough to notify. The logged text is the same as
    // for the first change, so the rates are checked separately below.
    EXPECT_TRUE(processor.setFormats(stereo, faster));
    EXPECT_THAT(log, ElementsAre("a loaded", "b loaded", "a formats 2 2", "b formats 2 2", "a formats 2 2",
                                 "b formats 2 2"));
    EXPECT_EQ(96000.0, processor.getOutputFormat().sampleRate);
    EXPECT_EQ(48000.0, processor.getInputFormat().sampleRate);
}

TEST(BaseAudioProcessor, ParameterTable)
{
    TestProcessor p;
    // The size is the highest registered index plus one, counting the null entry: three
    // parameters, four entries.
    ASSERT_EQ(4, p.getNumParameters());
    for (int bad : {-1, 4})
    {
        EXPECT_FALSE(p.hasParameter(bad));
        float lo = 0, hi = 0;
        // EXPECT_THROW checks only the type, so the message is compared by hand. FAIL is reached
        // if nothing was thrown.
        try
        {
            p.getParameterValue(bad);
            FAIL();
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ("Parameter index", e.what());
        }
        EXPECT_THROW(p.setParameterValue(bad, 1.0f, nullptr, true), std::out_of_range);
        EXPECT_THROW(p.resetParameter(bad), std::out_of_range);
        EXPECT_THROW(p.getParameterRange(bad, lo, hi), std::out_of_range);
        // The descriptive queries do not throw for a bad index; they answer with an invalid record
        // and an empty text.
        EXPECT_FALSE(p.getParameterInfo(bad).valid);
        EXPECT_EQ("", p.getParameterText(bad, 1.0f));
    }

    // The null entry inside the table.
    EXPECT_FALSE(p.hasParameter(2));
    EXPECT_EQ(0.0f, p.getParameterValue(2));
    // A null entry is a valid index, so the write is silently ignored instead of throwing.
    p.setParameterValue(2, 5.0f, nullptr, true);
    // Start values that no parameter here uses as limits, so that the checks can tell untouched
    // outputs from written ones.
    float lo = -7, hi = 7;
    p.getParameterRange(2, lo, hi);
    EXPECT_EQ(-7.0f, lo);
    EXPECT_EQ(7.0f, hi);
    EXPECT_EQ(2, p.getParameterInfo(2).decimals); // the missing-parameter record

    p.getParameterRange(0, lo, hi);
    EXPECT_EQ(-10.0f, lo);
    EXPECT_EQ(10.0f, hi);
    EXPECT_EQ("Level", p.getParameterInfo(0).name);
    // The text is formatted from the value passed in, without clamping: 12.5 is above the maximum
    // of 10 and still appears, with two decimals and the unit.
    EXPECT_EQ("12.50 dB", p.getParameterText(0, 12.5f));
    EXPECT_EQ("On", p.getParameterText(3, 1.0f));

    // Registering past the end grows the table to 10 entries and leaves 4 to 8 null. The same
    // parameter may sit at two indices, here 0 and 9.
    p.registerParameter(9, &p.level);
    EXPECT_EQ(10, p.getNumParameters());
    EXPECT_FALSE(p.hasParameter(8));
    EXPECT_TRUE(p.hasParameter(9));
}

TEST(BaseAudioProcessor, RegisterOnAnEmptyTable)
{
    struct Empty : BaseAudioProcessor
    {
        using BaseAudioProcessor::registerParameter;
    } p;
    TypedProcessorParameter<float> x;
    EXPECT_EQ(0, p.getNumParameters());
    // The first registration need not be at index 0: the table goes from empty to 6 entries, the
    // first five null.
    p.registerParameter(5, &x);
    EXPECT_EQ(6, p.getNumParameters());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(p.hasParameter(i));
    EXPECT_TRUE(p.hasParameter(5));
}

TEST(BaseAudioProcessor, Defaults)
{
    BaseAudioProcessor p;
    const LatencyInfo latency = p.getLatencyInfo();
    EXPECT_EQ(0, latency.latency);
    EXPECT_EQ(0, latency.additionalLatency);
    EXPECT_EQ(1, p.getNumInputSignals());
    EXPECT_EQ(1, p.getNumOutputSignals());
    EXPECT_FALSE(p.supportsDifferentFormats());
    // Reads -1 until a size has been set.
    EXPECT_EQ(-1, p.getMaximumBlockSize());
    p.setMaximumBlockSize(512);
    EXPECT_EQ(512, p.getMaximumBlockSize());
    EXPECT_EQ(0.0, p.getInputFormat().sampleRate);
    EXPECT_EQ(0, p.getOutputFormat().getNumChannels());
    EXPECT_EQ(quen::Guid(), p.getUID());
    EXPECT_EQ("", p.getName());
    EXPECT_FALSE(p.hasUI());
    EXPECT_EQ(nullptr, p.createUI());
    EXPECT_EQ(0x96a005eb045dd0afull, p.getCustomDataTypeId());
}

TEST(BaseAudioProcessor, ProcessPassesInputThrough)
{
    BaseAudioProcessor p;
    Signal<> in(2, 16, 0.25f);
    const Signal<> out = p.process(in, false);
    // The output refers to the input's own storage, so passing through copies no samples.
    EXPECT_TRUE(out.sharesStorageWith(in));
    EXPECT_EQ(2, out.getNumChannels());
    EXPECT_EQ(16, out.getNumSamples());

    std::vector<Signal<>> outputs;
    // The list form fills an initially empty vector with one output per input, two here, even
    // though the default signal counts are 1.
    p.process({in, Signal<>(1, 4, 1.0f)}, outputs, true);
    ASSERT_EQ(2u, outputs.size());
    EXPECT_TRUE(outputs[0].sharesStorageWith(in));
}

TEST(BaseAudioProcessor, ProcessorIsAPropertyContainer)
{
    BaseAudioProcessor p;
    struct Props : quen::PropertyContainer::Listener
    {
        void propertyChanged(int id, const Variant&) override { ids.push_back(id); }
        std::vector<int> ids;
    } props;
    // Property listeners register through the same function name as parameter listeners, but are a
    // separate listener type.
    p.addListener(&props);
    p.setProperty(12, 0.5f);
    p.removeListener(&props);
    p.setProperty(13, 1);
    EXPECT_THAT(props.ids, ElementsAre(12));
    EXPECT_EQ(0.5f, p.getProperty(12, 0.0f));
}

// A listener that takes a listener out of the list from inside its own notification.
struct Remover : BaseAudioProcessor::Listener
{
    Remover(BaseAudioProcessor& p, BaseAudioProcessor::Listener* t) : processor(p), target(t) {}
    void stateLoaded() override
    {
        ++calls;
        processor.removeListener(target);
    }
    BaseAudioProcessor& processor;
    BaseAudioProcessor::Listener* target;
    int calls = 0;
};

struct Counter : BaseAudioProcessor::Listener
{
    void stateLoaded() override { ++calls; }
    int calls = 0;
};

TEST(BaseAudioProcessor, RemovalInsideANotification)
{
    BaseAudioProcessor p;
    Counter later;
    Remover remover(p, &later);
    p.addListener(&remover);
    p.addListener(&later);
    p.addListener(&later); // twice: both go at once
    // The list shrinks from three entries to one while it is being walked, so the walk must not go
    // on to the entries it had at the start.
    p.notifyStateLoaded();
    EXPECT_EQ(1, remover.calls);
    EXPECT_EQ(0, later.calls); // removed before the walk reached it
    p.notifyStateLoaded();
    EXPECT_EQ(0, later.calls);

    p.removeListener(&remover);
    Remover self(p, nullptr);
    // The object's own address is set once it exists, which turns it into a listener that removes
    // itself.
    self.target = &self;
    p.addListener(&self);
    p.addListener(&later);
    // When self leaves, later moves into its place and must not be skipped: it is called in this
    // walk and in the next, which gives 2.
    p.notifyStateLoaded();
    p.notifyStateLoaded();
    EXPECT_EQ(1, self.calls); // removed itself
    EXPECT_EQ(2, later.calls);
    p.removeListener(&later);
}

// A listener that changes a parameter from inside a notification: the nested notification runs
// on the same list.
TEST(BaseAudioProcessor, NestedNotifications)
{
    TestProcessor p;
    struct Echo : BaseAudioProcessor::Listener
    {
        explicit Echo(BaseAudioProcessor& owner) : processor(owner) {}
        void parameterChanged(int index, float value, const void*) override
        {
            seen.push_back(index);
            // The check on index 0 ends the recursion: the nested change reports index 1, which
            // triggers nothing further.
            if (index == 0)
                processor.setParameterValue(1, value, nullptr, true);
        }
        BaseAudioProcessor& processor;
        std::vector<int> seen;
    } echo(p);
    p.addListener(&echo);
    // 5 lies inside both ranges and is beyond both thresholds, so the outer and the nested change
    // are each stored and reported.
    p.setParameterValue(0, 5.0f, nullptr, true);
    EXPECT_THAT(echo.seen, ElementsAre(0, 1));
    EXPECT_EQ(5.0f, p.getParameterValue(1));
    p.removeListener(&echo);
}
} // namespace
