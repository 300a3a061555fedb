"""Dry source material: speech from the synthesisers and recordings that Debian packages ship, and
synthesised singing-like and instrumental notes. Everything is deterministic given its seed.

Speakers are split into a training set and a held-out test set (no speaker is in both).
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import espeak_voices  # noqa: E402

LICENSE_DIR = "/usr/share/common-licenses"
POCKETSPHINX_DIR = "/usr/share/pocketsphinx/test/data"

# (engine, voice, language or None). espeak-ng voices are "language+variant".
TRAIN_SPEAKERS = (
    [("espeak", f"{lang}+{var}") for lang, var in [
        ("en-us", "m1"), ("en-us", "f1"), ("en-us", "m3"), ("en-us", "f2"), ("en-gb", "m2"),
        ("en-gb", "f3"), ("en-gb-x-rp", "m4"), ("en-gb-x-rp", "f4"), ("de", "m5"), ("fr", "f1"),
        ("es", "m6"), ("it", "f2"), ("nl", "m2"), ("sv", "f3"), ("pt", "klatt"), ("pl", "klatt2"),
        ("en-us", "klatt4"), ("en-us", "croak"), ("en-gb", "whisperf"), ("en-us", "iven"),
        ("en-us", "linda"), ("en-gb", "steph"), ("en-us", "Annie"), ("en-us", "john"),
        ("en-us", "breathy1"), ("en-gb", "breathy2"), ("en-us", "breathy3"),
        ("en-gb-x-rp", "breathy4"), ("fr", "breathy3")]]
    + [("festival", v) for v in ["kal_diphone", "ked_diphone", "lp_diphone", "pc_diphone",
                                 "suo_fi_lj_diphone", "hy_fi_mv_diphone", "czech_dita",
                                 "upc_ca_ona_hts"]]
    + [("flite", v) for v in ["kal16", "awb", "slt"]]
)
TEST_SPEAKERS = (
    [("espeak", v) for v in ["en-029+f5", "en-gb-scotland+m7", "en-us+f5", "en-gb-scotland+grandma"]]
    + [("festival", "cmu_us_slt_arctic_hts")]
    + [("flite", "rms")]
)


def _variant(name, gender, pitch, formants, breath, voicing):
    lines = ["language variant", f"name {name}", f"gender {gender}", f"pitch {pitch[0]} {pitch[1]}"]
    lines += [f"formant {k} {f} {h} {w}" for k, (f, h, w) in formants.items()]
    lines += ["breath " + " ".join(map(str, breath)), "breathw 150 150 200 200 400 400",
              f"voicing {voicing}"]
    return "\n".join(lines) + "\n"


# Breathy voices of our own (espeak-ng variants): voicing mixed with aspiration noise, which
# the network must learn to keep as dry sound rather than remove as reverb.
BREATHY_VARIANTS = {
    "breathy1": _variant("breathy1", "female", (150, 220), {1: (105, 80, 150), 2: (108, 75, 150)},
                         (0, 3, 5, 5, 5, 5, 0, 8), 80),
    "breathy2": _variant("breathy2", "male", (80, 125), {1: (98, 90, 140), 3: (102, 80, 150)},
                         (0, 4, 6, 6, 6, 6, 0, 10), 70),
    "breathy3": _variant("breathy3", "female", (170, 260), {1: (95, 90, 140), 2: (100, 80, 150)},
                         (0, 6, 8, 8, 7, 6, 2, 12), 60),
    "breathy4": _variant("breathy4", "male", (95, 150), {1: (95, 100, 150), 2: (105, 90, 150)},
                         (0, 2, 4, 4, 4, 4, 0, 6), 85),
}


def espeak_data(work):
    """The espeak-ng data folder the pipeline speaks from: the installed voices without their
    built-in echoes (see tools/espeak_voices.py), plus BREATHY_VARIANTS."""
    return espeak_voices.private_data(os.path.join(work, "espeak"), BREATHY_VARIANTS)


def sentences():
    """English sentences from the licence texts that Debian installs, in a fixed order."""
    out = []
    for path in sorted(glob.glob(os.path.join(LICENSE_DIR, "*"))):
        if os.path.isdir(path):
            continue
        try:
            text = open(path, encoding="utf-8", errors="ignore").read()
        except OSError:
            continue
        text = re.sub(r"\s+", " ", text)
        for s in re.split(r"(?<=[.;:!?])\s+", text):
            s = s.strip()
            words = s.split()
            if 5 <= len(words) <= 28 and re.fullmatch(r"[A-Za-z ,.;:'()\-!?]+", s):
                out.append(s)
    return sorted(set(out))


def _read_any(path, fs_raw=16000):
    if path.endswith(".raw"):
        x = np.fromfile(path, dtype="<i2").astype(np.float64) / 32768.0
        return x, fs_raw
    x, fs = sf.read(path, dtype="float64", always_2d=True)
    return x.mean(axis=1), fs


def synthesise(engine, voice, text, rng, espeak_path=None, pitches=(15, 85), speeds=(120, 200)):
    """Speaks `text`; returns (samples, sample rate) or None when the voice fails. espeak-ng
    speaks from the data folder `espeak_path` when given (espeak_data), at a pitch and speed drawn
    from `pitches` and `speeds` (its -p and -s ranges)."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "s.wav")
        if engine == "espeak":
            pitch = int(rng.integers(*pitches))
            speed = int(rng.integers(*speeds))
            cmd = ["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-w", wav, text]
            if espeak_path:
                cmd.insert(1, f"--path={espeak_path}")
        elif engine == "festival":
            txt = os.path.join(tmp, "s.txt")
            with open(txt, "w") as f:
                f.write(text)
            cmd = ["text2wave", "-o", wav, "-eval", f"(voice_{voice})", txt]
        elif engine == "flite":
            cmd = ["flite", "-voice", voice, "-t", text, "-o", wav]
        else:
            raise ValueError(engine)
        try:
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=120)
            x, fs = _read_any(wav)
        except (subprocess.SubprocessError, OSError, RuntimeError):
            return None
    if x.size < fs // 4 or np.max(np.abs(x)) < 1e-4:
        return None
    return x, fs


def recordings(split):
    """Pocketsphinx's test recordings: the audiobook excerpts are held out for testing."""
    files = sorted(glob.glob(os.path.join(POCKETSPHINX_DIR, "**", "*.wav"), recursive=True)
                   + glob.glob(os.path.join(POCKETSPHINX_DIR, "**", "*.raw"), recursive=True))
    held_out = [f for f in files if "librivox" in f]
    return held_out if split == "test" else [f for f in files if f not in held_out]


def load_recording(path):
    return _read_any(path)


def resample(x, fs_in, fs_out):
    if fs_in == fs_out:
        return x
    from math import gcd
    g = gcd(int(fs_in), int(fs_out))
    return signal.resample_poly(x, fs_out // g, fs_in // g)


def extend_bandwidth(x, fs, source_fs, rng):
    """Adds a faint high band derived from the signal itself (a soft-clipped copy of its top
    octave, high-passed above the source's band edge), so that band-limited synthetic speech
    also shows the network dry content up to 20 kHz."""
    edge = 0.45 * source_fs
    if edge >= 0.45 * fs:
        return x
    sos = signal.butter(4, [edge / 2, edge * 0.95], btype="band", fs=fs, output="sos")
    band = signal.sosfilt(sos, x)
    drive = 4.0 / (np.std(band) + 1e-9)
    excited = np.tanh(band * drive)
    hp = signal.butter(6, min(edge, 0.4 * fs), btype="high", fs=fs, output="sos")
    high = signal.sosfilt(hp, excited)
    level = 10 ** (rng.uniform(-28, -14) / 20) * np.std(x) / (np.std(high) + 1e-12)
    return x + level * high


# ---- synthesised music ------------------------------------------------------------------------

_VOWELS = [(730, 1090, 2440), (270, 2290, 3010), (300, 870, 2240), (530, 1840, 2480),
           (640, 1190, 2390), (490, 1350, 1690)]


def _resonator(x, f, bw, fs):
    r = np.exp(-np.pi * bw / fs)
    a = [1.0, -2 * r * np.cos(2 * np.pi * f / fs), r * r]
    return signal.lfilter([1 - r], a, x)


def sung_phrase(rng, fs, seconds):
    """A singing-like phrase: glottal pulses with vibrato through vowel formants, note by note."""
    out = np.zeros(int(seconds * fs))
    t = 0
    base = rng.uniform(110, 440)
    while t < out.size - fs // 4:
        dur = int(rng.uniform(0.25, 1.2) * fs)
        dur = min(dur, out.size - t)
        f0 = base * 2 ** (rng.integers(-7, 8) / 12)
        n = np.arange(dur) / fs
        vib = 1 + rng.uniform(0.005, 0.02) * np.sin(2 * np.pi * rng.uniform(4.5, 6.5) * n)
        phase = np.cumsum(f0 * vib / fs)
        pulses = (np.diff(np.floor(phase), prepend=0) > 0).astype(float)
        src = signal.lfilter([1.0], [1.0, -0.95], pulses) + 0.02 * rng.standard_normal(dur)
        formants = _VOWELS[rng.integers(len(_VOWELS))]
        y = sum(_resonator(src, f, 80 + 0.05 * f, fs) for f in formants)
        env = np.minimum(1, np.minimum(n / 0.04, (dur / fs - n) / 0.08))
        out[t:t + dur] += y * np.maximum(env, 0)
        t += dur + int(rng.uniform(0, 0.4) * fs)
    return out


def plucked_phrase(rng, fs, seconds):
    """Plucked-string notes (Karplus-Strong) with random pitches and gaps."""
    out = np.zeros(int(seconds * fs))
    t = 0
    while t < out.size - fs // 8:
        f0 = rng.uniform(80, 900)
        period = max(2, int(fs / f0))
        dur = min(int(rng.uniform(0.3, 1.5) * fs), out.size - t)
        decay = rng.uniform(0.990, 0.999)
        excitation = np.zeros(dur)
        excitation[:min(period, dur)] = rng.uniform(-1, 1, min(period, dur))
        a = np.zeros(period + 2)
        a[0], a[period], a[period + 1] = 1.0, -0.5 * decay, -0.5 * decay
        y = signal.lfilter([1.0], a, excitation)
        out[t:t + dur] += y
        t += int(rng.uniform(0.1, 0.7) * fs)
    return out


def struck_phrase(rng, fs, seconds):
    """Piano-like struck notes: inharmonic decaying partials, plus a few percussive noise hits."""
    out = np.zeros(int(seconds * fs))
    t = 0
    while t < out.size - fs // 8:
        f0 = rng.uniform(60, 1200)
        dur = min(int(rng.uniform(0.4, 2.0) * fs), out.size - t)
        n = np.arange(dur) / fs
        y = np.zeros(dur)
        for k in range(1, 16):
            fk = f0 * k * np.sqrt(1 + 0.0004 * k * k)
            if fk > 0.45 * fs:
                break
            y += np.sin(2 * np.pi * fk * n) * np.exp(-n * (1.5 + 0.6 * k)) / k
        if rng.random() < 0.3:
            hit = rng.standard_normal(dur) * np.exp(-n * rng.uniform(20, 60))
            y += signal.sosfilt(signal.butter(2, rng.uniform(500, 8000), fs=fs, output="sos"), hit)
        out[t:t + dur] += y
        t += int(rng.uniform(0.15, 0.9) * fs)
    return out


MUSIC_KINDS = (sung_phrase, plucked_phrase, struck_phrase)


# ---- sustained sound ----------------------------------------------------------------------------
# A held note is as steady as a reverberant tail, and a network that looks far enough back can
# mistake one for the other; these phrases teach it that a note can hold for seconds and stay dry.

def _note_plan(rng, fs, seconds, shortest, longest, gap_share):
    """Notes as (start, length) in samples: mostly legato, sometimes with a short breath between."""
    notes, t, end = [], 0, int(seconds * fs)
    while t < end - fs // 4:
        length = min(int(rng.uniform(shortest, longest) * fs), end - t)
        notes.append((t, length))
        t += length
        if rng.random() < gap_share:
            t += int(rng.uniform(0.05, 0.35) * fs)
    return notes


def _swell(rng, length, fs):
    """A held note's envelope: a slow attack, a swell or fade while it holds, a short release."""
    n = np.arange(length) / fs
    attack = rng.uniform(0.03, 0.3)
    release = rng.uniform(0.05, 0.2)
    env = np.minimum(1, np.minimum(n / attack, np.maximum(length / fs - n, 0) / release))
    return env * 10 ** (rng.uniform(-6, 6) * n / max(n[-1], 1e-3) / 20)


def held_phrase(rng, fs, seconds):
    """Sung notes held for up to three seconds, legato with short glides between them; the vibrato
    sets in late, as singers hold it; brighter or darker voices and a vowel per note."""
    notes = _note_plan(rng, fs, seconds, 0.6, 3.0, 0.3)
    total = notes[-1][0] + notes[-1][1]
    base = rng.uniform(100, 520)
    pitch = np.zeros(total)
    previous = None
    for start, length in notes:
        f0 = base * 2 ** (rng.integers(-7, 8) / 12)
        n = np.arange(length) / fs
        onset = rng.uniform(0.3, 0.9)
        depth = rng.uniform(0.0, 0.025) * np.clip((n - onset) / 0.4, 0, 1)
        glide = np.clip(n / rng.uniform(0.03, 0.12), 0, 1) if previous else np.ones(length)
        start_f0 = previous if previous else f0
        pitch[start:start + length] = (start_f0 + (f0 - start_f0) * glide) * (
            1 + depth * np.sin(2 * np.pi * rng.uniform(4.5, 6.5) * n))
        previous = f0
    phase = np.cumsum(pitch / fs)
    pulses = (np.diff(np.floor(phase), prepend=0) > 0).astype(float)
    source = signal.lfilter([1.0], [1.0, -rng.uniform(0.8, 0.97)], pulses)
    source += rng.uniform(0.005, 0.05) * rng.standard_normal(total)
    out = np.zeros(int(seconds * fs))
    fade = int(0.03 * fs)
    for start, length in notes:
        lo, hi = max(0, start - fade), min(total, start + length + fade)
        formants = _VOWELS[rng.integers(len(_VOWELS))]
        y = sum(_resonator(source[lo:hi], f, 60 + 0.04 * f, fs) for f in formants)
        env = np.zeros(hi - lo)
        env[start - lo:start - lo + length] = _swell(rng, length, fs)
        out[lo:hi] += signal.lfilter(np.ones(fade) / fade, [1.0], env) * y
    return out


def bowed_phrase(rng, fs, seconds):
    """Bowed-string or organ-like held notes: harmonic tones with a little bow noise through a few
    body resonances; strings with vibrato, organ pipes steady."""
    out = np.zeros(int(seconds * fs))
    organ = rng.random() < 0.4
    body = [(rng.uniform(200, 3500), rng.uniform(80, 400)) for _ in range(int(rng.integers(2, 6)))]
    for start, length in _note_plan(rng, fs, seconds, 0.8, 3.5, 0.4):
        f0 = rng.uniform(55, 880)
        n = np.arange(length) / fs
        vibrato = 0.0 if organ else rng.uniform(0.002, 0.012)
        phase = 2 * np.pi * np.cumsum(f0 * (1 + vibrato * np.sin(2 * np.pi * rng.uniform(4.5, 7) * n)) / fs)
        tilt = rng.uniform(0.6, 1.4)
        tone = sum(np.sin(k * phase + rng.uniform(0, 6.3)) / k ** tilt
                   for k in range(1, int(0.45 * fs / f0) + 1) if not organ or k <= 8 or k % 2)
        tone = tone + rng.uniform(0.0, 0.1) * rng.standard_normal(length)
        shaped = tone + sum(_resonator(tone, f, bw, fs) for f, bw in body)
        out[start:start + length] += shaped * _swell(rng, length, fs)
    return out


SUSTAINED_KINDS = (held_phrase, held_phrase, bowed_phrase)
