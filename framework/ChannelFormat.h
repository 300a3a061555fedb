#pragma once

// Channel formats: the loudspeaker position of every channel, in channel order, with a description
// of each position, and the sample rate.
//
//     ChannelFormat format;
//     format.setDefaultLayout(6);     // L R C LFE LS RS
//     format.sampleRate = 48000.0;
//     format.descriptions[3]->lfeFrequency;   // 120
//
// Speaker type codes (x: left -1 .. right 1, y: rear -1 .. front 1, z: 0 at ear level, 1 above):
// 0 N/A Undefined, 1 M Mono, 2 L, 3 R, 4 C, 5 LFE, 6 LS, 7 RS, 8 LC, 9 RC, 10 S, 11 SL, 12 SR,
// 13 TM, 14 TFL, 15 TFC, 16 TFR, 17 TRL, 18 TRC, 19 TRR, 20 TSL, 21 TSR. Codes outside 1..21 are
// described as code 0.
//
// A format is a value; its copies share the descriptions. Two formats match (matches) when their
// sample rates and speaker-type lists are equal; the descriptions are not compared.
//
// Threading: a plain value; one thread at a time. A description's name is translated when the
// description is made (Translation.h), so a later change of language leaves it as it was.
// Allocation: making descriptions and changing the layout allocate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quen::audio
{
// The speaker type codes.
enum SpeakerType : std::int32_t
{
    speakerUndefined = 0,
    speakerMono = 1,
    speakerLeft = 2,
    speakerRight = 3,
    speakerCenter = 4,
    speakerLfe = 5,
    speakerLeftSurround = 6,
    speakerRightSurround = 7,
    speakerLeftOfCenter = 8,
    speakerRightOfCenter = 9,
    speakerSurround = 10,
    speakerSideLeft = 11,
    speakerSideRight = 12,
    speakerTopMiddle = 13,
    speakerTopFrontLeft = 14,
    speakerTopFrontCenter = 15,
    speakerTopFrontRight = 16,
    speakerTopRearLeft = 17,
    speakerTopRearCenter = 18,
    speakerTopRearRight = 19,
    speakerTopSideLeft = 20,
    speakerTopSideRight = 21,
};

struct SpeakerDescription
{
    // Filled from the table of the type (codes outside 1..21 as code 0); the full name passes
    // through the translation hook now.
    explicit SpeakerDescription(int speakerType);

    std::int32_t type;
    float x;
    float y;
    float z;
    float lfeFrequency; // 120 for the low-frequency-effects channel, -1 for every other type
    std::string abbreviation;
    std::string name;
};

struct ChannelFormat
{
    int getNumChannels() const { return static_cast<int>(speakerTypes.size()); }

    // One new description per speaker type.
    void updateSpeakerDescriptions();

    // Sets the type of channel index and gives it a new description; std::out_of_range when the
    // channel does not exist.
    void setSpeakerType(int index, int type);

    // count channels in the standard layout of 1 to 10 channels; other counts keep the codes of
    // the channels that remain and add Undefined ones.
    void setDefaultLayout(int count);

    // Equal sample rates and equal speaker-type lists.
    bool matches(const ChannelFormat& other) const
    {
        return sampleRate == other.sampleRate && speakerTypes == other.speakerTypes;
    }

    std::vector<int> speakerTypes;
    std::vector<std::shared_ptr<SpeakerDescription>> descriptions;
    double sampleRate = 0.0;
};
} // namespace quen::audio
