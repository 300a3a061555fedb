"""The main job's test material: a reverberant version of a dry recording, and how far processed
versions of it lie from the dry one.

  /usr/bin/python3 tools/speech_sample.py reverberate DRY.wav OUT_DRY.wav OUT_REVERBERANT.wav [--rt60 S] [--seed N]
  /usr/bin/python3 tools/speech_sample.py compare DRY.wav FILE.wav ...

reverberate reads a mono or stereo PCM WAV, convolves it with a synthetic stereo room response
(a direct impulse, then exponentially decaying Gaussian noise, different per channel, with the
given reverb time and a fixed seed) and writes the dry signal (stereo, as the direct path carries
it, so the two files line up sample for sample) and the reverberant one as 24-bit WAV files at the
input's rate, both scaled by the same factor to a peak of -3 dBFS.

compare prints, per file and relative to the dry energy: the energy of its difference from the dry
file, and its energy in the gaps of the dry signal (20 ms frames more than 50 dB below the dry's
loudest frame), where only reverberation can be. Lower is closer to dry in both; the reverberant
file itself is the reference point.
"""

import argparse
import sys
import wave

import numpy as np

PREDELAY_S = 0.004        # from the direct sound to the start of the reverberant tail
DIRECT_TO_REVERB_DB = -4.0  # energy of the direct impulse against the whole tail


def read_wav(path):
    """The samples (channels x frames, float64 in -1..1) and the rate of a PCM WAV."""
    with wave.open(path, "rb") as f:
        channels, width, rate, frames = f.getnchannels(), f.getsampwidth(), f.getframerate(), f.getnframes()
        raw = f.readframes(frames)
    if width == 2:
        data = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    elif width == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        value = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        value = np.where(value >= 1 << 23, value - (1 << 24), value)
        data = value.astype(np.float64) / float(1 << 23)
    elif width == 4:
        data = np.frombuffer(raw, dtype="<i4").astype(np.float64) / float(1 << 31)
    else:
        raise ValueError(f"{path}: {8 * width}-bit samples are not read here")
    return data.reshape(-1, channels).T, rate


def write_wav24(path, samples, rate):
    """Writes channels x frames samples in -1..1 as a 24-bit PCM WAV."""
    scaled = np.clip(np.round(samples.T * float(1 << 23)), -(1 << 23), (1 << 23) - 1).astype("<i4")
    raw = scaled.reshape(-1, 1).view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(path, "wb") as f:
        f.setnchannels(samples.shape[0])
        f.setsampwidth(3)
        f.setframerate(rate)
        f.writeframes(raw)


def room_response(rate, rt60, seed, channels=2):
    """channels x length: a unit direct impulse, then a noise tail decaying by 60 dB in rt60 seconds."""
    rng = np.random.default_rng(seed)
    length = int(1.2 * rt60 * rate)
    start = int(PREDELAY_S * rate)
    t = np.arange(length - start) / rate
    envelope = np.exp(-3.0 * np.log(10.0) * t / rt60)   # amplitude: -60 dB at rt60
    rir = np.zeros((channels, length))
    for c in range(channels):
        tail = rng.standard_normal(t.size) * envelope
        tail *= np.sqrt(10.0 ** (-DIRECT_TO_REVERB_DB / 10.0) / np.sum(tail ** 2))
        rir[c, 0] = 1.0
        rir[c, start:] = tail
    return rir


def convolve(x, h):
    n = x.size + h.size - 1
    size = 1 << (n - 1).bit_length()
    return np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)[:n]


def reverberate(args):
    dry, rate = read_wav(args.dry)
    mono = dry.mean(axis=0)
    rir = room_response(rate, args.rt60, args.seed)
    wet = np.stack([convolve(mono, rir[c]) for c in range(rir.shape[0])])
    direct = np.zeros_like(wet)
    direct[:, :mono.size] = mono   # the direct path has gain 1 and no delay
    scale = 10.0 ** (-3.0 / 20.0) / max(np.max(np.abs(wet)), np.max(np.abs(direct)), 1e-12)
    write_wav24(args.out_dry, direct * scale, rate)
    write_wav24(args.out_reverberant, wet * scale, rate)
    print(f"reverberated {mono.size / rate:.2f} s at {rate} Hz with RT60 {args.rt60} s (seed {args.seed})")


def frame_energies(x, frame):
    usable = x.shape[1] // frame * frame
    return np.sum(x[:, :usable].reshape(x.shape[0], -1, frame) ** 2, axis=(0, 2))


def decibels(ratio):
    return 10.0 * np.log10(max(ratio, 1e-30))


def compare(args):
    dry, rate = read_wav(args.dry)
    energy = np.sum(dry ** 2)
    frame = int(0.02 * rate)
    dry_frames = frame_energies(dry, frame)
    gaps = dry_frames < 1e-5 * np.max(dry_frames)
    for path in args.files:
        x, r = read_wav(path)
        if r != rate or x.shape != dry.shape:
            sys.exit(f"{path}: not the dry file's rate, channels and length")
        difference = decibels(np.sum((x - dry) ** 2) / energy)
        in_gaps = decibels(np.sum(frame_energies(x, frame)[gaps]) / energy)
        print(f"{path}: difference from dry {difference:7.2f} dB, energy in the dry gaps {in_gaps:7.2f} dB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("reverberate")
    r.add_argument("dry")
    r.add_argument("out_dry")
    r.add_argument("out_reverberant")
    r.add_argument("--rt60", type=float, default=0.8)
    r.add_argument("--seed", type=int, default=1)
    c = commands.add_parser("compare")
    c.add_argument("dry")
    c.add_argument("files", nargs="+")
    args = parser.parse_args()
    reverberate(args) if args.command == "reverberate" else compare(args)


if __name__ == "__main__":
    main()
