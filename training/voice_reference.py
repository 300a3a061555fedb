"""Writes the reference that the neural engine's test checks the shipped Voice model against.

    /usr/bin/python3 training/voice_reference.py <model.rna> <output.bin>

Input frames: 64 frames of the network input (mean magnitude times N / 2, all N / 2 + 1 bins) of a
reverberant synthetic signal at 48 kHz, framed as the engine frames it (the priming frames
included). Expected frames: the masks that the file gives when streamed frame by frame by the
training pipeline's reference (rna_stream), with the control layer's bias 0 and -1: none for the
first latencyFrames input frames, then one per frame.

Layout (little-endian): int32 frame count, int32 input bins (1025), int32 mask bins (1024), int32
latency frames L, float32 input[count][1025], float32 masks at bias 0 [count - L][1024], at bias -1
[count - L][1024].
Numpy only (no PyTorch), so the build can run it.
"""

import struct
import sys

import numpy as np

import engine_framing as ef
from rna_stream import Elementwise, StreamModel

FRAMES = 64
BIASES = (0.0, -1.0)


def reference_signal(fs=48000, seconds=0.8):
    rng = np.random.default_rng(20261217)
    n = int(seconds * fs)
    t = np.arange(n) / fs
    dry = np.zeros(n)
    for start in (0.0, 0.35):
        f0 = rng.uniform(140, 240)
        seg = (t >= start) & (t < start + 0.2)
        dry[seg] = sum(np.sin(2 * np.pi * f0 * k * t[seg]) / k for k in range(1, 20))
    rir = rng.standard_normal(int(0.6 * fs)) * np.exp(-6.9 * np.arange(int(0.6 * fs)) / (0.7 * fs))
    rir[0] = 8.0
    wet = np.convolve(dry, rir)[:n] * 0.01 + 1e-4 * rng.standard_normal(n)
    return wet


def main():
    model_path, out_path = sys.argv[1], sys.argv[2]
    framing = ef.Framing(48000)
    magnitude = np.abs(framing.spectra(reference_signal()))
    inputs = framing.network_input(magnitude, framing.bins)[:FRAMES]
    masks = []
    for bias in BIASES:
        model = StreamModel.load(model_path)
        model.insert_after("uconv0", "control", Elementwise(lambda x, b=bias: x + b))
        out = []
        for k, frame in enumerate(inputs):
            produced = model.run(frame[:model.num_bins])
            if len(produced) != (1 if k >= model.latency_frames else 0):
                raise SystemExit("the model must give one mask per frame after its latency")
            out.extend(produced)
        masks.append(np.array(out))
    with open(out_path, "wb") as f:
        f.write(struct.pack("<iiii", inputs.shape[0], inputs.shape[1], masks[0].shape[1], model.latency_frames))
        f.write(inputs.astype("<f4").tobytes())
        for m in masks:
            f.write(m.astype("<f4").tobytes())


if __name__ == "__main__":
    main()
