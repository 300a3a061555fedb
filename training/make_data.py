"""Generates the training and held-out test sets: dry material through synthesised rooms, with
background noise, framed exactly as the engine frames its input.

    /usr/bin/python3 training/make_data.py --out training/work [--train-items 500 --test-items 40]

Per item: dry source (speech from one speaker with pauses, or a synthesised music phrase), a
room response (reverb time 0.2 to 2.5 s, direct-to-reverberant ratio -15 to +10 dB; 15 % of the
training rooms small and nearly dry instead: 0.2 to 0.45 s, +3 to +15 dB), noise at
10 to 40 dB below the reverberant signal (on 70 % of items), a random level. The target is the dry
mask: the magnitude of the source through the direct sound and its first reflections (full weight
to 10 ms after the direct sound, faded out by 50 ms) over the magnitude of the mixture, clipped to
[0, 1]. A varied share of the training items (--varied-items) goes beyond that: very short and
very long rooms and large halls with a weak direct sound (rooms.varied_room), espeak-ng at any
pitch and from slow to fast, half the utterances played faster or slower as on tape, more music,
noise 0 to 35 dB below the signal on 80 % of them, also babble, clicks, traffic and machinery.
A sustained share (--sustained-items) holds notes for seconds (sung legato, bowed strings, organ
pipes: sources.SUSTAINED_KINDS) in the main and the varied rooms, with the varied share's noise,
so that a held note is not read as reverberation.
Test items keep their waveforms (mixture, early target, direct sound) for the evaluation.
espeak-ng speaks from a private data folder (sources.espeak_data, under --out): its variants
without their built-in echoes, which would make the "dry" speech reverberant, plus our breathy
variants.
"""

import argparse
import json
import os
from multiprocessing import Pool

import numpy as np
import soundfile as sf
from scipy import signal

import engine_framing as ef
import rooms
import sources
from model import NUM_BINS

SEED = 20261217
SPLITS = {"train": 0, "test": 1, "varied": 2, "sustained": 3}
NEAR_DRY_SHARE = 0.15   # training rooms drawn small and nearly dry (see rooms.random_room)


def _noise(rng, n, fs):
    kind = rng.integers(4)
    white = rng.standard_normal(n)
    if kind == 0:
        return white
    if kind == 1:      # pink-ish: -3 dB per octave
        spec = np.fft.rfft(white)
        f = np.maximum(np.fft.rfftfreq(n, 1 / fs), 20.0)
        return np.fft.irfft(spec / np.sqrt(f), n)
    if kind == 2:      # rumble / fan
        sos = signal.butter(2, rng.uniform(150, 1500), fs=fs, output="sos")
        return signal.sosfilt(sos, white)
    t = np.arange(n) / fs  # mains hum with harmonics plus a little hiss
    base = 50.0 if rng.random() < 0.5 else 60.0
    hum = sum(np.sin(2 * np.pi * base * k * t + rng.uniform(0, 6.3)) / k for k in range(1, 8))
    return hum + 0.05 * white


def _varied_noise(rng, n, fs):
    """The varied share's noise: the main kinds or one of four more (speech-shaped babble, clicks
    and crackle, traffic rumble that swells and fades, tonal machinery)."""
    kind = rng.integers(8)
    if kind < 4:
        return _noise(rng, n, fs)
    t = np.arange(n) / fs
    white = rng.standard_normal(n)
    if kind == 4:      # babble: several speech-shaped noises, each with its own syllable rhythm
        sos = signal.butter(2, [200, 3500], btype="band", fs=fs, output="sos")
        out = np.zeros(n)
        for _ in range(int(rng.integers(3, 8))):
            rate = rng.uniform(2.5, 6.0)
            env = np.clip(np.sin(2 * np.pi * rate * t + rng.uniform(0, 6.3))
                          + 0.5 * np.sin(2 * np.pi * rng.uniform(0.2, 0.8) * t), 0, None)
            out += signal.sosfilt(sos, rng.standard_normal(n)) * env
        return out
    if kind == 5:      # clicks and crackle
        out = np.zeros(n)
        count = int(rng.uniform(2, 40) * n / fs)
        out[rng.integers(0, n, count)] = rng.standard_normal(count) * rng.uniform(0.2, 1.0, count)
        sos = signal.butter(2, rng.uniform(2000, 12000), fs=fs, output="sos")
        return signal.sosfilt(sos, out) + 0.02 * white
    if kind == 6:      # traffic: low rumble swelling and fading
        sos = signal.butter(2, rng.uniform(200, 800), fs=fs, output="sos")
        return signal.sosfilt(sos, white) * (1.2 + np.sin(2 * np.pi * rng.uniform(0.05, 0.4) * t))
    tones = sum(np.sin(2 * np.pi * rng.uniform(80, 2500) * t * (1 + 0.002 * np.sin(t))
                       + rng.uniform(0, 6.3)) for _ in range(int(rng.integers(1, 5))))
    return tones + 0.3 * white


def _tape(x, rng):
    """Pitch and speed changed together by a factor of 0.85 to 1.18, as a tape played faster or
    slower (the sample rate stays)."""
    factor = rng.uniform(0.85, 1.18)
    n = int(x.size / factor)
    return np.interp(np.arange(n) * factor, np.arange(x.size), x)


def _speech(rng, speakers, recordings, text, fs, seconds, espeak_path, varied=False):
    parts = []
    total = 0.0
    use_recordings = recordings and rng.random() < 0.2
    speaker = speakers[rng.integers(len(speakers))]
    tries = 0
    while total < seconds and tries < 20:
        tries += 1
        if use_recordings:
            x, fs_in = sources.load_recording(recordings[rng.integers(len(recordings))])
        else:
            said = sources.synthesise(speaker[0], speaker[1], text[rng.integers(len(text))], rng,
                                      espeak_path, *(((0, 100), (80, 280)) if varied else ()))
            if said is None:
                speaker = speakers[rng.integers(len(speakers))]
                continue
            x, fs_in = said
        x = x - np.mean(x)
        x = sources.resample(x / (np.std(x) + 1e-9), fs_in, fs)
        if varied and rng.random() < 0.5:
            x = _tape(x, rng)
        if fs_in < 32000 and rng.random() < 0.6:
            x = sources.extend_bandwidth(x, fs, fs_in, rng)
        x *= 10 ** (rng.uniform(-4, 4) / 20)
        parts.append(x)
        total += x.size / fs
        pause = np.zeros(int(rng.uniform(0.15, 1.0) * fs))
        parts.append(pause)
        total += pause.size / fs
    label = "recording" if use_recordings else f"{speaker[0]}:{speaker[1]}"
    return np.concatenate(parts) if parts else np.zeros(fs), label


def make_item(args):
    split, index, text, espeak_path = args
    rng = np.random.default_rng([SEED, SPLITS[split], index])
    varied = split in ("varied", "sustained")   # training items beyond the main distribution
    fs = 48000 if rng.random() < 0.7 else 44100
    seconds = rng.uniform(3.5, 7.0)
    speakers = sources.TEST_SPEAKERS if split == "test" else sources.TRAIN_SPEAKERS
    recordings = sources.recordings("test" if split == "test" else "train")
    if split == "sustained":
        kind = sources.SUSTAINED_KINDS[rng.integers(len(sources.SUSTAINED_KINDS))]
        dry, label = kind(rng, fs, seconds), kind.__name__
    elif rng.random() < (0.2 if varied else 0.15):
        kind = sources.MUSIC_KINDS[rng.integers(len(sources.MUSIC_KINDS))]
        dry, label = kind(rng, fs, seconds), kind.__name__
    else:
        dry, label = _speech(rng, speakers, recordings, text, fs, seconds, espeak_path, varied)
    lead = np.zeros(int(rng.uniform(0.0, 0.3) * fs))
    dry = np.concatenate([lead, dry, np.zeros(int(0.6 * fs))])
    if split == "varied" or (split == "sustained" and rng.random() < 0.5):
        room = rooms.varied_room(rng, fs)
    else:
        room = rooms.random_room(rng, fs, 0.0 if split == "test" else NEAR_DRY_SHARE)
    n = dry.size
    reverberant = signal.fftconvolve(dry, room.rir)[:n]
    early = signal.fftconvolve(dry, room.early_part(fs))[:n]
    direct = signal.fftconvolve(dry, room.direct_part(fs))[:n]
    snr = None
    mixture = reverberant.copy()
    if rng.random() < (0.8 if varied else 0.7):
        snr = float(rng.uniform(0, 35) if varied else rng.uniform(10, 40))
        noise = _varied_noise(rng, n, fs) if varied else _noise(rng, n, fs)
        noise *= np.std(reverberant) / (np.std(noise) + 1e-12) * 10 ** (-snr / 20)
        mixture += noise
    level_db = rng.uniform(-42, -14)
    g = 10 ** (level_db / 20) / (np.sqrt(np.mean(mixture ** 2)) + 1e-12)
    peak = np.max(np.abs(mixture)) * g
    if peak > 0.99:
        g *= 0.99 / peak
    mixture, early, direct = mixture * g, early * g, direct * g

    framing = ef.Framing(fs)
    y = framing.spectra(mixture)
    d = framing.spectra(early)
    my = np.abs(y)
    x = framing.network_input(my, NUM_BINS)
    mask = np.clip(np.abs(d[0, :, :NUM_BINS]) / (my[0, :, :NUM_BINS] + 1e-9), 0.0, 1.0)
    meta = {"index": index, "fs": fs, "source": label, "rt60": room.rt60, "drr_db": room.drr_db,
            "room": room.kind, "snr_db": snr, "level_db": level_db, "seconds": n / fs}
    item = {"x": x.astype(np.float32), "mask": mask.astype(np.float16),
            "ratio": ef.level_ratios(my).astype(np.float32), "meta": meta}
    if split == "test":
        item["waves"] = (mixture.astype(np.float32), early.astype(np.float32), direct.astype(np.float32))
    return item


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--train-items", type=int, default=500)
    ap.add_argument("--test-items", type=int, default=40)
    ap.add_argument("--varied-items", type=int, default=0,
                    help="training items from the varied share, after the --train-items")
    ap.add_argument("--sustained-items", type=int, default=0,
                    help="training items from the sustained share, after the varied ones")
    ap.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    text = sources.sentences()
    espeak_path = sources.espeak_data(args.out)
    extra = args.varied_items + args.sustained_items
    for split, count in (("test", args.test_items), ("train", args.train_items + extra)):
        jobs = [(split, i, text, espeak_path) for i in range(count)]
        if split == "train":
            jobs = jobs[:args.train_items] + [("varied", i, text, espeak_path)
                                              for i in range(args.varied_items)] + [
                ("sustained", i, text, espeak_path) for i in range(args.sustained_items)]
        with Pool(args.jobs) as pool:
            items = pool.map(make_item, jobs, chunksize=1)
        for job, item in zip(jobs, items):
            item["meta"]["share"] = job[0]
        offsets = np.cumsum([0] + [it["x"].shape[0] for it in items])
        np.savez(os.path.join(args.out, f"{split}.npz"),
                 x=np.concatenate([it["x"] for it in items]).astype(np.float16),
                 mask=np.concatenate([it["mask"] for it in items]),
                 ratio=np.concatenate([it["ratio"] for it in items]), offsets=offsets)
        metas = [it["meta"] for it in items]
        with open(os.path.join(args.out, f"{split}.json"), "w") as f:
            json.dump(metas, f, indent=1)
        if split == "test":
            wav_dir = os.path.join(args.out, "test_wavs")
            os.makedirs(wav_dir, exist_ok=True)
            for it in items:
                m = it["meta"]
                for name, wave in zip(("mixture", "early", "direct"), it["waves"]):
                    sf.write(os.path.join(wav_dir, f"{m['index']:03d}_{name}.wav"), wave, m["fs"],
                             subtype="FLOAT")
        hours = sum(m["seconds"] for m in metas) / 60
        print(f"{split}: {count} items, {hours:.1f} minutes, {offsets[-1]} frames", flush=True)


if __name__ == "__main__":
    main()
