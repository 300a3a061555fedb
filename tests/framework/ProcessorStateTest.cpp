// Processor state: the byte layout, round trips of parameters and custom data, foreign or absent
// custom-data sections, and malformed records, which must leave the processor as it was.

#include "framework/BaseAudioProcessor.h"
#include "framework/CustomData.h"
#include "framework/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen::audio;
using quen::files::MemoryStream;

// Saves and loads processor state through memory streams and compares the outcome with records
// built by hand, so the tests pin the byte layout as well as the behaviour. A record is a count,
// that many pairs of index and value, then optionally a tag, an item count and items, each a
// length-prefixed name and length-prefixed data. PlainProcessor has parameters alone;
// CustomProcessor adds items and counts the calls it gets. Streams made from Record go to
// loadState, and the values, items, listener count and stream position afterwards show whether the
// load took effect.
enum class Mode : std::int32_t
{
    quiet,
    normal,
    loud,
};

class PlainProcessor : public BaseAudioProcessor
{
public:
    PlainProcessor()
    {
        first.initialise("First", "", {-10.0f, 10.0f}, 0.0f, 2, linearScale);
        third.initialise("Third", "", {0.0f, 5.0f}, 2.0f, 1, linearScale);
        registerParameter(0, &first);
        // Index 2 makes the entry count 3 although two parameters exist, because the null entry in
        // between counts too.
        registerParameter(2, &third); // entry 1 stays null
    }
    TypedProcessorParameter<float> first;
    TypedProcessorParameter<float> third;
};

class CustomProcessor : public BaseAudioProcessor, public BaseCustomData
{
public:
    CustomProcessor()
    {
        gain.initialise("Gain", "dB", {-24.0f, 24.0f}, 0.0f, 2, linearScale);
        enabled.initialise("Enabled", "", false);
        // The names follow the order of the enumerators, which number 0, 1 and 2, so a stored
        // value of 2.0 stands for loud.
        mode.initialise("Mode", "", {"Quiet", "Normal", "Loud"});
        registerParameter(0, &gain);
        registerParameter(2, &enabled); // entry 1 stays null
        registerParameter(3, &mode);
    }

    // Appends to whatever out already holds, and returns false when there are no items.
    bool getCustomData(std::vector<CustomDataItem>& out) override
    {
        out.insert(out.end(), items.begin(), items.end());
        return !items.empty();
    }

    bool setCustomData(const std::vector<CustomDataItem>& in) override
    {
        // Counted before the throw, so a refused call still shows in setCalls.
        ++setCalls;
        if (throwOnSet)
            throw std::runtime_error("refused");
        // Replaces the old items instead of adding to them. An empty list therefore clears them,
        // which lets a test tell a call without items from no call at all.
        items = in;
        return true;
    }

    // Walks all entries, including the null one, which reads as 0.0; the record from parameters()
    // gives {6.5, 0, 1, 2}.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (int i = 0; i < getNumParameters(); ++i)
            v.push_back(getParameterValue(i));
        return v;
    }

    TypedProcessorParameter<float> gain;
    BoolProcessorParameter enabled;
    TypedProcessorParameter<Mode> mode;
    std::vector<CustomDataItem> items;
    int setCalls = 0;
    bool throwOnSet = false;
};

struct LoadCounter : BaseAudioProcessor::Listener
{
    void stateLoaded() override { ++loads; }
    int loads = 0;
};

// The length is passed explicitly, so zero bytes inside the data do not end the string. The item's
// data must not be null.
std::string bytesOf(const CustomDataItem& item)
{
    return std::string(item.data->getData(), static_cast<std::size_t>(item.data->getSize()));
}

// Builds records byte by byte.
struct Record
{
    // The numeric appenders copy a value's bytes as they lie in memory, so the record has the byte
    // order of the machine running the test. Returning the record lets the fields be chained in
    // layout order.
    Record& i32(std::int32_t v) { return raw(&v, 4); }
    Record& f32(float v) { return raw(&v, 4); }
    Record& u64(std::uint64_t v) { return raw(&v, 8); }
    Record& text(const std::string& s) { return raw(s.data(), s.size()); }
    Record& raw(const void* p, std::size_t n)
    {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Works on a copy, so one valid record can supply several truncated ones. An n beyond the end
    // yields the whole record.
    Record cut(std::size_t n) const
    {
        Record r;
        r.bytes = bytes.substr(0, n);
        return r;
    }
    std::shared_ptr<MemoryStream> stream() const { return std::make_shared<MemoryStream>(bytes.data(), bytes.size()); }
    std::string bytes;
};

constexpr std::uint64_t tag = BaseAudioProcessor::defaultCustomDataTypeId;

// A valid record for CustomProcessor whose values all differ from a fresh processor's: gain 6.5,
// enabled, mode loud, and one item "Curve" of three bytes.
Record parameters(std::int32_t count = 4)
{
    // The count goes into the header alone; four pairs follow whatever it says, 4 + 4 * 8 = 36
    // bytes. With 5 the header promises 40 bytes of pairs and 32 are there.
    Record r;
    r.i32(count).i32(0).f32(6.5f).i32(1).f32(0.0f).i32(2).f32(1.0f).i32(3).f32(2.0f);
    return r;
}

TEST(ProcessorState, ThreeEntriesOneNullMakeTwentyEightBytes)
{
    PlainProcessor processor;
    processor.first.setValue(0.0f);
    processor.third.setValue(2.0f);
    auto stream = std::make_shared<MemoryStream>();
    ASSERT_TRUE(processor.saveState(stream));
    // A 4-byte count and three 8-byte pairs make 28. The null entry is written with its index and
    // 0.0 rather than left out, and no custom-data section follows, as this processor has none.
    EXPECT_EQ(Record().i32(3).i32(0).f32(0.0f).i32(1).f32(0.0f).i32(2).f32(2.0f).bytes,
              std::string(stream->getData(), static_cast<std::size_t>(stream->getSize())));
}

TEST(ProcessorState, ARoundTripRestoresEveryParameterAndItem)
{
    CustomProcessor source;
    source.gain.setValue(-7.25f);
    source.enabled.setValue(1.0f);
    source.mode.setValue(1.0f);
    Signal<> curve(2, 3, 0.5f);
    source.items = {CustomDataItem("Curve", curve), CustomDataItem("Empty", std::make_shared<MemoryStream>())};

    auto stream = std::make_shared<MemoryStream>();
    ASSERT_TRUE(source.saveState(stream));
    // Taken before the extra value is written, because getSize() would count those four bytes as
    // well.
    const std::int64_t recordSize = stream->getSize();
    stream->writeValue(std::int32_t{12345}); // a caller's own data behind the record
    stream->setPosition(0);

    CustomProcessor target;
    LoadCounter counter;
    target.addListener(&counter);
    ASSERT_TRUE(target.loadState(stream));
    EXPECT_EQ(source.values(), target.values());
    ASSERT_EQ(2u, target.items.size());
    EXPECT_EQ("Curve", target.items[0].name);
    EXPECT_EQ(bytesOf(source.items[0]), bytesOf(target.items[0]));
    // Loaded data must stand at its beginning, so that a reader gets the first byte without
    // rewinding.
    EXPECT_EQ(0, target.items[0].data->getPosition());
    EXPECT_EQ("Empty", target.items[1].name);
    EXPECT_EQ(0, target.items[1].data->getSize());
    EXPECT_EQ(1, counter.loads);
    // Loading stops right behind its own record, so the caller can go on reading the 12345.
    EXPECT_EQ(recordSize, stream->getPosition());
    // The counter is destroyed before the target, so it is unregistered while both still exist.
    target.removeListener(&counter);
}

TEST(ProcessorState, CustomDataSectionsThatAreAbsentForeignOrEmpty)
{
    struct Case
    {
        const char* what;
        Record record;
        int expectedSetCalls;      // setCustomData calls
        std::int64_t expectedStop; // where the stream stands afterwards
    };
    const Record plain = parameters();
    const std::int64_t afterParameters = static_cast<std::int64_t>(plain.bytes.size());
    // The parameters end at byte 36. A section that is not recognised must leave the stream there,
    // even if its tag was read to find that out; the recognised one takes 8 bytes of tag and 4 of
    // count, ending at 48.
    const Case cases[] = {
        {"ends after the parameters", plain, 0, afterParameters},
        {"foreign tag", parameters().u64(tag + 1).i32(0), 0, afterParameters},
        {"fewer bytes than a tag", parameters().i32(7), 0, afterParameters},
        {"right tag, no items", parameters().u64(tag).i32(0), 1, afterParameters + 12},
    };
    for (const Case& c : cases)
    {
        CustomProcessor processor;
        // An item from before the load, which shows whether setCustomData ran: it survives the
        // first three cases and gives way to the empty list in the last.
        processor.items = {CustomDataItem("Kept", Signal<>(1, 2, 1.0f))};
        auto stream = c.record.stream();
        ASSERT_TRUE(processor.loadState(stream)) << c.what;
        EXPECT_EQ((std::vector<float>{6.5f, 0.0f, 1.0f, 2.0f}), processor.values()) << c.what;
        EXPECT_EQ(c.expectedSetCalls, processor.setCalls) << c.what;
        EXPECT_EQ(c.expectedSetCalls == 0 ? 1u : 0u, processor.items.size()) << c.what;
        EXPECT_EQ(c.expectedStop, stream->getPosition()) << c.what;
    }
}

TEST(ProcessorState, MalformedRecordsLeaveTheProcessorAsItWas)
{
    // 64 bytes in all: 36 of parameters, 8 of tag, 4 of item count, 4 + 5 for the name and 4 + 3
    // for the data.
    const Record valid = parameters().u64(tag).i32(1).i32(5).text("Curve").i32(3).text("abc");
    // Each record breaks one rule. The second cut keeps 30 bytes, which ends two bytes into the
    // fourth pair, begun at byte 28; the third drops just the last data byte. Counts and lengths
    // are tried both negative and at the largest 32-bit value, which the few bytes left cannot
    // satisfy.
    const std::pair<const char*, Record> malformed[] = {
        {"empty", Record()},
        {"cut inside the count", valid.cut(2)},
        {"cut inside a value", valid.cut(4 + 8 * 3 + 2)},
        {"cut inside the items", valid.cut(valid.bytes.size() - 1)},
        {"negative count", Record().i32(-1).i32(0).f32(1.0f)},
        {"huge count", Record().i32(0x7fffffff).i32(0).f32(1.0f)},
        {"more values than the record holds", parameters(5)},
        {"negative item count", parameters().u64(tag).i32(-3)},
        {"huge item count", parameters().u64(tag).i32(0x7fffffff).i32(5).text("Curve").i32(0)},
        {"more items than the record holds", parameters().u64(tag).i32(2).i32(5).text("Curve").i32(3).text("abc")},
        {"negative name length", parameters().u64(tag).i32(1).i32(-5).text("Curve").i32(3).text("abc")},
        {"huge name length", parameters().u64(tag).i32(1).i32(0x7fffffff).text("Curve").i32(3).text("abc")},
        {"negative data length", parameters().u64(tag).i32(1).i32(5).text("Curve").i32(-3).text("abc")},
        {"huge data length", parameters().u64(tag).i32(1).i32(5).text("Curve").i32(0x7fffffff).text("abc")},
    };
    for (const auto& [what, record] : malformed)
    {
        CustomProcessor processor;
        processor.gain.setValue(-3.0f);
        processor.items = {CustomDataItem("Kept", Signal<>(1, 2, 1.0f))};
        const std::vector<float> before = processor.values();
        LoadCounter counter;
        processor.addListener(&counter);
        auto stream = record.stream();

        EXPECT_FALSE(processor.loadState(stream)) << what;
        // Many of these records have sound parameters and fail only in the items, so loadState has
        // to read the whole record before it applies the first value.
        EXPECT_EQ(before, processor.values()) << what;
        EXPECT_EQ(0, processor.setCalls) << what;
        ASSERT_EQ(1u, processor.items.size()) << what;
        EXPECT_EQ("Kept", processor.items[0].name) << what;
        EXPECT_EQ(0, counter.loads) << what;
        // A failed load puts the stream back where it started, so the caller could try to read the
        // bytes another way.
        EXPECT_EQ(0, stream->getPosition()) << what;
        processor.removeListener(&counter);
    }

    // The valid record itself loads.
    CustomProcessor processor;
    // Shows that the cases above fail because of their changes and not because the base record is
    // wrong.
    ASSERT_TRUE(processor.loadState(valid.stream()));
    ASSERT_EQ(1u, processor.items.size());
    EXPECT_EQ("abc", bytesOf(processor.items[0]));
}

TEST(ProcessorState, NothingEscapesLoadState)
{
    CustomProcessor processor;
    processor.throwOnSet = true;
    // Starts as true, so the later check can pass only if loadState returned and gave false.
    bool result = true;
    EXPECT_NO_THROW(result = processor.loadState(parameters().u64(tag).i32(0).stream()));
    EXPECT_FALSE(result);
    EXPECT_FALSE(processor.loadState(nullptr));
    EXPECT_FALSE(processor.saveState(nullptr));

    // Indices that name no parameter, and values that are not numbers, are skipped.
    PlainProcessor plain;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The four pairs name the null entry, a negative index, an index past the end and a real
    // parameter with NaN. The load still succeeds, and both parameters keep their initial 0.0 and
    // 2.0.
    ASSERT_TRUE(plain.loadState(Record().i32(4).i32(1).f32(3.0f).i32(-7).f32(3.0f).i32(99).f32(3.0f).i32(2).f32(nan).stream()));
    EXPECT_EQ(0.0f, plain.getParameterValue(0));
    EXPECT_EQ(2.0f, plain.getParameterValue(2));
}
} // namespace
