#pragma once

// Custom data: named blocks of bytes that a processor keeps beside its parameters and saves with
// its state (after the parameter records), in presets and in snapshots.
//
// A processor with custom data implements BaseCustomData beside BaseAudioProcessor; the framework
// finds it by a cross-cast. A CustomDataItem holds the name and the bytes in a memory stream that
// readers read from position 0; its byte count is the stream's size.
//
//     CustomDataItem item("EarlyReflectionMagnitudes", magnitudes); // int32 rows, int32 length, floats
//     Signal<> back;
//     if (item.readSignal(back)) ...                                 // checked decoding
//
// Threading: getCustomData and setCustomData are called on the caller's thread (normally the
// message thread) and guard the processor's data against its audio thread themselves. An item is
// used by one thread at a time. Allocation: making and decoding items allocates.

#include "framework/MemoryStream.h"
#include "framework/Signal.h"

#include <memory>
#include <string>
#include <vector>

namespace quen::audio
{
struct CustomDataItem
{
    CustomDataItem() = default;

    // An item with the given bytes (the stream is shared, not copied), positioned at 0.
    CustomDataItem(const std::string& itemName, std::shared_ptr<files::MemoryStream> bytes);

    // The standard encoding of a signal block: int32 numChannels, int32 numSamples, then each
    // row's numSamples float32 values, channel after channel; the stream is positioned at 0.
    CustomDataItem(const std::string& itemName, const Signal<>& matrix);

    // Decodes the standard encoding from the start of the bytes. False, with matrix unchanged, when
    // the counts are negative or claim more values than the bytes hold.
    bool readSignal(Signal<>& matrix) const;

    std::string name;
    std::shared_ptr<files::MemoryStream> data;
};

class BaseCustomData
{
public:
    virtual ~BaseCustomData() = default;

    // Appends the processor's items; true when it added any.
    virtual bool getCustomData(std::vector<CustomDataItem>& items) = 0;

    // Takes over the items it knows; an empty list returns the processor to having no custom data.
    virtual bool setCustomData(const std::vector<CustomDataItem>& items) = 0;
};
} // namespace quen::audio
