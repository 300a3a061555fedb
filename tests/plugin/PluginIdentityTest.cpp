// Version numbers from version texts.

#include "plugin/PluginIdentity.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks how a version text is packed into one integer, the major number read alone, and the fixed
// identity codes.
TEST(PluginIdentity, VersionNumbersFromTexts)
{
    const std::vector<std::pair<const char*, std::int32_t>> cases = {
        { "3.0.4", 0x30004 }, { "2.0.2", 0x20002 }, { "3", 0x30000 }, { "3.1", 0x30100 },
        { "10.2.3.4", 0xA0203 }, { "", 0 }, { "x.y.z", 0 }, { "3.0.4beta", 0x30004 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(number, quen::versionNumberFromText(text)) << text;

    EXPECT_EQ(3, quen::majorVersionFromText("3.0.4"));
    EXPECT_EQ(12, quen::majorVersionFromText("12"));
    EXPECT_EQ(quen::identity::manufacturerCode, 0x5155454E);
    EXPECT_EQ(quen::identity::pluginCode, 0x52434C33);
}
} // namespace
