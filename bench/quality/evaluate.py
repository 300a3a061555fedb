#!/usr/bin/python3
"""Objective evaluation of the dereverberation engine on reverberant speech.

Dry speech is synthesised at run time (espeak-ng and festival's HTS voice: voices the Voice
network never heard in training, see training/sources.py's TEST_SPEAKERS), convolved with
synthetic room impulse responses (exponentially decaying noise and a shoebox image-source model)
of known reverb times, processed by the engine through bench/dereverb_render, and scored against
the dry speech with the cepstral distance (CD, dB, lower is better) and the frequency-weighted
segmental SNR (FWSegSNR, dB, higher is better), both on 25 ms frames every 10 ms at 16 kHz, after
the engine's latency is removed and the level matched.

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


def score(dry, processed):
    """Both signals at FS and aligned; scored at SCORE_FS after a least-squares level match."""
    n = min(len(dry), len(processed))
    d = resample(dry[:n], FS, SCORE_FS)
    p = resample(processed[:n], FS, SCORE_FS)
    p = p * (np.dot(d, p) / max(np.dot(p, p), 1e-20))
    return cepstral_distance(d, p), fw_seg_snr(d, p)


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
    args = parser.parse_args()
    systems = SYSTEMS
    if args.systems:
        wanted = [label.strip() for label in args.systems.split(",")]
        unknown = [label for label in wanted if label not in dict(SYSTEMS)]
        if unknown:
            parser.error("unknown system " + ", ".join(unknown))
        systems = [entry for entry in SYSTEMS if entry[0] in wanted]
    work = args.work or tempfile.mkdtemp(prefix="reclarus-quality-")
    os.makedirs(work, exist_ok=True)

    speech = synthesise(work)
    rooms = []
    for t60 in REVERB_TIMES:
        rooms.append(("noise", t60, noise_rir(t60, seed=int(t60 * 1000))))
        rooms.append(("shoebox", t60, shoebox_rir(t60, seed=int(t60 * 1000) + 1)))

    labels = ["unprocessed"] + [label for label, _ in systems]
    results = {}  # (room kind, t60, label) -> (cd, fwsnr) averaged over utterances
    for kind, t60, h in rooms:
        per_label = {label: [] for label in labels}
        for u, dry in enumerate(speech):
            wet = signal.fftconvolve(dry, h)[:len(dry)]
            wet *= 0.5 / np.max(np.abs(wet))
            per_label["unprocessed"].append(score(dry, wet))
            for label, arguments in systems:
                out = render(args.render, wet, arguments(t60, args.model), work, f"{kind}-{t60:g}-{u}")
                per_label[label].append(score(dry, out))
        for label in labels:
            results[(kind, t60, label)] = tuple(np.mean(np.array(per_label[label]), axis=0))
        print(f"# {kind} room, T60 {t60:g} s (measured T30 {measured_t60(h):.2f} s) done",
              file=sys.stderr, flush=True)

    print(f"{len(speech)} utterances at {FS} Hz; scores at {SCORE_FS} Hz; CD in dB (lower is "
          "better), FWSegSNR in dB (higher is better)")
    print()
    header = f"| room | T60 (s) | system | CD | FWSegSNR |"
    print(header)
    print("|---|---|---|---|---|")
    failures = []
    for kind, t60, _ in rooms:
        base_cd, base_snr = results[(kind, t60, "unprocessed")]
        for label in labels:
            cd, snr = results[(kind, t60, label)]
            print(f"| {kind} | {t60:g} | {label} | {cd:.2f} | {snr:.2f} |")
            if label != "unprocessed" and not (cd < base_cd and snr > base_snr):
                failures.append(f"{kind} {t60:g} s: {label}")
    print()
    if failures:
        print("Not better than unprocessed on both scores: " + "; ".join(failures))
    else:
        print("Every processed row beats the unprocessed one on both scores.")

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
