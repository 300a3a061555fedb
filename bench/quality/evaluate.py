#!/usr/bin/python3
"""Objective evaluation of the dereverberation engine on reverberant speech.

Dry speech is synthesised at run time (espeak-ng and festival's HTS voice: voices the Voice
network never heard in training, see training/sources.py's TEST_SPEAKERS), convolved with
synthetic room impulse responses (exponentially decaying noise and a shoebox image-source model)
of known reverb times, processed by the engine through bench/dereverb_render, and scored against
the dry speech with the cepstral distance (CD, dB, lower is better) and the frequency-weighted
segmental SNR (FWSegSNR, dB, higher is better), both on 25 ms frames every 10 ms at 16 kHz, and
the short-time objective intelligibility (STOI, higher is better), after the engine's latency is
removed and the level matched; the output alone by its modulation depth ratio (MDR, dB, higher is
drier, see modulation_depth); and the direct-sound preservation (the median gain where the direct
sound dominates the reverberation by 10 dB or more, see direct_gain).

Usage: bench/quality/run.sh (builds the renderer, then runs this script), or
    /usr/bin/python3 bench/quality/evaluate.py --render build/bench/dereverb_render [--work DIR]

Adding a system: append an entry to SYSTEMS (a row label and a function that returns the
renderer's arguments for a room and the network file); rows appear in the table in that order.
A second table sets "Voice" (the network given by --model, by default the shipped one) against
"Other" with the reverb time estimated, per reverb time over both rooms.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal
from scipy.io import wavfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import espeak_voices  # noqa: E402  (espeak-ng without its variants' built-in echoes)

FS = 48000           # the rate the engine runs at
SCORE_FS = 16000     # the rate of the scores
REVERB_TIMES = (0.3, 0.6, 1.0, 1.5)

# What the speakers say (phonetically varied sentences in the public domain).
SENTENCES = (
    "The north wind and the sun were disputing which was the stronger, when a traveller came "
    "along wrapped in a warm cloak.",
    "They agreed that the one who first succeeded in making the traveller take his cloak off "
    "should be considered stronger than the other.",
    "A large size in stockings is hard to sell, but the birch canoe slid on the smooth planks.",
)

DEFAULT_MODEL = os.path.join(ROOT, "resources", "models", "ReclarusDialogue.rna")

# The systems scored besides the unprocessed input: a label and the renderer's arguments for a
# room of reverb time t60 (seconds) and the network file of "Voice".
OTHER_ESTIMATED = "Other, estimated T60"
VOICE = "Voice"
SYSTEMS = [
    ("Other, true T60", lambda t60, model: ["--mode", "other", "--reverb-time", f"{t60:g}"]),
    (OTHER_ESTIMATED, lambda t60, model: ["--mode", "other", "--estimate-reverb-time"]),
    (VOICE, lambda t60, model: ["--mode", "voice", "--model", model]),
]


def preset_systems(folder):
    """A row per preset file in folder (the factory presets: resources/presets), rendered with the
    preset's parameter values; presets that do not output the dry signal alone (reverb only) are
    left out, as their output is not meant to sound like the dry speech."""
    import xml.etree.ElementTree as ET
    systems = []
    for name in sorted(os.listdir(folder), key=str.lower):
        if not name.lower().endswith(".xml"):
            continue
        settings = ET.parse(os.path.join(folder, name)).getroot().find("ParameterSettings")
        values = {p.get("name"): (int(p.get("id")), float(p.get("value"))) for p in settings}
        if values["Enable dry signal"][1] < 0.5 or values["Enable reverb signal"][1] > 0.5:
            continue
        arguments = []
        for index, value in values.values():
            arguments += ["--param", f"{index}={value:g}"]
        systems.append((os.path.splitext(name)[0], lambda t60, model, a=arguments: ["--model", model] + a))
    return systems


# ---- dry speech ---------------------------------------------------------------------------------

def read_wav(path):
    rate, data = wavfile.read(path)
    if data.dtype == np.int16:
        data = data.astype(np.float64) / 32768.0
    elif data.dtype == np.int32:
        data = data.astype(np.float64) / 2147483648.0
    else:
        data = data.astype(np.float64)
    if data.ndim > 1:
        data = data.mean(axis=1)
    return rate, data


def resample(x, rate_in, rate_out):
    g = np.gcd(int(rate_in), int(rate_out))
    return signal.resample_poly(x, rate_out // g, rate_in // g)


def synthesise(work):
    """The dry utterances at FS: each sentence by espeak-ng (two voices, without their built-in
    echo) and festival (HTS), all held out from the Voice network's training."""
    espeak_path = espeak_voices.private_data(os.path.join(work, "espeak-dry"))
    utterances = []
    for i, text in enumerate(SENTENCES):
        txt = os.path.join(work, f"s{i}.txt")
        with open(txt, "w") as f:
            f.write(text + "\n")
        for voice in ("en-us+f5", "en-gb-scotland+m7"):
            wav = os.path.join(work, f"s{i}-espeak-{voice}.wav")
            subprocess.run(["espeak-ng", f"--path={espeak_path}", "-v", voice, "-s", "150", "-w", wav,
                            "-f", txt], check=True)
            utterances.append(wav)
        wav = os.path.join(work, f"s{i}-festival.wav")
        subprocess.run(["text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", txt, "-o", wav],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        utterances.append(wav)
    out = []
    gap = np.zeros(int(0.3 * FS))
    for wav in utterances:
        rate, x = read_wav(wav)
        x = resample(x, rate, FS)
        out.append(np.concatenate([gap, x / (np.max(np.abs(x)) + 1e-12) * 0.5, gap]))
    return out


# ---- rooms --------------------------------------------------------------------------------------

def noise_rir(t60, seed):
    """A direct path followed, after 2.5 ms, by Gaussian noise decaying by 60 dB in t60 seconds.
    The tail's level at onset is fixed, so its energy grows with t60 (0 dB direct-to-reverberant
    ratio at 0.6 s)."""
    rng = np.random.default_rng(seed)
    n = int(1.2 * t60 * FS)
    h = np.zeros(n)
    h[0] = 1.0
    onset = int(0.0025 * FS)
    t = np.arange(n - onset) / FS
    gain = np.sqrt(13.8155 / (FS * 0.6))
    h[onset:] = gain * rng.standard_normal(n - onset) * np.exp(-6.9078 * t / t60)
    return h


def shoebox_rir(t60, seed):
    """Image-source model of a 6.2 x 4.7 x 3.1 m room with frequency-independent walls, source
    and microphone 1.8 m apart at positions drawn from the seed. The walls' reflection coefficient
    starts from Eyring's formula and is corrected until the measured T30 is within 2 % of t60
    (specular rectangular rooms decay more slowly than the formula says)."""
    design = t60
    for _ in range(6):
        h = _shoebox(t60, design, seed)
        measured = measured_t60(h)
        if abs(measured - t60) <= 0.02 * t60:
            break
        design *= t60 / measured
    return h


def _shoebox(t60, design_t60, seed):
    """The image-source response for walls that give design_t60 by Eyring's formula, 1.2 t60
    long. Every image is a delayed, 1/r-weighted impulse (linear interpolation between samples);
    a 60 Hz high-pass removes the model's DC build-up. Starts at the direct path."""
    rng = np.random.default_rng(seed)
    room = np.array([6.2, 4.7, 3.1])
    c = 343.0
    volume = np.prod(room)
    surface = 2 * (room[0] * room[1] + room[0] * room[2] + room[1] * room[2])
    absorption = 1.0 - np.exp(-0.161 * volume / (surface * design_t60))
    beta = np.sqrt(1.0 - absorption)
    mic = np.array([0.4, 0.4, 0.35]) * room + rng.uniform(-0.3, 0.3, 3)
    direction = rng.normal(size=3)
    direction[2] *= 0.1
    source = mic + 1.8 * direction / np.linalg.norm(direction)
    source = np.clip(source, 0.3, room - 0.3)
    length = int(1.2 * t60 * FS)
    h = np.zeros(length + 2)
    reach = length / FS * c
    orders = [int(np.ceil(reach / (2 * room[d]))) + 1 for d in range(3)]
    # Image coordinate along one axis for index n and parity p: 2 n L + (1 - 2 p) s - m.
    axes = []
    for d in range(3):
        n = np.arange(-orders[d], orders[d] + 1)
        pos = np.concatenate([2 * n * room[d] + source[d] - mic[d], 2 * n * room[d] - source[d] - mic[d]])
        refl = np.concatenate([np.abs(2 * n), np.abs(2 * n - 1)])  # reflections on this axis
        axes.append((pos, refl))
    (px, rx), (py, ry), (pz, rz) = axes
    for i in range(len(px)):
        dxy = px[i] ** 2 + py[:, None] ** 2
        rxy = rx[i] + ry[:, None]
        d = np.sqrt(dxy[:, :, None] + pz[None, None, :] ** 2)
        r = rxy[:, :, None] + rz[None, None, :]
        delay = d / c * FS
        keep = delay < length
        if not np.any(keep):
            continue
        delay = delay[keep]
        amplitude = beta ** r[keep] / d[keep]
        k = np.floor(delay).astype(np.int64)
        frac = delay - k
        np.add.at(h, k, amplitude * (1 - frac))
        np.add.at(h, k + 1, amplitude * frac)
    b, a = signal.butter(2, 60.0 / (FS / 2), "high")
    h = signal.lfilter(b, a, h)
    first = int(np.floor(np.linalg.norm(source - mic) / c * FS))
    h = h[first:length]
    return h / np.max(np.abs(h))


def measured_t60(h):
    """T30 from the Schroeder curve (-5 to -35 dB), extrapolated to 60 dB."""
    edc = np.cumsum(h[::-1] ** 2)[::-1]
    edc_db = 10 * np.log10(edc / edc[0] + 1e-300)
    t = np.arange(len(h)) / FS
    sel = (edc_db <= -5) & (edc_db >= -35)
    if np.count_nonzero(sel) < 10:
        return float("nan")
    slope = np.polyfit(t[sel], edc_db[sel], 1)[0]
    return -60.0 / slope


# ---- scores -------------------------------------------------------------------------------------

def frames(x, rate):
    length = int(0.025 * rate)
    shift = int(0.010 * rate)
    count = 1 + (len(x) - length) // shift
    idx = np.arange(length)[None, :] + shift * np.arange(count)[:, None]
    return x[idx] * np.hanning(length)[None, :]


def active_frames(dry_frames):
    energy = np.sum(dry_frames ** 2, axis=1)
    return energy > np.max(energy) * 10 ** (-40 / 10)


def cepstral_distance(dry, processed, rate=SCORE_FS, order=24):
    """Mean over the speech frames (those within 40 dB of the loudest dry frame) of (10 / ln 10) sqrt(2 sum_{k=1..order} (c_dry - c_proc)^2),
    with FFT cepstra (mean-normalised over the utterance) and frame values limited to 10 dB."""
    fd, fp = frames(dry, rate), frames(processed, rate)
    nfft = 512
    def cepstra(f):
        power = np.abs(np.fft.rfft(f, nfft)) ** 2
        c = np.fft.irfft(np.log(np.maximum(power, 1e-10)), nfft)[:, 1:order + 1]
        return c - c.mean(axis=0)
    cd = 10 / np.log(10) * np.sqrt(2 * np.sum((cepstra(fd) - cepstra(fp)) ** 2, axis=1))
    return float(np.mean(np.minimum(cd, 10.0)[active_frames(fd)]))


CRITICAL_CENTRES = [50.0, 120.0, 190.0, 260.0, 330.0, 400.0, 470.0, 540.0, 617.372, 703.378,
                    798.717, 904.128, 1020.38, 1148.30, 1288.72, 1442.54, 1610.70, 1794.16,
                    1993.93, 2211.08, 2446.71, 2701.97, 2978.04, 3276.17, 3597.63]
CRITICAL_WIDTHS = [70.0, 70.0, 70.0, 70.0, 70.0, 70.0, 70.0, 77.3724, 86.0056, 95.3398, 105.411,
                   116.256, 127.914, 140.423, 153.823, 168.154, 183.457, 199.776, 217.153,
                   235.631, 255.255, 276.072, 298.126, 321.465, 346.136]


def fw_seg_snr(dry, processed, rate=SCORE_FS, gamma=0.2):
    """Frequency-weighted segmental SNR (Hu and Loizou): 25 Gaussian critical bands on the
    magnitude spectrum, band SNR 10 log10(X^2 / (X - Y)^2) limited to [-10, 35] dB, weighted by
    X^gamma; the mean of the values of the speech frames."""
    fd, fp = frames(dry, rate), frames(processed, rate)
    nfft = 2 ** int(np.ceil(np.log2(fd.shape[1] * 2)))
    bins = np.arange(nfft // 2 + 1) * rate / nfft
    narrowest = min(CRITICAL_WIDTHS)
    bank = np.array([np.exp(-11 * ((bins - f0) / bw) ** 2 + np.log(narrowest) - np.log(bw))
                     for f0, bw in zip(CRITICAL_CENTRES, CRITICAL_WIDTHS)])
    x = np.abs(np.fft.rfft(fd, nfft)) @ bank.T
    y = np.abs(np.fft.rfft(fp, nfft)) @ bank.T
    snr = 10 * np.log10(x ** 2 / np.maximum((x - y) ** 2, 1e-20) + 1e-20)
    snr = np.clip(snr, -10, 35)
    w = x ** gamma
    per_frame = np.sum(w * snr, axis=1) / np.maximum(np.sum(w, axis=1), 1e-20)
    return float(np.mean(per_frame[active_frames(fd)]))


STOI_FS = 10000
STOI_FRAME = 256          # 25.6 ms at 10 kHz, Hann, half overlap, 512-point transforms
STOI_BANDS = 15           # one-third octaves, the lowest centred on 150 Hz
STOI_SEGMENT = 30         # frames: 384 ms
STOI_CLIP_DB = -15.0      # lowest signal-to-distortion ratio a segment is clipped to
STOI_RANGE_DB = 40.0      # frames further below the reference's loudest are removed


def _stoi_frames(x):
    w = np.hanning(STOI_FRAME + 2)[1:-1]
    hop = STOI_FRAME // 2
    count = max(0, 1 + (len(x) - STOI_FRAME) // hop)
    idx = np.arange(STOI_FRAME)[None, :] + hop * np.arange(count)[:, None]
    return x[idx] * w[None, :]


def _overlap_add(frames):
    hop = STOI_FRAME // 2
    out = np.zeros((len(frames) + 1) * hop)
    for i, f in enumerate(frames):
        out[i * hop:i * hop + STOI_FRAME] += f
    return out


def _third_octaves(nfft):
    """[bands, bins] 0/1 matrix: bin k at k * STOI_FS / nfft belongs to band j when it lies
    between the geometric means of centre j and its neighbours (centres 150 Hz * 2^(j/3))."""
    f = np.arange(nfft // 2 + 1) * STOI_FS / nfft
    k = np.arange(STOI_BANDS)
    lo = 150.0 * 2.0 ** ((2 * k - 1) / 6)
    hi = 150.0 * 2.0 ** ((2 * k + 1) / 6)
    bank = np.zeros((STOI_BANDS, f.size))
    for j in range(STOI_BANDS):
        a, b = np.argmin(np.abs(f - lo[j])), np.argmin(np.abs(f - hi[j]))
        bank[j, a:b] = 1.0
    return bank


def stoi(reference, processed, rate=SCORE_FS):
    """Short-time objective intelligibility (Taal, Hendriks, Heusdens and Jensen, 2011), from its
    published description: both signals at 10 kHz; frames whose reference energy lies more than
    40 dB below the loudest reference frame are removed from both (and the rest overlap-added
    again); one-third octave band envelopes (15 bands from 150 Hz) of 256-sample Hann frames;
    in every segment of 30 frames (384 ms) and band, the processed envelope is scaled to the
    reference's energy and clipped to at most (1 + 10^(15/20)) times the reference (a
    signal-to-distortion ratio of -15 dB), and the two envelopes' correlation is taken. The
    score is the mean correlation over the bands and segments: 1 for identical signals, near 0
    for unrelated ones."""
    n = min(len(reference), len(processed))
    x = resample(reference[:n], rate, STOI_FS)
    y = resample(processed[:n], rate, STOI_FS)
    fx, fy = _stoi_frames(x), _stoi_frames(y)
    energy = 20 * np.log10(np.linalg.norm(fx, axis=1) + 1e-20)
    keep = energy > np.max(energy) - STOI_RANGE_DB
    x, y = _overlap_add(fx[keep]), _overlap_add(fy[keep])
    nfft = 2 * STOI_FRAME
    bank = _third_octaves(nfft)
    ex = np.sqrt(bank @ (np.abs(np.fft.rfft(_stoi_frames(x), nfft)) ** 2).T)
    ey = np.sqrt(bank @ (np.abs(np.fft.rfft(_stoi_frames(y), nfft)) ** 2).T)
    frames_count = ex.shape[1]
    if frames_count < STOI_SEGMENT:
        return float("nan")
    idx = np.arange(STOI_SEGMENT)[None, :] + np.arange(frames_count - STOI_SEGMENT + 1)[:, None]
    sx, sy = ex[:, idx], ey[:, idx]                   # [bands, segments, frames]
    alpha = np.sqrt(np.sum(sx ** 2, axis=2, keepdims=True)
                    / np.maximum(np.sum(sy ** 2, axis=2, keepdims=True), 1e-20))
    sy = np.minimum(alpha * sy, sx * (1 + 10 ** (-STOI_CLIP_DB / 20)))
    sx = sx - sx.mean(axis=2, keepdims=True)
    sy = sy - sy.mean(axis=2, keepdims=True)
    corr = np.sum(sx * sy, axis=2) / np.maximum(np.linalg.norm(sx, axis=2) * np.linalg.norm(sy, axis=2), 1e-20)
    return float(np.mean(corr))


MODULATION_CHANNELS = 23           # gammatone channels, ERB-spaced centres
MODULATION_LOWEST = 125.0          # Hz, the lowest channel's centre
MODULATION_HIGHEST = 7000.0        # Hz, the highest channel's centre
MODULATION_BAND = (2.0, 16.0)      # Hz, the syllable and word rhythm of speech
ENVELOPE_FS = 1000                 # Hz, the envelopes' rate


def _erb_space(low, high, count):
    ear_q, min_bw = 9.26449, 24.7
    a = np.log(low + ear_q * min_bw)
    b = np.log(high + ear_q * min_bw)
    return np.exp(np.linspace(a, b, count)) - ear_q * min_bw


def modulation_depth(x, rate=SCORE_FS):
    """Modulation depth ratio (MDR, dB), a reverberation measure in the modulation domain that
    needs no reference: the signal through 23 fourth-order gammatone channels (ERB-spaced centres
    from 125 Hz to 7 kHz), each channel's Hilbert envelope at 1 kHz, the energy of its modulation
    between 2 and 16 Hz (a second-order Butterworth band-pass) over the envelope's squared mean,
    both summed over the channels. Dry speech comes and goes at the rate of its syllables and
    words; reverberation fills the gaps between them and noise raises the floor, so both lower
    the ratio, and it keeps falling as the reverb time grows. Higher is drier.
    Unlike the speech-to-reverberation modulation energy ratio (SRMR), which sets 4 to 20 Hz
    against 20 to 128 Hz, it ignores the modulation at the voice's pitch: short rooms smooth that
    and raised SRMR above the dry signal's on our synthetic voices (the measure must not reward a
    0.3 s room over none)."""
    if rate != SCORE_FS:
        x = resample(x, rate, SCORE_FS)
    x = x / (np.sqrt(np.mean(x ** 2)) + 1e-20)
    bm, am = signal.butter(2, MODULATION_BAND, btype="band", fs=ENVELOPE_FS)
    modulation = level = 0.0
    for centre in _erb_space(MODULATION_LOWEST, MODULATION_HIGHEST, MODULATION_CHANNELS):
        b, a = signal.gammatone(centre, "iir", fs=SCORE_FS)
        envelope = np.abs(signal.hilbert(signal.lfilter(b, a, x)))
        envelope = resample(envelope, SCORE_FS, ENVELOPE_FS)
        modulation += np.mean(signal.lfilter(bm, am, envelope) ** 2)
        level += np.mean(envelope) ** 2
    return float(10 * np.log10(max(modulation, 1e-30) / max(level, 1e-30)))


def frames_of(x, length, shift):
    count = max(0, 1 + (len(x) - length) // shift)
    idx = np.arange(length)[None, :] + shift * np.arange(count)[:, None]
    return x[idx]


def direct_gain(direct, mixture, processed, rate=SCORE_FS, dominance_db=10.0, range_db=40.0):
    """Direct-sound preservation: the median gain (dB, output magnitude over input magnitude, no
    level matching) in the time-frequency cells where the direct sound exceeds everything else in
    the input (reverberation and noise) by dominance_db or more, among the cells within range_db
    of the direct sound's loudest; 32 ms Hann frames every 8 ms. 0 dB: the processing leaves the
    direct sound alone where it dominates; negative: it removes some of it. NaN without such
    cells. The three signals must be aligned and at the same rate."""
    n = min(len(direct), len(mixture), len(processed))
    length, shift = int(0.032 * rate), int(0.008 * rate)
    w = np.hanning(length)[None, :]
    spec = [np.abs(np.fft.rfft(frames_of(s[:n], length, shift) * w, axis=1))
            for s in (direct, mixture - direct, mixture, processed)]
    d, rest, m, p = (s[:, 1:] for s in spec)        # without DC, which the engine's high-pass may move
    cells = ((20 * np.log10((d + 1e-20) / (rest + 1e-20)) >= dominance_db)
             & (d > np.max(d) * 10 ** (-range_db / 20)))
    if not np.any(cells):
        return float("nan")
    return float(np.median(20 * np.log10((p[cells] + 1e-20) / (m[cells] + 1e-20))))


def beats(scores, base):
    """Whether (CD, FWSegSNR, STOI, MDR, ...) are better than base's on all four."""
    return (scores[0] < base[0] and scores[1] > base[1] and scores[2] > base[2]
            and scores[3] > base[3])


def preserved(direct, mixture, processed):
    """direct_gain of three aligned signals at FS, scored at SCORE_FS."""
    n = min(len(direct), len(mixture), len(processed))
    return direct_gain(*(resample(s[:n], FS, SCORE_FS) for s in (direct, mixture, processed)))


def score(dry, processed):
    """Both signals at FS and aligned; (CD, FWSegSNR, STOI) at SCORE_FS after a least-squares
    level match, and the modulation depth ratio of the processed signal."""
    n = min(len(dry), len(processed))
    d = resample(dry[:n], FS, SCORE_FS)
    p = resample(processed[:n], FS, SCORE_FS)
    p = p * (np.dot(d, p) / max(np.dot(p, p), 1e-20))
    return cepstral_distance(d, p), fw_seg_snr(d, p), stoi(d, p), modulation_depth(p)


# ---- the run ------------------------------------------------------------------------------------

def render(renderer, x, arguments, work, name):
    source = os.path.join(work, name + "-in.wav")
    target = os.path.join(work, name + "-out.wav")
    wavfile.write(source, FS, x.astype(np.float32))
    subprocess.run([renderer, source, target] + arguments, check=True, stdout=subprocess.DEVNULL)
    rate, y = read_wav(target)
    assert rate == FS
    return y


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--render", required=True, help="the dereverb_render program")
    parser.add_argument("--work", help="folder for the intermediate files (default: a temporary one)")
    parser.add_argument("--model", default=DEFAULT_MODEL, help="the network file of \"Voice\" "
                        "(default: the shipped resources/models/ReclarusDialogue.rna)")
    parser.add_argument("--systems", help="comma-separated row labels to render (default: all), "
                        "e.g. \"Voice\" to compare network files quickly")
    parser.add_argument("--presets", help="also a row per preset file in this folder (e.g. "
                        "resources/presets), with the preset's values")
    args = parser.parse_args()
    systems = SYSTEMS + (preset_systems(args.presets) if args.presets else [])
    if args.systems:
        wanted = [label.strip() for label in args.systems.split(",")]
        unknown = [label for label in wanted if label not in dict(systems)]
        if unknown:
            parser.error("unknown system " + ", ".join(unknown))
        systems = [entry for entry in systems if entry[0] in wanted]
    work = args.work or tempfile.mkdtemp(prefix="reclarus-quality-")
    os.makedirs(work, exist_ok=True)

    speech = synthesise(work)
    rooms = []
    for t60 in REVERB_TIMES:
        rooms.append(("noise", t60, noise_rir(t60, seed=int(t60 * 1000))))
        rooms.append(("shoebox", t60, shoebox_rir(t60, seed=int(t60 * 1000) + 1)))

    labels = ["unprocessed"] + [label for label, _ in systems]
    # (room kind, t60, label) -> (CD, FWSegSNR, STOI, MDR, direct gain) averaged over utterances
    results = {}
    for kind, t60, h in rooms:
        per_label = {label: [] for label in labels}
        direct_path = h[:int(0.001 * FS) + 1]
        for u, dry in enumerate(speech):
            wet = signal.fftconvolve(dry, h)[:len(dry)]
            scale = 0.5 / np.max(np.abs(wet))
            wet *= scale
            direct = signal.fftconvolve(dry, direct_path)[:len(dry)] * scale
            for label, arguments in [("unprocessed", None)] + systems:
                out = wet if arguments is None else render(
                    args.render, wet, arguments(t60, args.model), work, f"{kind}-{t60:g}-{u}")
                per_label[label].append(score(dry, out) + (preserved(direct, wet, out),))
        for label in labels:
            results[(kind, t60, label)] = tuple(np.mean(np.array(per_label[label]), axis=0))
        print(f"# {kind} room, T60 {t60:g} s (measured T30 {measured_t60(h):.2f} s) done",
              file=sys.stderr, flush=True)

    print(f"{len(speech)} utterances at {FS} Hz; scores at {SCORE_FS} Hz against the dry speech: "
          "CD in dB (lower is better), FWSegSNR in dB, STOI (higher is better), MDR in dB of the "
          "output alone (higher is drier); direct gain: the median gain in dB where the direct "
          "sound dominates the reverberation by 10 dB or more (0 keeps it)")
    print()
    print("| room | T60 (s) | system | CD | FWSegSNR | STOI | MDR | direct gain |")
    print("|---|---|---|---|---|---|---|---|")
    failures = []
    for kind, t60, _ in rooms:
        base = results[(kind, t60, "unprocessed")]
        for label in labels:
            r = results[(kind, t60, label)]
            print(f"| {kind} | {t60:g} | {label} | {r[0]:.2f} | {r[1]:.2f} | {r[2]:.3f} | "
                  f"{r[3]:.2f} | {r[4]:+.2f} |")
            if label != "unprocessed" and not beats(r, base):
                failures.append(f"{kind} {t60:g} s: {label}")
    print()
    if failures:
        print("Not better than unprocessed on every score (CD, FWSegSNR, STOI, MDR): "
              + "; ".join(failures))
    else:
        print("Every processed row beats the unprocessed one on every score (CD, FWSegSNR, STOI, MDR).")

    # "Voice" against "Other" with the reverb time estimated, per reverb time over both rooms.
    if VOICE not in labels or OTHER_ESTIMATED not in labels:
        return
    print()
    print(f"| T60 (s) | CD {OTHER_ESTIMATED} | CD {VOICE} | FWSegSNR {OTHER_ESTIMATED} | "
          f"FWSegSNR {VOICE} | {VOICE} better on both |")
    print("|---|---|---|---|---|---|")
    behind = []
    for t60 in REVERB_TIMES:
        kinds = sorted({kind for kind, t, _ in rooms if t == t60})
        other = np.mean([results[(kind, t60, OTHER_ESTIMATED)] for kind in kinds], axis=0)
        voice = np.mean([results[(kind, t60, VOICE)] for kind in kinds], axis=0)
        better = voice[0] < other[0] and voice[1] > other[1]
        if not better:
            behind.append(f"{t60:g} s")
        print(f"| {t60:g} | {other[0]:.2f} | {voice[0]:.2f} | {other[1]:.2f} | {voice[1]:.2f} | "
              f"{'yes' if better else 'no'} |")
    print()
    if behind:
        print(f"{VOICE} does not beat {OTHER_ESTIMATED} on both scores at: " + ", ".join(behind))
    else:
        print(f"{VOICE} beats {OTHER_ESTIMATED} on both scores at every reverb time.")


if __name__ == "__main__":
    main()
