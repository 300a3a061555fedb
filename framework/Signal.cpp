/*
 * Implements sample blocks as counted handles over shared, padded storage, with IPP doing the work
 * row by row. Writing goes through getWritePointer, which calls makeUnique, so a shared storage is
 * copied before the first value changes. Most arithmetic is a small lambda handed to mapToNew,
 * which fills a fresh block, or to mapInPlace, which overwrites the block's own rows. Loops use
 * the handle's counts, while makeUnique and resize look at the storage's counts, which can be
 * larger. Complex blocks are split by getMagnitude and getPhase and joined again by fromPolar.
 */
#include "framework/Signal.h"

#include "framework/IppCalls.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace quen::audio
{
namespace
{
// The product is formed in 64 bits because channels times stride can exceed an int. A size of zero
// gives null without asking IPP for memory, so a null from ippsMalloc_8u_L can only mean failure.
template <typename T>
T* allocateValues(int numChannels, int rowStride)
{
    const std::int64_t bytes = std::int64_t{numChannels} * rowStride * std::int64_t{sizeof(T)};
    if (bytes == 0)
        return nullptr;
    auto* data = ippsMalloc_8u_L(bytes);
    if (data == nullptr)
        throw std::bad_alloc();
    return reinterpret_cast<T*>(data);
}

// Both types are a real float followed by an imaginary one, so the pointer can be reinterpreted
// without copying.
Ipp32fc* asIpp(std::complex<float>* p) { return reinterpret_cast<Ipp32fc*>(p); }
const Ipp32fc* asIpp(const std::complex<float>* p) { return reinterpret_cast<const Ipp32fc*>(p); }

// A new block of s's counts; row c is computed from s's row c by op(c, source, destination, length).
template <typename Op>
Signal<> mapToNew(const Signal<>& s, Op op)
{
    Signal<> result(s.getNumChannels(), s.getNumSamples());
    // IPP treats a length of 0 as an error, and a default block has no storage to take a row from,
    // so blocks without samples skip the calls.
    if (s.getNumSamples() > 0)
        for (int c = 0; c < s.getNumChannels(); ++c)
            ipp::check(op(c, s.getReadPointer(c), result.getWritePointer(c), s.getNumSamples()));
    return result;
}

// s's rows overwritten in place by op(c, row, row, length).
template <typename Op>
void mapInPlace(Signal<>& s, Op op)
{
    if (s.getNumSamples() > 0)
        for (int c = 0; c < s.getNumChannels(); ++c)
        {
            // Fetched before op runs, because this call may move s to private storage. Source and
            // destination are then the same row of that new storage.
            float* row = s.getWritePointer(c);
            ipp::check(op(c, row, row, s.getNumSamples()));
        }
}

// An operand may be larger than the block, never smaller. If the block has no samples its channel
// count does not matter, and the reverse. The casts keep the parameters used when assertions are
// compiled out.
void assertCovers(const Signal<>& operand, const Signal<>& block)
{
    assert(operand.getNumChannels() >= block.getNumChannels() || block.getNumSamples() == 0);
    assert(operand.getNumSamples() >= block.getNumSamples() || block.getNumChannels() == 0);
    (void) operand;
    (void) block;
}
} // namespace

// ---- storage ------------------------------------------------------------------------------------

template <typename T>
int SignalData<T>::rowStrideFor(int numSamples)
{
    if (numSamples < 0)
        throw std::length_error("Signal: negative sample count");
    // Rounds up to whole 64-byte units, 16 floats or 8 complex values: 100 samples become (100 +
    // 15) / 16 * 16 = 112 floats, or 104 complex values. The 64-bit sum cannot overflow for counts
    // near INT_MAX.
    const std::int64_t stride = (std::int64_t{numSamples} + valuesPerUnit - 1) / valuesPerUnit * valuesPerUnit;
    // Every row must stay addressable by one primitive call, whose lengths are ints of bytes.
    if (stride * std::int64_t{sizeof(T)} > INT_MAX)
        throw std::length_error("Signal: row too long");
    return static_cast<int>(stride);
}

// Members are initialised in the order of their declaration, so both counts are checked and
// rowStride is known before anything is allocated. An exception from the checks therefore leaves
// no memory behind.
template <typename T>
SignalData<T>::SignalData(int channels, int samples)
    : numSamples(samples),
      numChannels(channels >= 0 ? channels : throw std::length_error("Signal: negative channel count")),
      rowStride(rowStrideFor(samples)),
      data(allocateValues<T>(channels, rowStride))
{
}

// Memory from ippsMalloc must go back through ippsFree, not free or delete.
template <typename T>
SignalData<T>::~SignalData()
{
    ippsFree(data);
}

// ---- handle ------------------------------------------------------------------------------------

template <typename T>
Signal<T>::Signal(int channels, int samples)
    : numChannels(channels), numSamples(samples), storage(std::make_shared<SignalData<T>>(channels, samples))
{
}

// Delegates to the constructor that leaves the values unset, then writes them; the storage is new
// and unshared, so fill copies nothing.
template <typename T>
Signal<T>::Signal(int channels, int samples, float value) requires(isReal) : Signal(channels, samples)
{
    fill(value);
}

// Copies the storage at its full size, not just the part this handle uses: a handle resized to 1 x
// 100 over a 2 x 512 storage gets 2 x 512 again, so growing back later still needs no allocation.
// Other handles keep the old storage, and pointers fetched from this handle earlier still refer to
// that one.
template <typename T>
void Signal<T>::makeUnique()
{
    if (storage == nullptr || storage.use_count() <= 1)
        return;
    auto copy = std::make_shared<SignalData<T>>(storage->numChannels, storage->numSamples);
    // Rows are copied as bytes, padding included, so one primitive serves both value types. The
    // product fits an int because rowStrideFor refuses longer rows.
    const int rowBytes = storage->rowStride * static_cast<int>(sizeof(T));
    if (rowBytes > 0)
        for (int c = 0; c < storage->numChannels; ++c)
            ipp::check(ippsCopy_8u(reinterpret_cast<const Ipp8u*>(storage->row(c)),
                                   reinterpret_cast<Ipp8u*>(copy->row(c)), rowBytes));
    storage = std::move(copy);
}

// A replacement has exactly the new counts, not the larger of old and new: a 2 x 512 storage
// resized to 4 x 100 becomes 4 x 100, and going back to 512 samples allocates again. Without a
// replacement the storage may stay shared, and only this handle's counts change.
template <typename T>
bool Signal<T>::resize(int newNumChannels, int newNumSamples)
{
    const bool replace = storage == nullptr || storage->numChannels < newNumChannels
                      || storage->numSamples < newNumSamples;
    if (replace)
        storage = std::make_shared<SignalData<T>>(newNumChannels, newNumSamples);
    numChannels = newNumChannels;
    numSamples = newNumSamples;
    return replace;
}

// ---- copies ------------------------------------------------------------------------------------

template <typename T>
void Signal<T>::clear() requires isReal
{
    fill(0.0f);
}

template <typename T>
void Signal<T>::fill(float value, int startSample, int endSample, int channel) requires isReal
{
    const int end = endSample < 0 ? numSamples : endSample;
    const int count = end - startSample;
    // Leaves before getWritePointer, which needs a storage to point into.
    if (count <= 0 || numChannels == 0)
        return;
    assert(startSample >= 0 && end <= numSamples);
    // Turns the channel argument into a half-open range: with 4 channels, -1 gives [0, 4) and 2
    // gives [2, 3).
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? numChannels : channel + 1;
    for (int c = first; c < last; ++c)
        ipp::check(ippsSet_32f(value, getWritePointer(c) + startSample, count));
}

template <typename T>
void Signal<T>::copyFrom(int destStart, const Signal& source) requires isReal
{
    copyRangeFrom(destStart, source, 0, source.numSamples);
}

// Row c of source goes to row c here, and further source rows are ignored. An empty or reversed
// range does nothing.
template <typename T>
void Signal<T>::copyRangeFrom(int destStart, const Signal& source, int sourceStart, int sourceEnd) requires isReal
{
    const int count = sourceEnd - sourceStart;
    if (count <= 0 || numChannels == 0)
        return;
    assert(source.numChannels >= numChannels && destStart >= 0 && destStart + count <= numSamples);
    for (int c = 0; c < numChannels; ++c)
        ipp::copy(source.getReadPointer(c) + sourceStart, getWritePointer(c) + destStart, count);
}

// The destination's sample count decides how much is copied, so it must be sized beforehand. Rows
// it has beyond this block's channels keep their contents.
template <typename T>
void Signal<T>::copyTo(int sourceStart, Signal& destination) const requires isReal
{
    if (destination.numSamples <= 0 || numChannels == 0)
        return;
    assert(destination.numChannels >= numChannels && sourceStart + destination.numSamples <= numSamples);
    for (int c = 0; c < numChannels; ++c)
        ipp::copy(getReadPointer(c) + sourceStart, destination.getWritePointer(c), destination.numSamples);
}

// The shortcut returns the block with its channels as they are, so a stereo block asked for 1
// stays stereo.
template <typename T>
Signal<T> Signal<T>::replicateFirstChannel(int count) const requires isReal
{
    if (count < 2)
        return *this;
    Signal result(count, numSamples);
    for (int c = 0; c < count; ++c)
        ipp::copy(getReadPointer(0), result.getWritePointer(c), numSamples);
    return result;
}

// ---- reductions --------------------------------------------------------------------------------

template <typename T>
float Signal<T>::getSum() const requires isReal
{
    float total = 0.0f;
    for (const float s : getChannelSums())
        total += s;
    return total;
}

// Gives one entry per channel; without samples these stay at 0. The hint asks IPP for speed over
// accuracy.
template <typename T>
std::vector<float> Signal<T>::getChannelSums() const requires isReal
{
    std::vector<float> sums(static_cast<std::size_t>(numChannels), 0.0f);
    if (numSamples > 0)
        for (int c = 0; c < numChannels; ++c)
            ipp::check(ippsSum_32f(getReadPointer(c), numSamples, &sums[static_cast<std::size_t>(c)], ippAlgHintFast));
    return sums;
}

// Takes the root mean square over the values of all channels together, not the mean of per-channel
// results. Rows {3, 0} and {0, 4} have norms 3 and 4, so the result is sqrt((9 + 16) / 4) = 2.5.
template <typename T>
float Signal<T>::getRms() const requires isReal
{
    // Without values the division below would be 0 / 0.
    if (numChannels == 0 || numSamples == 0)
        return 0.0f;
    float sumOfSquares = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        float norm = 0.0f;
        ipp::check(ippsNorm_L2_32f(getReadPointer(c), numSamples, &norm));
        // The L2 norm is already a square root, so it is squared again before channels are added.
        sumOfSquares += norm * norm;
    }
    return std::sqrt(sumOfSquares / (static_cast<float>(numChannels) * static_cast<float>(numSamples)));
}

// ---- arithmetic --------------------------------------------------------------------------------

template <typename T>
Signal<T> Signal<T>::operator*(float k) const requires isReal
{
    return mapToNew(*this, [k](int, const float* s, float* d, int n) { return ippsMulC_32f(s, k, d, n); });
}

template <typename T>
Signal<T> Signal<T>::operator/(float k) const requires isReal
{
    return mapToNew(*this, [k](int, const float* s, float* d, int n) { return ippsDivC_32f(s, k, d, n); });
}

template <typename T>
Signal<T> Signal<T>::operator+(float k) const requires isReal
{
    return mapToNew(*this, [k](int, const float* s, float* d, int n) { return ippsAddC_32f(s, k, d, n); });
}

template <typename T>
Signal<T>& Signal<T>::operator*=(float k) requires isReal
{
    mapInPlace(*this, [k](int, const float* s, float* d, int n) { return ippsMulC_32f(s, k, d, n); });
    return *this;
}

template <typename T>
Signal<T>& Signal<T>::operator/=(float k) requires isReal
{
    mapInPlace(*this, [k](int, const float* s, float* d, int n) { return ippsDivC_32f(s, k, d, n); });
    return *this;
}

template <typename T>
Signal<T> Signal<T>::operator*(const Signal& other) const requires isReal
{
    assertCovers(other, *this);
    return mapToNew(*this, [&](int c, const float* s, float* d, int n) { return ippsMul_32f(s, other.getReadPointer(c), d, n); });
}

template <typename T>
Signal<T> Signal<T>::operator/(const Signal& other) const requires isReal
{
    assertCovers(other, *this);
    // ippsDiv_32f takes the divisor first, so other comes before s to give s / other.
    return mapToNew(*this, [&](int c, const float* s, float* d, int n) { return ippsDiv_32f(other.getReadPointer(c), s, d, n); });
}

template <typename T>
Signal<T> Signal<T>::operator+(const Signal& other) const requires isReal
{
    assertCovers(other, *this);
    return mapToNew(*this, [&](int c, const float* s, float* d, int n) { return ippsAdd_32f(s, other.getReadPointer(c), d, n); });
}

template <typename T>
Signal<T> Signal<T>::operator-(Signal other) const requires isReal
{
    assertCovers(other, *this);
    // ippsSub_32f subtracts its first operand from its second, so other comes first: 5 - 3 is
    // passed as 3, 5.
    return mapToNew(*this, [&](int c, const float* s, float* d, int n) { return ippsSub_32f(other.getReadPointer(c), s, d, n); });
}

template <typename T>
Signal<T>& Signal<T>::operator*=(const Signal& other) requires isReal
{
    assertCovers(other, *this);
    // other's row is looked up inside the lambda, after mapInPlace has made this block private.
    // Hence a *= a reads the same new storage it writes, and another handle on the old storage
    // still supplies the old values.
    mapInPlace(*this, [&](int c, const float* s, float* d, int n) { return ippsMul_32f(s, other.getReadPointer(c), d, n); });
    return *this;
}

template <typename T>
Signal<T>& Signal<T>::operator+=(const Signal& other) requires isReal
{
    // Lets a sum start from a default block: the first += takes other's counts and shares its
    // storage, and the second one moves to private storage before writing, so the first operand is
    // not changed.
    if (isEmpty())
        return *this = other;
    assertCovers(other, *this);
    mapInPlace(*this, [&](int c, const float* s, float* d, int n) { return ippsAdd_32f(s, other.getReadPointer(c), d, n); });
    return *this;
}

template <typename T>
Signal<T>& Signal<T>::operator-=(const Signal& other) requires isReal
{
    assertCovers(other, *this);
    mapInPlace(*this, [&](int c, const float* s, float* d, int n) { return ippsSub_32f(other.getReadPointer(c), s, d, n); });
    return *this;
}

// ---- complex blocks ----------------------------------------------------------------------------

template <typename T>
Signal<float> Signal<T>::getMagnitude() const requires(!isReal)
{
    Signal<float> result(numChannels, numSamples);
    if (numSamples > 0)
        for (int c = 0; c < numChannels; ++c)
            ipp::check(ippsMagnitude_32fc(asIpp(getReadPointer(c)), result.getWritePointer(c), numSamples));
    return result;
}

template <typename T>
Signal<float> Signal<T>::getPhase() const requires(!isReal)
{
    Signal<float> result(numChannels, numSamples);
    writePhaseTo(result);
    return result;
}

// Writes into the caller's block, which may be larger; its counts and the values beyond this
// block's stay as they are. Reusing an unshared destination avoids the allocation getPhase makes.
template <typename T>
void Signal<T>::writePhaseTo(Signal<float>& destination) const requires(!isReal)
{
    if (numSamples == 0)
        return;
    assert(destination.getNumChannels() >= numChannels && destination.getNumSamples() >= numSamples);
    destination.makeUnique();
    for (int c = 0; c < numChannels; ++c)
        ipp::check(ippsPhase_32fc(asIpp(getReadPointer(c)), destination.getWritePointer(c), numSamples));
}

// ---- free functions ----------------------------------------------------------------------------

Signal<> sumChannels(const Signal<>& s)
{
    Signal<> result(1, s.getNumSamples());
    const int n = s.getNumSamples();
    if (n == 0 || s.getNumChannels() == 0)
        return result;
    float* out = result.getWritePointer(0);
    // The new block holds no defined values, so row 0 is copied rather than added; the remaining
    // rows are then added in place.
    ipp::copy(s.getReadPointer(0), out, n);
    for (int c = 1; c < s.getNumChannels(); ++c)
        ipp::check(ippsAdd_32f(out, s.getReadPointer(c), out, n));
    return result;
}

// The limit is passed twice, as the level to compare with and as the value to store: with maximum
// 1, 1.5 becomes 1 and 0.5 stays.
Signal<> clampMax(const Signal<>& s, float maximum)
{
    return mapToNew(s, [=](int, const float* x, float* d, int n) { return ippsThreshold_GTVal_32f(x, d, n, maximum, maximum); });
}

Signal<> clampMin(const Signal<>& s, float minimum)
{
    return mapToNew(s, [=](int, const float* x, float* d, int n) { return ippsThreshold_LTVal_32f(x, d, n, minimum, minimum); });
}

Signal<> clamp(const Signal<>& s, float low, float high)
{
    return mapToNew(s, [=](int, const float* x, float* d, int n) {
        return ippsThreshold_LTValGTVal_32f(x, d, n, low, low, high, high);
    });
}

Signal<> abs(const Signal<>& s)
{
    return mapToNew(s, [](int, const float* x, float* d, int n) { return ippsAbs_32f(x, d, n); });
}

// Zero gives minus infinity and a negative value gives NaN, so callers that need finite results
// apply clampMin with a positive minimum first.
Signal<> ln(const Signal<>& s)
{
    return mapToNew(s, [](int, const float* x, float* d, int n) { return ippsLn_32f(x, d, n); });
}

// Divides the constant by each sample, the reverse of the member operator/: 1 / s turns 4 into
// 0.25.
Signal<> operator/(float k, const Signal<>& s)
{
    return mapToNew(s, [k](int, const float* x, float* d, int n) { return ippsDivCRev_32f(x, k, d, n); });
}

// The loop follows magnitude's counts, so phase must have at least as many channels and samples.
// Magnitude 2 with phase pi/2 gives about 0 + 2i.
ComplexSignal fromPolar(const Signal<>& magnitude, const Signal<>& phase)
{
    ComplexSignal result(magnitude.getNumChannels(), magnitude.getNumSamples());
    const int n = magnitude.getNumSamples();
    if (n > 0)
        for (int c = 0; c < magnitude.getNumChannels(); ++c)
            ipp::check(ippsPolarToCart_32fc(magnitude.getReadPointer(c), phase.getReadPointer(c),
                                            asIpp(result.getWritePointer(c)), n));
    return result;
}

// The member templates are defined only here, and the header declares these instantiations extern,
// so other sources link to them. Another value type would need its own pair of lines. Members
// whose requires clause does not hold for a type are left out of its instantiation.
template class SignalData<float>;
template class SignalData<std::complex<float>>;
template class Signal<float>;
template class Signal<std::complex<float>>;
} // namespace quen::audio
