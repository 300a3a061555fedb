// Binary streams: the memory stream's position and size rules, the length-prefixed string and the
// counts read from untrusted bytes, the file stream on disk, and the UTF-8 conversions.

#include "framework/FileStream.h"
#include "framework/MemoryStream.h"
#include "framework/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quen::files;

// Takes ints so that values such as 0xff can be listed directly; in a braced list of char they
// would be a narrowing error where char is signed.
std::vector<char> bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Starts at 1 so that no byte of a short run equals the zeros of an unwritten buffer.
std::vector<char> counting(int n)
{
    std::vector<char> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    return out;
}

TEST(MemoryStream, NewStreamIsEmpty)
{
    MemoryStream stream;
    char buffer[4] = {};
    EXPECT_EQ(0, stream.getSize());
    EXPECT_EQ(0, stream.read(buffer, 4));
    EXPECT_TRUE(stream.isBinary());
}

TEST(MemoryStream, OnePositionForReadingAndWriting)
{
    MemoryStream stream;
    const std::vector<char> written = counting(10);
    ASSERT_EQ(10, stream.write(written.data(), 10));
    // The write left the shared position at 10, so a read without this step would find nothing.
    ASSERT_TRUE(stream.setPosition(0));
    char buffer[10] = {};
    EXPECT_EQ(4, stream.read(buffer, 4));
    // Ten bytes are asked for but six remain: a read at the end is shortened, and the next one
    // returns 0.
    EXPECT_EQ(6, stream.read(buffer, 10));
    EXPECT_EQ(std::vector<char>(written.begin() + 4, written.end()), std::vector<char>(buffer, buffer + 6));
    EXPECT_EQ(0, stream.read(buffer, 1));

    // Overwriting in the middle keeps the size; the shared position moves with the write.
    ASSERT_TRUE(stream.setPosition(2));
    EXPECT_EQ(2, stream.write("xy", 2));
    EXPECT_EQ(4, stream.getPosition());
    EXPECT_EQ(10, stream.getSize());
    EXPECT_EQ('x', stream.getData()[2]);
}

TEST(MemoryStream, JumpPastTheEndLeavesZeros)
{
    MemoryStream stream;
    stream.write("abc", 3);
    ASSERT_TRUE(stream.setPosition(8));
    EXPECT_EQ(3, stream.getSize()); // moving alone does not grow the stream
    // The write lands at position 8, so the size becomes 9 and the gap from 3 to 7 is filled with
    // zeros.
    stream.write("z", 1);
    EXPECT_EQ(9, stream.getSize());
    EXPECT_EQ(bytes({'a', 'b', 'c', 0, 0, 0, 0, 0, 'z'}), stream.toVector());
}

TEST(MemoryStream, PositionsOutsideTheData)
{
    MemoryStream stream;
    char buffer[4] = {};
    EXPECT_TRUE(stream.setPosition(100));
    EXPECT_EQ(0, stream.getSize());
    EXPECT_EQ(0, stream.read(buffer, 4));

    // A negative position is refused and the old one stays in force, whereas 100 was accepted
    // although the stream is empty.
    EXPECT_FALSE(stream.setPosition(-1));
    EXPECT_EQ(100, stream.getPosition());

    // A length of zero or less does nothing. The position is 100 here, so even the zero filling of
    // a gap must not happen, and the size stays 0.
    EXPECT_EQ(0, stream.write("a", 0));
    EXPECT_EQ(0, stream.write("a", -5));
    EXPECT_EQ(0, stream.read(buffer, -5));
    EXPECT_EQ(0, stream.getSize());
}

TEST(MemoryStream, ManySmallWritesKeepEveryByte)
{
    // Crosses several growth steps; reads back through both interfaces of the one stream.
    auto stream = std::make_shared<MemoryStream>();
    // Both interface pointers share ownership of one object and therefore one position, which is
    // why the reading half has to rewind first.
    std::shared_ptr<OutputStream> out = stream;
    for (std::int32_t i = 0; i < 1000; ++i)
        ASSERT_TRUE(out->writeValue(i));
    EXPECT_EQ(4000, stream->getSize());
    std::shared_ptr<InputStream> in = stream;
    ASSERT_TRUE(in->setPosition(0));
    for (std::int32_t i = 0; i < 1000; ++i)
    {
        std::int32_t value = -1;
        ASSERT_TRUE(in->readValue(value));
        ASSERT_EQ(i, value);
    }
    std::int32_t value = 77;
    // At the end readValue reports failure and leaves the caller's variable as it was.
    EXPECT_FALSE(in->readValue(value));
    EXPECT_EQ(77, value);
}

TEST(MemoryStream, ConstructedFromBytes)
{
    const std::vector<char> data = counting(5);
    MemoryStream stream(data.data(), data.size());
    EXPECT_EQ(5, stream.getSize());
    // Unlike a stream that was filled by writing, this one stands at the start and can be read at
    // once.
    EXPECT_EQ(0, stream.getPosition());
    EXPECT_EQ(data, stream.toVector());
}

TEST(LengthPrefixedString, ByteForm)
{
    struct Case
    {
        std::string text;
        std::vector<char> expected;
    };
    // The count is four bytes, lowest first, with no terminator after the text. It counts bytes
    // and not characters, so the accented letter has 2. The text with a zero inside is built with
    // an explicit length, because a plain literal would end at that zero.
    const Case cases[] = {
        {"abc", bytes({3, 0, 0, 0, 'a', 'b', 'c'})},
        {"", bytes({0, 0, 0, 0})},
        {std::string("a\0b", 3), bytes({3, 0, 0, 0, 'a', 0, 'b'})},
        {"\xc3\xa9", bytes({2, 0, 0, 0, 0xc3, 0xa9})},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream;
        ASSERT_TRUE(stream.writeString(c.text));
        EXPECT_EQ(c.expected, stream.toVector()) << c.text;
        stream.setPosition(0);
        EXPECT_EQ(c.text, stream.readString());
        // Reading must consume the count and the text exactly, so that a following field would
        // start in the right place.
        EXPECT_EQ(stream.getSize(), stream.getPosition());
    }
}

TEST(LengthPrefixedString, LongTextRoundTrips)
{
    std::string text(100000, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    MemoryStream stream;
    stream.writeString(text);
    stream.writeString("next");
    stream.setPosition(0);
    EXPECT_EQ(text, stream.readString());
    // Comes out right only if the long read stopped exactly at its own last byte.
    EXPECT_EQ("next", stream.readString());
}

// Untrusted bytes: every bad count is refused with std::length_error before anything of the
// claimed size is allocated or read.
TEST(LengthPrefixedString, BadCountsAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<char> data;
    };
    // As signed 32-bit numbers the four full counts after the cut one are -1, -2^31, 4 with only 3
    // bytes behind it, and 2^31 - 1.
    const Case cases[] = {
        {"no count at all", {}},
        {"count cut short", bytes({3, 0})},
        {"negative count", bytes({0xff, 0xff, 0xff, 0xff, 'a'})},
        {"most negative count", bytes({0, 0, 0, 0x80})},
        {"count past the end", bytes({4, 0, 0, 0, 'a', 'b', 'c'})},
        {"huge count", bytes({0xff, 0xff, 0xff, 0x7f, 'a'})},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream(c.data.data(), c.data.size());
        EXPECT_THROW(stream.readString(), std::length_error) << c.what;
    }

    MemoryStream negative;
    negative.writeValue(std::int32_t(-1));
    negative.setPosition(0);
    try
    {
        // Returning normally falls through to FAIL(). The catch then compares the message as well,
        // so its text is part of what callers can rely on.
        negative.readString();
        FAIL();
    }
    catch (const std::length_error& e)
    {
        EXPECT_STREQ("vector too long", e.what());
    }
}

// A stream that reports a size but delivers fewer bytes (a file cut short while open), and counts
// what was asked of it.
class ShortStream : public BinaryInputStream
{
public:
    ShortStream(std::vector<char> data, std::int64_t claimedSize) : bytes(std::move(data)), claimed(claimedSize) {}

    int read(void* buffer, int n) override
    {
        // Counts what was requested, not what was delivered, so a test can tell whether a large
        // read was ever attempted.
        bytesAsked += n;
        // Delivers what is left, down to 0: with 6 bytes held and the position at 4, a request for
        // 5 gives 2.
        const int k = std::max(0, std::min(n, static_cast<int>(bytes.size()) - static_cast<int>(position)));
        std::copy_n(bytes.begin() + position, k, static_cast<char*>(buffer));
        position += k;
        return k;
    }
    bool setPosition(std::int64_t p) override
    {
        position = p;
        return true;
    }
    std::int64_t getPosition() override { return position; }
    // Reports the claimed size, which need not match the bytes held.
    std::int64_t getSize() override { return claimed; }

    std::vector<char> bytes;
    std::int64_t claimed;
    std::int64_t position = 0;
    std::int64_t bytesAsked = 0;
};

TEST(LengthPrefixedString, CheckedBeforeTheTextIsRead)
{
    // The claimed size of 6 is true: 2 bytes follow a count of 2^31 - 1, so the count alone is
    // enough to refuse it.
    ShortStream honest(bytes({0xff, 0xff, 0xff, 0x7f, 'a', 'b'}), 6);
    EXPECT_THROW(honest.readString(), std::length_error);
    EXPECT_EQ(4, honest.bytesAsked); // only the count was read

    // Here 5 passes the check against the claimed 996 remaining bytes, but the read then delivers
    // only 2. That shortfall must end in the same exception and not in a partly filled string.
    ShortStream liar(bytes({5, 0, 0, 0, 'a', 'b'}), 1000);
    EXPECT_THROW(liar.readString(), std::length_error);
}

TEST(StreamCounts, CountsAreCheckedAgainstWhatRemains)
{
    // Count 3 of 4-byte items followed by 12 bytes: accepted; followed by 11: refused.
    std::vector<char> data = bytes({3, 0, 0, 0});
    data.resize(4 + 12);
    {
        MemoryStream stream(data.data(), data.size());
        // 3 x 4 = 12 bytes are needed and exactly 12 remain. The items are left unread, so the
        // position is just behind the count.
        EXPECT_EQ(3, stream.readCount(4));
        EXPECT_EQ(4, stream.getPosition());
    }
    {
        MemoryStream stream(data.data(), data.size() - 1);
        EXPECT_THROW(stream.readCount(4), std::length_error);
    }
    {
        // The count is still 3, so even items of one byte cannot fit.
        MemoryStream stream(data.data(), 4); // nothing after the count: only a count of 0 fits
        EXPECT_THROW(stream.readCount(1), std::length_error);
        const std::vector<char> zero = bytes({0, 0, 0, 0});
        MemoryStream empty(zero.data(), zero.size());
        EXPECT_EQ(0, empty.readCount(8));
    }
}

class FileStreamOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs side by side, and the tests within one run,
        // from using the same file.
        path = getTemporaryFolder() + "reclarus-stream-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // Runs after a failed assertion too. In a test that made no file the removal just fails, and
    // the result is ignored.
    void TearDown() override { std::remove(path.c_str()); }

    std::string path;
};

TEST_F(FileStreamOnDisk, RoundTripOnDisk)
{
    {
        auto file = std::make_shared<FileStream>();
        ASSERT_TRUE(file->openForWriting(path));
        // A second owner of the same stream. Both pointers must go out of scope before the file is
        // closed and can be read back complete.
        std::shared_ptr<OutputStream> out = file;
        EXPECT_TRUE(out->writeValue(std::int32_t(-7)));
        EXPECT_TRUE(out->writeString("r\xc3\xa9verb"));
        EXPECT_TRUE(out->writeValue(2.5f));
        out->flush();
        // An int, the string's count, its 7 bytes (the accented letter takes two) and a float: 19
        // bytes.
        EXPECT_EQ(4 + 4 + 7 + 4, file->getPosition());
    } // the destructor closes the file

    auto file = std::make_shared<FileStream>();
    ASSERT_TRUE(file->openForReading(path));
    std::shared_ptr<InputStream> in = file;
    EXPECT_EQ(19, in->getSize());
    std::int32_t i = 0;
    float f = 0;
    EXPECT_TRUE(in->readValue(i));
    EXPECT_EQ("r\xc3\xa9verb", in->readString());
    EXPECT_TRUE(in->readValue(f));
    EXPECT_EQ(-7, i);
    EXPECT_EQ(2.5f, f);
    EXPECT_FALSE(in->readValue(f));

    // Skips the leading int and lands on the string's count, which readString needs to start from.
    EXPECT_TRUE(in->setPosition(4));
    EXPECT_EQ("r\xc3\xa9verb", in->readString());
    EXPECT_FALSE(in->setPosition(-1));
    EXPECT_EQ(0, file->write("x", 1)); // opened for reading only
}

TEST_F(FileStreamOnDisk, TruncatedFileIsRefused)
{
    {
        std::ofstream out(path, std::ios::binary);
        // The literal is split because a, b and c are hex digits and would be taken into the
        // preceding escape. The length is given since the text contains zeros. The count says 9,
        // but 3 bytes follow.
        out.write("\x09\x00\x00\x00" "abc", 7);
    }
    FileStream file;
    ASSERT_TRUE(file.openForReading(path));
    EXPECT_THROW(file.readString(), std::length_error);
}

TEST_F(FileStreamOnDisk, OpenWhileAnotherProgramWrites)
{
    std::ofstream writer(path, std::ios::binary);
    writer << "held";
    // The writer stays open, so its buffer must be flushed for the four bytes to be visible to the
    // reader.
    writer.flush();
    FileStream file;
    EXPECT_TRUE(file.openForReading(path));
    char buffer[4] = {};
    EXPECT_EQ(4, file.read(buffer, 4));
}

TEST(FileStream, MissingFileAndNoFile)
{
    FileStream file;
    EXPECT_FALSE(file.openForReading(getTemporaryFolder() + "reclarus-no-such-file"));
    EXPECT_FALSE(file.openForReading(getTemporaryFolder())); // a folder is no file
    EXPECT_FALSE(file.isOpen());

    char buffer[4] = {};
    // Without a file, read and write return 0 and setPosition returns false, while the size and
    // position queries below throw.
    EXPECT_EQ(0, file.read(buffer, 4));
    EXPECT_EQ(0, file.write(buffer, 4));
    EXPECT_FALSE(file.setPosition(0));
    try
    {
        file.getSize();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("Unable to get file size from WIN32 API", e.what());
    }
    try
    {
        file.getPosition();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("Unable to get file position from WIN32 API", e.what());
    }
    file.close(); // closing twice is harmless
}

TEST(TextConversion, RoundTrips)
{
    const std::string texts[] = {
        "",
        "plain ascii",
        "caf\xc3\xa9",                // U+00E9, two bytes
        "\xe6\xb7\xb7\xe9\x9f\xbf",   // two CJK characters, three bytes each
        "\xf0\x9f\x8e\xa7 headphones", // U+1F3A7, four bytes (a surrogate pair in UTF-16)
        "\xef\xbf\xbf",               // U+FFFF
        "\xf4\x8f\xbf\xbf",           // U+10FFFF, the last code point
    };
    for (const std::string& text : texts)
        EXPECT_EQ(text, wideToUtf8(utf8ToWide(text))) << text;

    // Round trips alone would also pass if both directions shared a mistake, so two results are
    // compared with wide literals, which the compiler encodes in the platform's own wchar_t form.
    EXPECT_EQ(std::wstring(L"caf\u00e9"), utf8ToWide("caf\xc3\xa9"));
    EXPECT_EQ(std::wstring(L"\U0001F3A7"), utf8ToWide("\xf0\x9f\x8e\xa7"));
}

TEST(TextConversion, MalformedInputThrows)
{
    const std::string malformed[] = {
        "\x80",             // stray continuation byte
        "\xc3",             // truncated two-byte sequence
        "abc\xe6\xb7",      // truncated three-byte sequence at the end
        "\xc3\x28",         // bad continuation byte
        "\xc0\xaf",         // overlong "/"
        "\xe0\x80\xaf",     // overlong "/" in three bytes
        "\xed\xa0\x80",     // encoded surrogate U+D800
        "\xf4\x90\x80\x80", // U+110000, past the last code point
        "\xff",             // no lead byte at all
    };
    // PrintToString escapes the bytes, so that a failure message stays readable although the text
    // is not valid UTF-8.
    for (const std::string& text : malformed)
        EXPECT_THROW(utf8ToWide(text), std::range_error) << testing::PrintToString(text);

    // A lone surrogate and the first value past U+10FFFF have no UTF-8 form. The second needs a
    // wchar_t of more than 16 bits to be held at all.
    EXPECT_THROW(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0xd800))), std::range_error);
    EXPECT_THROW(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), std::range_error);
}

TEST(TemporaryFolder, EndsWithSeparatorAndExists)
{
    const std::string folder = getTemporaryFolder();
    // Must stop the test on failure, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    // File names are appended directly to this folder, as the fixture above does, so the separator
    // has to be there already.
    EXPECT_EQ('/', folder.back());
    EXPECT_EQ(0, ::access(folder.c_str(), W_OK));
}
} // namespace
