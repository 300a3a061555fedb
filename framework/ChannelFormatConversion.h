#pragma once

// A small processor ("Channel format converter") that remixes a block from its input channel
// layout to its output layout through a gain matrix: row j holds the gains from every input
// channel into output channel j.
//
//     ChannelFormatConversion converter;
//     converter.setFormats(surround51, stereo);   // matrix from the speaker positions
//     Signal<> y = converter.process(x, false);   // 6 channels in, 2 out
//
// setFormats derives the matrix from the speakers' positions: the gain falls from 1 at a
// horizontal distance of 1 or less to 0 at distance 2 (left and right do not feed each other,
// centre speakers take both sides), and, when the output has speakers at different depths, in
// the same way from front to rear; each row is then divided by its sum. setMidSideMatrix installs
// the 2 x 2 mid/side matrix instead, which is its own inverse.
//
// Formats whose sample rates differ are stored (the listeners hear of them) but refused: the
// matrix is emptied, so that no matrix made for other formats is applied, and every further call
// with the same formats reports the same failure. process mixes only what the matrix, the input
// format and the block all have: output channels without a matrix row stay silent.
//
// Threading: setFormats, setMidSideMatrix and process exclude each other through the converter's
// own re-entrant lock; the engine calls them with its processing lock already held, so that lock
// is always taken first. Allocation: setFormats and process (the output block) allocate;
// processInto reuses the caller's block when it is private and large enough.

#include "framework/BaseAudioProcessor.h"
#include "framework/Signal.h"

#include <mutex>
#include <string>

namespace quen::audio
{
class ChannelFormatConversion : public BaseAudioProcessor
{
public:
    static constexpr float midSideGain = 0.70710677f;

    ChannelFormatConversion() = default;
    ~ChannelFormatConversion() override = default;

    // True when the formats are usable (equal sample rates), also when they were already stored.
    bool setFormats(const ChannelFormat& input, const ChannelFormat& output) override;

    using BaseAudioProcessor::process;
    // The input itself for bypass, a block without storage or a block of 0 samples; otherwise a
    // new block of the output format's channel count.
    Signal<> process(const Signal<>& input, bool bypass) override;

    // The mix of process into output, resized to the output format's channel count x the input's
    // samples (0 for a block without storage): for callers on the audio thread that keep their
    // output block.
    void processInto(const Signal<>& input, Signal<>& output);

    // matrix = [[s, s], [s, -s]], s = 1 / sqrt(2): left/right to mid/side and back.
    void setMidSideMatrix();

    std::string getName() override;

    // A copy of the current matrix (output channels x input channels; empty before any setup).
    Signal<> getMatrix();

private:
    std::recursive_mutex lock;
    Signal<> matrix;
};
} // namespace quen::audio
