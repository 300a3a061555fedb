"""The dereverberation engine's framing and its "Voice" path, in numpy.

Training computes its features and targets here, and evaluation runs the trained network through
the same path, so that what the network learns is what the plug-in feeds it:

- frame size N = nearest power of two of trunc(fs / 25) (2048 at 44.1 and 48 kHz), hop N / 4;
- the engine's windows: analysis (2 / N) * Hann(N), synthesis a centred Hann(N / 2) divided by
  analysis * N (Hann with the half-sample offset), unscaled transforms;
- priming: the stream is preceded by three frames that start 3, 2 and 1 hops before it, so frame k
  (counting the priming frames from 0) starts at sample (k - 3) * hop;
- the network input is the mean magnitude over the channels times N / 2, its first `num_bins` bins;
- the network's output frame is the dry mask; the reverb mask E = 1 - dry mask goes through the
  engine's mask smoothing (rises at once, falls by w = clamp(levelRatio - 0.8, 0, 1) of the
  difference), and with the default parameters the output magnitude is M * clamp(1 - g, 0, 1).

Everything here is offline: the plug-in's output is this output delayed by its reported latency.
"""

import numpy as np

OVERLAP = 4
PRIMING_FRAMES = OVERLAP - 1


def nearest_power_of_two(value):
    """The smallest power of two p >= value, or p / 2 when p / 2 is at least as near."""
    value = int(value)
    if value <= 1:
        return 1
    p = 1
    while p < value:
        p *= 2
    return p // 2 if value - p // 2 <= p - value else p


def frame_size(sample_rate):
    return nearest_power_of_two(int(sample_rate / 25))


def hann(length):
    i = np.arange(length, dtype=np.float64)
    return 0.5 - 0.5 * np.cos(2.0 * np.pi * (i + 0.5) / length)


def engine_windows(n):
    """(analysis, synthesis) windows of the engine for frame size n, as float64."""
    analysis = (2.0 / n) * hann(n)
    half = n // 2
    placed = np.zeros(n)
    placed[(n - half) // 2:(n - half) // 2 + half] = hann(half)
    synthesis = placed / (analysis * n)
    return analysis, synthesis


class Framing:
    """Frames, spectra and overlap-add of the engine for one sample rate."""

    def __init__(self, sample_rate):
        self.sample_rate = sample_rate
        self.n = frame_size(sample_rate)
        self.hop = self.n // OVERLAP
        self.bins = self.n // 2 + 1
        self.analysis, self.synthesis = engine_windows(self.n)

    def num_frames(self, num_samples):
        """Frames (priming frames included) whose hop of output lies inside the signal."""
        return PRIMING_FRAMES + (num_samples + self.hop - 1) // self.hop

    def frames(self, x):
        """x: [samples] or [channels, samples] -> [channels, frames, n] time frames (float64)."""
        x = np.atleast_2d(np.asarray(x, dtype=np.float64))
        k = self.num_frames(x.shape[1])
        pad_front = PRIMING_FRAMES * self.hop
        total = pad_front + (k - PRIMING_FRAMES) * self.hop + self.n
        padded = np.zeros((x.shape[0], total))
        padded[:, pad_front:pad_front + x.shape[1]] = x
        idx = np.arange(k)[:, None] * self.hop + np.arange(self.n)[None, :]
        return padded[:, idx]

    def spectra(self, x):
        """Complex spectra [channels, frames, N/2 + 1] of the analysis-windowed frames."""
        return np.fft.rfft(self.frames(x) * self.analysis, axis=-1)

    def overlap_add(self, spectra, num_samples):
        """Inverse of `spectra` for unchanged frames: [channels, frames, bins] -> [channels, samples]."""
        # numpy's irfft divides by n; the engine's inverse transform does not.
        frames = np.fft.irfft(spectra, n=self.n, axis=-1) * self.n * self.synthesis
        ch, k, _ = frames.shape
        pad_front = PRIMING_FRAMES * self.hop
        out = np.zeros((ch, pad_front + k * self.hop + self.n))
        for i in range(k):
            out[:, i * self.hop:i * self.hop + self.n] += frames[:, i]
        return out[:, pad_front:pad_front + num_samples]

    def network_input(self, magnitude, num_bins):
        """The network's input frames [frames, num_bins] from magnitudes [channels, frames, bins]:
        the mean over the channels times N / 2; bins beyond the spectrum are zero."""
        x = magnitude.sum(axis=0) * (float(self.n) / (magnitude.shape[0] * 2.0))
        out = np.zeros((x.shape[0], num_bins), dtype=np.float64)
        g = min(num_bins, x.shape[1])
        out[:, :g] = x[:, :g]
        return out

    def unpack_mask(self, mask_frames, num_bins):
        """Network output [frames, num_bins] -> [frames, N/2 + 1] as the engine unpacks it: bins
        beyond num_bins take the mean of the last max(1, num_bins // 64) bins."""
        k = mask_frames.shape[0]
        out = np.empty((k, self.bins))
        e = min(num_bins, self.bins)
        out[:, :e] = mask_frames[:, :e]
        if num_bins < self.bins:
            m = max(1, num_bins // 64)
            out[:, num_bins:] = mask_frames[:, num_bins - m:num_bins].mean(axis=1, keepdims=True)
        return out


def level_ratios(magnitude):
    """Per frame: the sum of all magnitudes over the previous frame's sum (+1e-12); the first
    frame compares with 0, as after the engine's reset."""
    level = magnitude.reshape(magnitude.shape[0], magnitude.shape[1], -1).sum(axis=(0, 2))
    previous = np.concatenate([[0.0], level[:-1]])
    return level / (previous + 1e-12)


def smooth_reverb_masks(reverb_masks, ratios):
    """The engine's mask state over frames: [frames, bins] reverb masks -> smoothed and clamped g."""
    out = np.empty_like(reverb_masks)
    state = None
    for k in range(reverb_masks.shape[0]):
        e = reverb_masks[k]
        if state is None:
            state = e.copy()
        d = e - state
        w = min(max(ratios[k] - 0.8, 0.0), 1.0)
        state = (state + np.maximum(d, 0.0)) + w * np.minimum(d, 0.0)
        out[k] = np.clip(state, 0.0, 1.0)
    return out


def voice_path(framing, x, dry_masks_fn, num_bins):
    """Runs the engine's Voice path (default parameters: dry on at 0 dB, reverb off, no emphasis,
    no smoothing across bins) on x [channels, samples] (mono or stereo, stereo as mid/side).

    dry_masks_fn(network_input [frames, num_bins]) -> dry masks [frames, num_bins], one per frame,
    aligned with its input frames (the engine pairs masks with frames in order, whatever the
    network's delay). Returns the output [channels, samples] with the latency removed."""
    x = np.atleast_2d(np.asarray(x, dtype=np.float64))
    s = 0.70710677
    if x.shape[0] == 2:
        x = np.stack([s * (x[0] + x[1]), s * (x[0] - x[1])])
    spectra = framing.spectra(x)
    magnitude = np.abs(spectra)
    dry = dry_masks_fn(framing.network_input(magnitude, num_bins))
    reverb = 1.0 - framing.unpack_mask(np.asarray(dry, dtype=np.float64), num_bins)
    g = smooth_reverb_masks(reverb, level_ratios(magnitude))
    gain = np.clip(1.0 - g, 0.0, 1.0)
    y = framing.overlap_add(spectra * gain[None], x.shape[1])
    if y.shape[0] == 2:
        y = np.stack([s * (y[0] + y[1]), s * (y[0] - y[1])])
    return y
