/*
 * Gives each channel of a format its loudspeaker position, labels and LFE frequency, looked up by
 * type code in one constant table. setDefaultLayout and setSpeakerType change the code list and
 * then bring descriptions, a second vector in the same channel order, into line with it; new
 * entries come from the SpeakerDescription constructor, which reads the table through rowOf.
 * speakerTypes is public, so code that edits it directly has to call updateSpeakerDescriptions
 * afterwards.
 */
#include "framework/ChannelFormat.h"

#include "framework/Translation.h"

#include <array>
#include <cstddef>
#include <stdexcept>

namespace quen::audio
{
namespace
{
struct SpeakerRow
{
    const char* abbreviation;
    const char* name;
    float x, y, z, lfeFrequency;
};

// Indexed by the SpeakerType value, so the rows must follow the order of that enum: speakerLfe = 5
// finds the sixth row. A new type needs a row at its own index and a larger array size.
constexpr std::array<SpeakerRow, 22> speakerTable = {{
    {"N/A", "Undefined", 0.0f, 0.0f, 0.0f, -1.0f},
    {"M", "Mono", 0.0f, 1.0f, 0.0f, -1.0f},
    {"L", "Left", -1.0f, 1.0f, 0.0f, -1.0f},
    {"R", "Right", 1.0f, 1.0f, 0.0f, -1.0f},
    {"C", "Center", 0.0f, 1.0f, 0.0f, -1.0f},
    {"LFE", "Low frequency effects", 0.0f, -1.0f, 0.0f, 120.0f},
    {"LS", "Left surround", -1.0f, -1.0f, 0.0f, -1.0f},
    {"RS", "Right surround", 1.0f, -1.0f, 0.0f, -1.0f},
    {"LC", "Left of center", -0.5f, 1.0f, 0.0f, -1.0f},
    {"RC", "Right of center", 0.5f, 1.0f, 0.0f, -1.0f},
    {"S", "Surround", 0.0f, -1.0f, 0.0f, -1.0f},
    {"SL", "Side left", -1.0f, 0.0f, 0.0f, -1.0f},
    {"SR", "Side right", 1.0f, 0.0f, 0.0f, -1.0f},
    {"TM", "Top middle", 0.0f, 0.0f, 1.0f, -1.0f},
    {"TFL", "Top front left", -1.0f, 1.0f, 1.0f, -1.0f},
    {"TFC", "Top front center", 0.0f, 1.0f, 1.0f, -1.0f},
    {"TFR", "Top front right", 1.0f, 1.0f, 1.0f, -1.0f},
    {"TRL", "Top rear left", -1.0f, -1.0f, 1.0f, -1.0f},
    {"TRC", "Top rear center", 0.0f, -1.0f, 1.0f, -1.0f},
    {"TRR", "Top rear right", 1.0f, -1.0f, 1.0f, -1.0f},
    {"TSL", "Top side left", -1.0f, 0.0f, 1.0f, -1.0f},
    {"TSR", "Top side right", 1.0f, 0.0f, 1.0f, -1.0f},
}};

const SpeakerRow& rowOf(int type)
{
    // Keeps the index inside the table: codes such as 22 or -3 land on row 0.
    return type >= 1 && type < static_cast<int>(speakerTable.size()) ? speakerTable[static_cast<std::size_t>(type)]
                                                                      : speakerTable[0];
}

// The standard layouts of 1 to 10 channels.
const std::vector<std::vector<int>>& standardLayouts()
{
    static const std::vector<std::vector<int>> layouts = {
        {},
        {speakerMono},
        {speakerLeft, speakerRight},
        {speakerLeft, speakerRight, speakerCenter},
        {speakerLeft, speakerRight, speakerLeftSurround, speakerRightSurround},
        {speakerLeft, speakerRight, speakerCenter, speakerLeftSurround, speakerRightSurround},
        {speakerLeft, speakerRight, speakerCenter, speakerLfe, speakerLeftSurround, speakerRightSurround},
        {speakerLeft, speakerRight, speakerCenter, speakerLeftSurround, speakerRightSurround, speakerSideLeft,
         speakerSideRight},
        {speakerLeft, speakerRight, speakerCenter, speakerLfe, speakerLeftSurround, speakerRightSurround,
         speakerSideLeft, speakerSideRight},
        {speakerLeft, speakerRight, speakerCenter, speakerLeftSurround, speakerRightSurround, speakerSideLeft,
         speakerSideRight, speakerTopSideLeft, speakerTopSideRight},
        {speakerLeft, speakerRight, speakerCenter, speakerLfe, speakerLeftSurround, speakerRightSurround,
         speakerSideLeft, speakerSideRight, speakerTopSideLeft, speakerTopSideRight},
    };
    return layouts;
}
} // namespace

// type keeps the code as given even when the table has no row for it: code 40 stays 40 but is
// labelled N/A.
SpeakerDescription::SpeakerDescription(int speakerType)
    : type(speakerType), x(rowOf(speakerType).x), y(rowOf(speakerType).y), z(rowOf(speakerType).z),
      lfeFrequency(rowOf(speakerType).lfeFrequency), abbreviation(rowOf(speakerType).abbreviation),
      name(editing::translate(rowOf(speakerType).name))
{
}

void ChannelFormat::updateSpeakerDescriptions()
{
    descriptions.resize(speakerTypes.size());
    // Makes new objects instead of changing the old ones, which copies of this format may still
    // share.
    for (std::size_t i = 0; i < speakerTypes.size(); ++i)
        descriptions[i] = std::make_shared<SpeakerDescription>(speakerTypes[i]);
}

void ChannelFormat::setSpeakerType(int index, int type)
{
    if (index < 0 || index >= getNumChannels())
        throw std::out_of_range("ChannelFormat::setSpeakerType: no such channel");
    // Brings both vectors to one length first, since the index was checked against speakerTypes
    // alone and is used on descriptions below.
    if (descriptions.size() != speakerTypes.size())
        updateSpeakerDescriptions();
    speakerTypes[static_cast<std::size_t>(index)] = type;
    descriptions[static_cast<std::size_t>(index)] = std::make_shared<SpeakerDescription>(type);
}

void ChannelFormat::setDefaultLayout(int count)
{
    // This result lasts only for counts outside 1 to 10: stereo set to 12 keeps L and R and gains
    // ten Undefined channels, and a negative count leaves none.
    speakerTypes.resize(static_cast<std::size_t>(count < 0 ? 0 : count), speakerUndefined);
    const auto& layouts = standardLayouts();
    if (count >= 1 && count < static_cast<int>(layouts.size()))
        speakerTypes = layouts[static_cast<std::size_t>(count)];
    updateSpeakerDescriptions();
}
} // namespace quen::audio
