"""Synthesised room impulse responses, deterministic given the random generator.

Two kinds:
- "image": a shoebox room; the image-source method gives the direct sound and the early
  reflections (fractional delays, per-wall reflection coefficients from the absorption that the
  reverb time asks for), and a noise tail with frequency-dependent decay continues it;
- "noise": a direct impulse, a few sparse early reflections and an exponentially decaying noise
  tail (also frequency-dependent).

Every response is scaled so that its direct-to-reverberant ratio (direct sound within 1 ms of its
arrival against everything after) is the one asked for. The result carries the index of the
direct sound's arrival, which the training target needs.
"""

import numpy as np
from scipy import signal

SPEED_OF_SOUND = 343.0
BAND_EDGES = (0, 250, 500, 1000, 2000, 4000, 8000, 16000)


class RoomResponse:
    def __init__(self, rir, direct_index, rt60, drr_db, kind):
        self.rir = rir
        self.direct_index = direct_index
        self.rt60 = rt60
        self.drr_db = drr_db
        self.kind = kind

    def direct_part(self, fs):
        """The direct sound alone (1 ms either side of its arrival)."""
        w = int(0.001 * fs)
        out = np.zeros_like(self.rir)
        a, b = max(0, self.direct_index - w), self.direct_index + w + 1
        out[a:b] = self.rir[a:b]
        return out

    def early_part(self, fs, full_ms=10.0, end_ms=50.0):
        """Direct sound plus the first reflections: weight 1 up to full_ms after the direct
        sound, a half-cosine fade to 0 at end_ms."""
        t = (np.arange(self.rir.size) - self.direct_index) / fs * 1000.0
        w = np.where(t <= full_ms, 1.0,
                     np.where(t >= end_ms, 0.0, 0.5 + 0.5 * np.cos(np.pi * (t - full_ms) / (end_ms - full_ms))))
        return self.rir * w


def drr_db(rir, direct_index, fs):
    w = int(0.001 * fs)
    a, b = max(0, direct_index - w), direct_index + w + 1
    direct = np.sum(rir[a:b] ** 2)
    rest = np.sum(rir ** 2) - direct
    return 10 * np.log10(direct / max(rest, 1e-30))


def _scale_to_drr(rir, direct_index, fs, target_db):
    w = int(0.001 * fs)
    a, b = max(0, direct_index - w), direct_index + w + 1
    direct = rir[a:b].copy()
    rest = rir.copy()
    rest[a:b] = 0
    e_d, e_r = np.sum(direct ** 2), np.sum(rest ** 2)
    g = np.sqrt(e_d / (e_r * 10 ** (target_db / 10)))
    out = rest * g
    out[a:b] += direct
    return out / np.max(np.abs(direct))


def decaying_noise(rng, fs, length, rt60, start):
    """Noise from sample `start` on whose bands decay by 60 dB in their reverb time (the
    reverb time falls towards high frequencies, randomly per response)."""
    t = np.maximum(np.arange(length) - start, 0) / fs
    active = (np.arange(length) >= start).astype(float)
    out = np.zeros(length)
    hf_ratio = rng.uniform(0.35, 0.8)
    lf_ratio = rng.uniform(0.9, 1.3)
    centres = np.sqrt(np.maximum(BAND_EDGES[:-1], 125) * np.array(BAND_EDGES[1:]))
    ratios = np.interp(np.log2(centres), np.log2([125.0, 1000.0, 16000.0]), [lf_ratio, 1.0, hf_ratio])
    for (lo, hi), ratio in zip(zip(BAND_EDGES[:-1], list(BAND_EDGES[1:-1]) + [0.49 * fs]), ratios):
        if lo >= 0.49 * fs:
            break
        if lo == 0:
            sos = signal.butter(4, hi, btype="low", fs=fs, output="sos")
        else:
            sos = signal.butter(4, [lo, hi], btype="band", fs=fs, output="sos")
        band = signal.sosfilt(sos, rng.standard_normal(length))
        out += band * np.exp(-6.9078 * t / (rt60 * ratio))
    return out * active


def _fractional_impulses(length, delays, gains, taps=16):
    """Sum of windowed-sinc impulses at fractional delays (samples)."""
    out = np.zeros(length + taps)
    base = np.floor(delays).astype(int)
    frac = delays - base
    k = np.arange(-taps // 2 + 1, taps // 2 + 1)
    x = k[None, :] - frac[:, None]
    h = np.sinc(x) * (0.5 + 0.5 * np.cos(np.pi * x / (taps // 2 + 1)))
    idx = base[:, None] + k[None, :] + taps // 2
    ok = (idx >= 0) & (idx < out.size)
    np.add.at(out, idx[ok], (h * gains[:, None])[ok])
    return out[taps // 2:taps // 2 + length]


def image_room(rng, fs, rt60, target_drr_db):
    room = np.array([rng.uniform(3, 20), rng.uniform(3, 15), rng.uniform(2.4, 6)])
    volume = np.prod(room)
    surface = 2 * (room[0] * room[1] + room[0] * room[2] + room[1] * room[2])
    alpha = np.clip(0.161 * volume / (surface * rt60), 0.02, 0.95)
    alphas = np.clip(alpha * rng.uniform(0.6, 1.4, 6), 0.01, 0.99)
    beta = np.sqrt(1 - alphas)           # x-, x+, y-, y+, z-, z+
    src = rng.uniform(0.5, room - 0.5)
    mic = rng.uniform(0.5, room - 0.5)
    while np.linalg.norm(src - mic) < 0.5:
        mic = rng.uniform(0.5, room - 0.5)
    t_early = rng.uniform(0.06, 0.1)
    reach = SPEED_OF_SOUND * t_early
    orders = [np.arange(-int(reach / d) - 1, int(reach / d) + 2) for d in room]
    delays, gains = [], []
    for axis_values in [np.array(np.meshgrid(*orders, indexing="ij")).reshape(3, -1).T]:
        n = axis_values
        for parity in np.array(np.meshgrid([0, 1], [0, 1], [0, 1], indexing="ij")).reshape(3, -1).T:
            pos = np.where(parity == 0, 2 * n * room + src, 2 * n * room - src)
            dist = np.linalg.norm(pos - mic, axis=1)
            keep = dist < reach
            # Reflections off each wall pair: |n - q| off the low wall, |n| off the high wall.
            lo = np.abs(n - parity)
            hi = np.abs(n)
            g = np.prod(beta[0::2] ** lo * beta[1::2] ** hi, axis=1)
            delays.append(dist[keep] / SPEED_OF_SOUND * fs)
            gains.append(g[keep] / np.maximum(dist[keep], 0.1))
    delays = np.concatenate(delays)
    gains = np.concatenate(gains)
    length = int((min(1.3 * rt60, 3.0) + 0.05) * fs)
    early = _fractional_impulses(length, delays, gains)
    direct_index = int(np.round(delays.min()))
    # The tail takes over around t_early with a level that continues the early energy.
    start = direct_index + int(0.005 * fs)
    tail = decaying_noise(rng, fs, length, rt60, start)
    mix = int(t_early * fs * 0.8)
    fade = np.clip((np.arange(length) - mix) / (0.2 * t_early * fs), 0, 1)
    seg = slice(max(direct_index + int(0.02 * fs), mix - int(0.02 * fs)), mix)
    e_early = np.mean(early[seg] ** 2) if seg.stop > seg.start else 1e-12
    tail_seg = slice(mix, mix + int(0.02 * fs))
    e_tail = np.mean(tail[tail_seg] ** 2) + 1e-30
    tail *= np.sqrt(max(e_early, 1e-12) / e_tail)
    rir = early * (1 - fade) + tail * fade
    rir[:direct_index - int(0.001 * fs)] = 0
    return RoomResponse(_scale_to_drr(rir, direct_index, fs, target_drr_db), direct_index, rt60,
                        target_drr_db, "image")


def noise_room(rng, fs, rt60, target_drr_db):
    length = int((min(1.3 * rt60, 3.0) + 0.05) * fs)
    direct_index = int(rng.uniform(0.001, 0.01) * fs)
    rir = np.zeros(length)
    rir[direct_index] = 1.0
    count = rng.integers(0, 8)
    for _ in range(count):
        i = direct_index + int(rng.uniform(0.002, 0.03) * fs)
        rir[i] += rng.uniform(-0.6, 0.6)
    tail = decaying_noise(rng, fs, length, rt60, direct_index + int(rng.uniform(0.001, 0.012) * fs))
    rir += tail * 0.05
    return RoomResponse(_scale_to_drr(rir, direct_index, fs, target_drr_db), direct_index, rt60,
                        target_drr_db, "noise")


def random_room(rng, fs, near_dry_share=0.0):
    """A room of the training distribution. near_dry_share > 0 (training items only) replaces that
    share of the rooms by small, nearly dry ones (0.2 to 0.45 s, +3 to +15 dB), where a mask that
    removes too much costs the most; the draws for near_dry_share = 0 are unchanged."""
    if near_dry_share > 0.0 and rng.random() < near_dry_share:
        rt60 = float(rng.uniform(0.2, 0.45))
        drr = float(rng.uniform(3, 15))
    else:
        rt60 = float(np.exp(rng.uniform(np.log(0.2), np.log(2.5))))
        drr = float(rng.uniform(-15, 10))
    if rng.random() < 0.6:
        return image_room(rng, fs, rt60, drr)
    return noise_room(rng, fs, rt60, drr)


def varied_room(rng, fs):
    """A room of the varied training share, beyond the main distribution's middle: a third very
    short (0.1 to 0.25 s, -3 to +15 dB), a third very long (2.5 to 4.5 s, -20 to +5 dB), a third
    large image-source halls with a weak direct sound (1 to 3 s, -20 to -5 dB)."""
    kind = rng.integers(3)
    if kind == 0:
        rt60, drr = float(rng.uniform(0.1, 0.25)), float(rng.uniform(-3, 15))
    elif kind == 1:
        rt60, drr = float(rng.uniform(2.5, 4.5)), float(rng.uniform(-20, 5))
    else:
        return image_room(rng, fs, float(rng.uniform(1.0, 3.0)), float(rng.uniform(-20, -5)))
    if rng.random() < 0.5:
        return image_room(rng, fs, rt60, drr)
    return noise_room(rng, fs, rt60, drr)


def schroeder_rt60(rir, fs, start_index, low_db=-5.0, high_db=-25.0):
    """Reverb time from the backward-integrated energy decay (T20 fit extrapolated to 60 dB)."""
    e = np.cumsum(rir[start_index:][::-1] ** 2)[::-1]
    edc = 10 * np.log10(e / e[0] + 1e-30)
    i0 = np.argmax(edc <= low_db)
    i1 = np.argmax(edc <= high_db)
    t = np.arange(i0, i1) / fs
    slope = np.polyfit(t, edc[i0:i1], 1)[0]
    return -60.0 / slope
