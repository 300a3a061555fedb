#!/usr/bin/python3
"""Reference frames of the conventional ("Other") reverb estimate, computed with numpy from the
per-frame formulas: the level ratio, the attack and release coefficients, the share above the
reverb magnitude, the reverb magnitude's jump and decay with the reverb time, its cap by the
smoothed magnitude, the mask that holds while the level falls, the spectral smoothing kernel, the
emphasis curve and the output mix. Nothing here is taken from the engine's code; the engine must
reproduce these frames (tests/dereverb/DereverberationReferenceTest.cpp).

Usage: make_reference.py <output folder>

Writes, all little-endian:
  input.bin      int32 frames, channels, bins; then the input spectra as float32 (re, im) pairs,
                 frame by frame, channel by channel
  settings.txt   one line per setting: its name, then "index=value" for each engine parameter set
  <name>.bin     int32 frames, channels, bins; then per frame the output gain (output / input) of
                 every channel and bin, then the shown reverb spectrum (emphasis weights x reverb
                 magnitude) of every channel and bin, as float32
  estimator.bin  int32 frames, 1, 1; then the reverb-time estimator's estimate after each frame
                 (float32), for the same input's magnitudes

The input is noise bursts in a synthetic room (a strong direct sound and exponential decays of
0.6 s on the left and 1.4 s on the right, with silences between the bursts), cut into Hann-windowed frames of 2048 samples at hops of 512 and
transformed: 48 kHz, as the engine frames it.
"""
import os
import sys

import numpy as np

f32 = np.float32
FS = 48000.0
N = 2048
OVERLAP = 4
BINS = N // 2 + 1
FRAMES = 240
CHANNELS = 2

# Engine parameter indices.
PROCESSING_MODE, REVERB_TIME, INPUT_REVERB_LEVEL = 0, 2, 3
ENABLE_DRY, DRY_LEVEL, ENABLE_REVERB, REVERB_LEVEL = 10, 11, 12, 13
ENABLE_EMPHASIS = 14
LOW_SHELF_F, LOW_SHELF_G, LOW_SHELF_S = 15, 16, 17
LOW_MID_F, LOW_MID_G, LOW_MID_BW = 18, 19, 20
HIGH_MID_F, HIGH_MID_G, HIGH_MID_BW = 21, 22, 23
HIGH_SHELF_F, HIGH_SHELF_G, HIGH_SHELF_S = 24, 25, 26
SMOOTHING = 27

DEFAULTS = {
    REVERB_TIME: 1.0, INPUT_REVERB_LEVEL: -12.0, ENABLE_DRY: 1, DRY_LEVEL: 0.0, ENABLE_REVERB: 0,
    REVERB_LEVEL: 0.0, ENABLE_EMPHASIS: 0, LOW_SHELF_F: 100.0, LOW_SHELF_G: 0.0, LOW_SHELF_S: 12.0,
    LOW_MID_F: 500.0, LOW_MID_G: 0.0, LOW_MID_BW: 1.0, HIGH_MID_F: 2000.0, HIGH_MID_G: 0.0,
    HIGH_MID_BW: 1.0, HIGH_SHELF_F: 8000.0, HIGH_SHELF_G: 0.0, HIGH_SHELF_S: 12.0, SMOOTHING: 0.0,
}

SETTINGS = [
    ("defaults", {}),
    ("short_room_strong_reverb", {REVERB_TIME: 0.4, INPUT_REVERB_LEVEL: -3.0}),
    ("long_room_smoothed", {REVERB_TIME: 3.0, INPUT_REVERB_LEVEL: -20.0, SMOOTHING: 50.0}),
    ("emphasis_and_both_outputs", {
        REVERB_TIME: 2.0, INPUT_REVERB_LEVEL: -8.0, SMOOTHING: 10.0, ENABLE_EMPHASIS: 1,
        LOW_SHELF_F: 300.0, LOW_SHELF_G: 6.0, LOW_SHELF_S: 24.0, LOW_MID_F: 800.0, LOW_MID_G: -5.0,
        LOW_MID_BW: 0.5, HIGH_MID_F: 3000.0, HIGH_MID_G: 4.0, HIGH_MID_BW: 2.0, HIGH_SHELF_F: 9000.0,
        HIGH_SHELF_G: -7.0, HIGH_SHELF_S: 6.0, ENABLE_REVERB: 1, REVERB_LEVEL: -3.0, DRY_LEVEL: -1.0}),
]


def reverberant_input():
    rng = np.random.default_rng(20261217)
    length = (FRAMES - 1) * (N // OVERLAP) + N
    # One dry source (bursts of 0.1 to 0.3 s, then 0.2 to 0.6 s of silence) close to the
    # microphones: a strong direct sound, so that the level falls fast when a burst stops.
    dry = np.zeros(length)
    start = 0
    while start < length:
        burst = int(rng.uniform(0.1, 0.3) * FS)
        dry[start:start + burst] = rng.standard_normal(min(burst, length - start)) * rng.uniform(0.05, 0.3)
        start += burst + int(rng.uniform(0.2, 0.6) * FS)
    out = np.zeros((CHANNELS, length))
    for ch, t60 in enumerate((0.6, 1.4)):
        room = rng.standard_normal(int(1.5 * FS)) * np.exp(-6.9078 * np.arange(int(1.5 * FS)) / (t60 * FS))
        room[0] = 150.0   # the direct sound
        size = 1 << int(np.ceil(np.log2(length + len(room))))
        out[ch] = np.fft.irfft(np.fft.rfft(dry, size) * np.fft.rfft(room, size), size)[:length] * 0.01
    window = 0.5 - 0.5 * np.cos(2 * np.pi * (np.arange(N) + 0.5) / N)
    spectra = np.empty((FRAMES, CHANNELS, BINS), dtype=np.complex64)
    for frame in range(FRAMES):
        segment = out[:, frame * (N // OVERLAP):frame * (N // OVERLAP) + N] * window * (2.0 / N)
        spectra[frame] = np.fft.rfft(segment, axis=1).astype(np.complex64)
    return spectra


def db_to_gain(db):
    return f32(10.0 ** (float(f32(db)) / 20.0))


def pass_response(f, cutoff, order, high):
    """Butterworth magnitude of the given order (no corner resonance): x in single precision, the
    powers and the sum in double, the result in single."""
    f = f.astype(f32)
    with np.errstate(divide="ignore"):
        x = (f32(cutoff) / f) ** 2 if high else (f / f32(cutoff)) ** 2
    x = x.astype(f32).astype(np.float64)
    h = 1.0 / np.sqrt(1.0 + x ** float(order))
    if high:
        h = np.where(f > 0, h, 0.0)
    return h.astype(f32)


def shelf_response(f, gain, frequency, order, high):
    e = f32(10.0 ** (abs(float(f32(gain))) / 20.0) - 1.0)
    p = pass_response(f, frequency, order, high)
    if gain > 0:
        return (f32(1) + e * p).astype(f32)
    return (f32(1) / (f32(1) + e * p)).astype(f32)


def peak_response(f, gain, f0, bw, exponent=2.0):
    f = f.astype(f32)
    f0 = f32(f0)
    two_bw = f32(2.0) ** f32(bw)
    q = np.sqrt(two_bw) / (two_bw - f32(1))
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = q * np.abs(f0 * f0 - f * f) / (f * f0)
        v = np.sqrt(f32(1) + ratio ** f32(exponent)).astype(f32)
    g = f32(10.0 ** (abs(float(f32(gain))) / 20.0))
    boost = np.where(np.isinf(v) | np.isnan(v), f32(1), f32(1) + (g - f32(1)) / v)
    boost = np.where(f == 0, f32(1), boost).astype(f32)
    if gain > 0:
        return boost
    return (f32(1) / boost).astype(f32)


def emphasis_weights(p):
    if not p[ENABLE_EMPHASIS]:
        return np.ones((CHANNELS, BINS), dtype=f32)
    f = np.array([k * FS / N for k in range(BINS)]).astype(f32)
    curve = shelf_response(f, p[LOW_SHELF_G], p[LOW_SHELF_F], f32(p[LOW_SHELF_S]) / f32(6), high=False)
    curve = curve * peak_response(f, p[LOW_MID_G], p[LOW_MID_F], p[LOW_MID_BW])
    curve = curve * peak_response(f, p[HIGH_MID_G], p[HIGH_MID_F], p[HIGH_MID_BW])
    curve = curve * shelf_response(f, p[HIGH_SHELF_G], p[HIGH_SHELF_F], f32(p[HIGH_SHELF_S]) / f32(6), high=True)
    return np.tile(curve.astype(f32), (CHANNELS, 1))


def smoothing_kernel(percent):
    c = int(f32(N) * f32(percent)) // 4000
    length = c if c % 2 == 1 else c + 1
    w = (0.5 - 0.5 * np.cos(2 * np.pi * (np.arange(length) + 0.5) / length)).astype(f32)
    return (w / np.sum(w, dtype=np.float64)).astype(f32)


def smooth(mask, kernel):
    """Convolution across the bins, centred, each row extended with its edge values."""
    half = (len(kernel) - 1) // 2
    out = np.empty_like(mask)
    for ch in range(mask.shape[0]):
        padded = np.concatenate([np.full(half, mask[ch, 0]), mask[ch], np.full(half, mask[ch, -1])]).astype(np.float64)
        out[ch] = np.convolve(padded, kernel.astype(np.float64), mode="valid").astype(f32)
    return out


def reference(spectra, settings):
    p = dict(DEFAULTS)
    p.update(settings)
    weights = emphasis_weights(p)
    kernel = smoothing_kernel(p[SMOOTHING])
    t60 = f32(p[REVERB_TIME])
    decay = f32(1.0 - 0.001 ** (N / (float(f32(OVERLAP) * t60) * FS)))
    release_floor = f32(1.0 - 0.5 ** (N / (float(f32(f32(100.0) / f32(1000.0)) * f32(OVERLAP)) * FS)))
    level = db_to_gain(p[INPUT_REVERB_LEVEL])
    dry_gain = db_to_gain(p[DRY_LEVEL]) if p[ENABLE_DRY] else f32(0)
    reverb_gain = db_to_gain(p[REVERB_LEVEL]) if p[ENABLE_REVERB] else f32(0)
    step = f32(1) - f32(0.9)

    previous_level = f32(0)
    attack = release = f32(0)
    reverb = np.zeros((CHANNELS, BINS), dtype=f32)
    state = smoothed = mask_state = None
    gains = np.empty((len(spectra), CHANNELS, BINS), dtype=f32)
    shown = np.empty_like(gains)
    for frame, x in enumerate(spectra):
        m = np.sqrt(x.real * x.real + x.imag * x.imag).astype(f32)
        frame_level = f32(np.sum(m, dtype=np.float64))
        r = f32(frame_level / (previous_level + f32(1e-12)))
        previous_level = frame_level

        # The conventional estimate.
        a = f32(np.clip(r - f32(1), 0, 1))
        attack = a if a > attack else f32(f32(0.9) * attack + step * a)
        b = f32(f32(0.3) * f32(np.clip(f32(1) - r, 0, 1)))
        release = b if b > release else f32(f32(0.9) * release + step * b)
        release = max(release, release_floor)
        share = np.maximum((m - reverb) / (m + f32(1e-12)), f32(-0.2)).astype(f32)
        if state is None:
            state = share.copy()
        delta = share - state
        state = ((state + attack * np.maximum(delta, 0)) + release * np.minimum(delta, 0)).astype(f32)
        excess = (level * m - reverb).astype(f32)
        reverb = (reverb + (np.maximum(excess, 0) + decay * np.minimum(excess, 0))).astype(f32)
        if smoothed is None:
            smoothed = m.copy()
        smoothed = (f32(0.7) * smoothed + f32(0.3) * m).astype(f32)
        reverb = (reverb - np.maximum(f32(0.7) * reverb - smoothed, 0)).astype(f32)
        estimate = (f32(1) - np.clip(state, 0, 1)).astype(f32)

        # The held mask and the output.
        if mask_state is None:
            mask_state = estimate.copy()
        d = estimate - mask_state
        w = f32(np.clip(r - f32(0.8), 0, 1))
        mask_state = ((mask_state + np.maximum(d, 0)) + w * np.minimum(d, 0)).astype(f32)
        g = np.clip(mask_state, 0, 1).astype(f32)
        if p[SMOOTHING] >= 1:
            g = smooth(g, kernel)
        dry_mask = np.clip(f32(1) - weights * g, 0, 1).astype(f32)
        gains[frame] = (g * reverb_gain + dry_mask * dry_gain).astype(f32)
        shown[frame] = (weights * reverb).astype(f32)
    return gains, shown


def reverb_time_estimates(spectra):
    """The reverb-time estimator fed every frame's magnitudes: its estimate after each frame."""
    history_length = 2 * int(np.rint(0.1 * FS / (N // OVERLAP)))
    half = history_length // 2
    k1 = int(np.rint(float(f32(2.0 * 1000.0) * f32(BINS - 1)) / FS))
    k2 = int(np.rint(float(f32(2.0 * 10000.0) * f32(BINS - 1)) / FS))
    band = np.zeros((CHANNELS, BINS), dtype=f32)
    band[:, min(BINS, k1):min(BINS, k2)] = 1
    floor = f32(10.0 ** -9.8)
    silence = f32(10.0 ** -4.5)
    history = np.zeros((history_length, CHANNELS, BINS), dtype=f32)
    histogram = np.zeros(120, dtype=f32)
    estimates = np.empty(len(spectra), dtype=f32)
    w = 0
    for frame, x in enumerate(spectra):
        m = np.sqrt(x.real * x.real + x.imag * x.imag).astype(f32)
        history[w] = band * m * m
        # The newer half: this spectrum and the half - 1 before it; the older half: the half before those.
        ages = [(w - age) % history_length for age in range(history_length)]
        newer = history[ages[:half]].astype(np.float64).sum(axis=0).astype(f32)
        older = history[ages[half:]].astype(np.float64).sum(axis=0).astype(f32)
        s_new = np.sum(newer, dtype=np.float64)
        s_old = np.sum(older, dtype=np.float64)
        ratio = f32(np.sqrt(s_new / s_old)) if s_old > 0 else f32(1)
        log_new = np.log(np.maximum(newer, floor)).astype(f32)
        log_old = np.log(np.maximum(older, floor)).astype(f32)
        rms = lambda v: f32(np.sqrt(np.mean(v.astype(np.float64) ** 2)))
        shape_change = rms(log_new / rms(log_new) - log_old / rms(log_old))
        if ratio < 1 and shape_change < f32(0.06) and rms(m) > silence:
            i = int(np.rint(f32(-3) / np.log10(ratio)))
            if i < 120:
                histogram[i] += f32(1) / (f32(max(i, 1)) * max(ratio, f32(0.01)))
        peak = histogram.max()
        strong = histogram > f32(0.2) * peak
        total = np.sum(histogram[strong], dtype=f32)
        weighted = np.sum(np.arange(120)[strong] * histogram[strong] * f32(0.1), dtype=f32)
        estimates[frame] = weighted / total if total > 0 else f32(0.1)
        w = (w + 1) % history_length
    return estimates


def write_block(path, bins, *arrays):
    frames, channels = arrays[0].shape[:2]
    with open(path, "wb") as f:
        f.write(np.array([frames, channels, bins], dtype="<i4").tobytes())
        for frame in range(frames):
            for a in arrays:
                f.write(np.ascontiguousarray(a[frame]).astype("<f4").tobytes())


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    spectra = reverberant_input()
    pairs = np.stack([spectra.real, spectra.imag], axis=-1).astype(f32)   # frames, ch, bins, 2
    write_block(os.path.join(folder, "input.bin"), BINS, pairs.reshape(FRAMES, CHANNELS, BINS * 2))
    estimates = reverb_time_estimates(spectra)
    write_block(os.path.join(folder, "estimator.bin"), 1, estimates.reshape(FRAMES, 1, 1))
    with open(os.path.join(folder, "settings.txt"), "w") as f:
        for name, settings in SETTINGS:
            values = dict(settings)
            values[PROCESSING_MODE] = 1   # Other
            f.write(name + "".join(f" {i}={float(f32(v))!r}" for i, v in sorted(values.items())) + "\n")
            gains, shown = reference(spectra, settings)
            write_block(os.path.join(folder, name + ".bin"), BINS, gains, shown)


if __name__ == "__main__":
    main()
