#pragma once

// Signal blocks: rectangular arrays of samples (channels x samples) of float or complex<float>.
//
// Signal<T> is a value handle: copies share one SignalData storage, and every operation that
// writes makes the handle's storage private first (copy on write), so a write through one handle
// is never seen through another. Passing a block by value costs a reference-count update.
//
//     Signal<> a(2, 512, 0.0f);      // two channels of 512 zeros
//     Signal<> b = a;                // shares a's storage
//     b *= 0.5f;                     // b gets storage of its own; a is untouched
//
// Rows are 64-byte aligned and padded to whole 64-byte units. The handle's counts say how much
// of the storage is in use; after resize they may be smaller than the storage's own.
//
// The arithmetic runs through the checked vector calls (IppCalls.h): a failing primitive throws
// std::runtime_error("IPP exception: ..."). Blocks with 0 channels or 0 samples are valid
// operands; they produce blocks of the same counts and call no primitive. Two-operand operations
// loop over this block's channels and samples; the other operand must have at least as many
// (checked by assertions in debug builds).
//
// Threading: a storage may be shared by handles on different threads (its owner count is atomic);
// one handle, or a storage being written, must not be used by two threads at once.
// Allocation: constructors, resize to a larger size, makeUnique of a shared storage and every
// operation documented as returning a new block allocate; in-place operations on a private block
// do not.

#include <complex>
#include <concepts>
#include <cstddef>
#include <memory>
#include <vector>

namespace quen::audio
{
// The storage of a signal block: numChannels rows of rowStride values from one 64-byte aligned
// allocation. Always owned through std::shared_ptr and never copied as an object. The values are
// not initialised.
template <typename T>
class SignalData
{
public:
    static constexpr int alignment = 64;
    static constexpr int valuesPerUnit = alignment / static_cast<int>(sizeof(T));

    // Throws std::length_error for negative counts or a row too long to address, and
    // std::bad_alloc when the memory cannot be had.
    SignalData(int numChannels, int numSamples);
    ~SignalData();
    SignalData(const SignalData&) = delete;
    SignalData& operator=(const SignalData&) = delete;

    static int rowStrideFor(int numSamples);

    T* row(int channel) const { return data + static_cast<std::ptrdiff_t>(channel) * rowStride; }

    const int numSamples;
    const int numChannels;
    const int rowStride; // numSamples rounded up to whole 64-byte units; 0 for 0 samples
    T* const data;       // null when the storage holds no values
};

template <typename T = float>
class Signal
{
public:
    using ValueType = T;
    static constexpr bool isReal = std::same_as<T, float>;

    // The empty block: no channels, no samples, no storage.
    Signal() = default;

    // New storage of that size; the contents are not initialised.
    Signal(int numChannels, int numSamples);

    // New storage filled with value.
    Signal(int numChannels, int numSamples, float value) requires isReal;

    int getNumChannels() const { return numChannels; }
    int getNumSamples() const { return numSamples; }
    int getRowStride() const { return storage != nullptr ? storage->rowStride : 0; }

    // Row access. The write pointer makes the storage private first.
    const T* getReadPointer(int channel) const { return storage->row(channel); }
    T* getWritePointer(int channel)
    {
        makeUnique();
        return storage->row(channel);
    }

    // True when there is no storage or no samples (a block with samples and 0 channels is not empty).
    bool isEmpty() const { return storage == nullptr || numSamples == 0; }

    // The counts the storage was made for: resize within them allocates nothing.
    int getCapacityChannels() const { return storage != nullptr ? storage->numChannels : 0; }
    int getCapacitySamples() const { return storage != nullptr ? storage->numSamples : 0; }

    bool sharesStorageWith(const Signal& other) const { return storage != nullptr && storage == other.storage; }
    long getStorageUseCount() const { return storage.use_count(); }

    // Copy on write: when the storage is shared, this handle gets a private copy of all of it.
    void makeUnique();

    // Changes the counts. The storage is replaced (contents not initialised, nothing copied) only
    // when it is missing or too small, in which case this returns true.
    bool resize(int newNumChannels, int newNumSamples);

    // ---- float blocks: copies ------------------------------------------------------------------

    void clear() requires isReal;

    // Sets samples [startSample, endSample) to value; endSample -1 means numSamples, channel -1
    // means every channel.
    void fill(float value, int startSample = 0, int endSample = -1, int channel = -1) requires isReal;

    // Copies source's samples of each of this block's channels to this block from destStart.
    void copyFrom(int destStart, const Signal& source) requires isReal;

    // Copies source samples [sourceStart, sourceEnd) of each channel to this block from destStart.
    void copyRangeFrom(int destStart, const Signal& source, int sourceStart, int sourceEnd) requires isReal;

    // Fills destination (its own sample count) from this block's samples starting at sourceStart.
    void copyTo(int sourceStart, Signal& destination) const requires isReal;

    // count < 2: this block, shared. Otherwise a new block of count copies of row 0.
    Signal replicateFirstChannel(int count) const requires isReal;

    // ---- float blocks: reductions --------------------------------------------------------------

    float getSum() const requires isReal;
    std::vector<float> getChannelSums() const requires isReal;
    float getRms() const requires isReal;

    // ---- float blocks: arithmetic (new blocks, or in place) ------------------------------------

    Signal operator*(float k) const requires isReal;
    Signal operator/(float k) const requires isReal;
    Signal operator+(float k) const requires isReal;
    Signal& operator*=(float k) requires isReal;
    Signal& operator/=(float k) requires isReal;

    Signal operator*(const Signal& other) const requires isReal;
    Signal operator/(const Signal& other) const requires isReal;
    Signal operator+(const Signal& other) const requires isReal;
    Signal operator-(Signal other) const requires isReal;
    Signal& operator*=(const Signal& other) requires isReal;
    Signal& operator+=(const Signal& other) requires isReal; // an empty block becomes a share of other
    Signal& operator-=(const Signal& other) requires isReal;

    // ---- complex blocks ------------------------------------------------------------------------

    Signal<float> getMagnitude() const requires(!isReal);
    Signal<float> getPhase() const requires(!isReal); // atan2(im, re), in [-pi, pi]
    void writePhaseTo(Signal<float>& destination) const requires(!isReal);

private:
    int numChannels = 0;
    int numSamples = 0;
    std::shared_ptr<SignalData<T>> storage;
};

using ComplexSignal = Signal<std::complex<float>>;

// One channel: the sum of all rows (no scaling).
Signal<> sumChannels(const Signal<>& s);
Signal<> clampMax(const Signal<>& s, float maximum);
Signal<> clampMin(const Signal<>& s, float minimum);
Signal<> clamp(const Signal<>& s, float low, float high);
Signal<> abs(const Signal<>& s);
Signal<> ln(const Signal<>& s);
Signal<> operator/(float k, const Signal<>& s);

// magnitude x (cos phase + i sin phase), with the magnitude block's counts.
ComplexSignal fromPolar(const Signal<>& magnitude, const Signal<>& phase);

extern template class SignalData<float>;
extern template class SignalData<std::complex<float>>;
extern template class Signal<float>;
extern template class Signal<std::complex<float>>;
} // namespace quen::audio
