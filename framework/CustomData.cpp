/*
 * Packs a signal block into a named byte stream and unpacks it again; the constructor and
 * readSignal must keep the same field order, counts first and then whole rows.
 */
#include "framework/CustomData.h"

#include <climits>
#include <cstdint>
#include <utility>

namespace quen::audio
{
CustomDataItem::CustomDataItem(const std::string& itemName, std::shared_ptr<files::MemoryStream> bytes)
    : name(itemName), data(std::move(bytes))
{
    // An empty stream replaces a null one, so the rewind below has an object to work on.
    if (data == nullptr)
        data = std::make_shared<files::MemoryStream>();
    data->setPosition(0);
}

CustomDataItem::CustomDataItem(const std::string& itemName, const Signal<>& matrix)
    : name(itemName), data(std::make_shared<files::MemoryStream>())
{
    const std::int32_t channels = matrix.getNumChannels();
    const std::int32_t samples = matrix.getNumSamples();
    data->writeValue(channels);
    data->writeValue(samples);
    if (samples > 0)
        for (int c = 0; c < channels; ++c)
            data->write(matrix.getReadPointer(c), samples * static_cast<int>(sizeof(float)));
    data->setPosition(0);
}

bool CustomDataItem::readSignal(Signal<>& matrix) const
{
    if (data == nullptr)
        return false;
    data->setPosition(0);
    std::int32_t channels = 0, samples = 0;
    if (!data->readValue(channels) || !data->readValue(samples) || channels < 0 || samples < 0)
        return false;
    const std::int64_t rowBytes = std::int64_t{samples} * std::int64_t{sizeof(float)};
    // The row limit keeps the int byte count below from overflowing. After the 8-byte header, 2
    // channels of 3 samples need 2 x 12 = 24 remaining bytes.
    if (rowBytes > INT_MAX || std::int64_t{channels} * rowBytes > data->getRemaining())
        return false;
    // Decoding into a temporary leaves matrix untouched if a later row comes up short.
    Signal<> decoded(channels, samples);
    if (samples > 0)
        for (int c = 0; c < channels; ++c)
            if (!data->readFully(decoded.getWritePointer(c), samples * static_cast<int>(sizeof(float))))
                return false;
    matrix = std::move(decoded);
    return true;
}
} // namespace quen::audio
