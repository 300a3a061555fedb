"""Writes the network of the neural benchmark with tools/rnawriter.py.

Usage: make_neural_bench_model.py <model path> <products path>

An encoder-decoder of realistic size for the voice mode: 1024 input bins, four levels down
(convolutions of stride 2 in frequency) and four up (transposed convolutions of stride 2), 16 to 64
channels, the skip connections joined by concatenation, leaky ReLUs, a sigmoid mask. Every layer
runs on every frame (no time strides), the costliest arrangement.

The products file lists the matrix products of one frame, one line "M N K" each (an output of M
bins x N channels from K inputs per output), which the benchmark runs through OpenBLAS for
comparison; their FLOP count, 2 M N K summed, is the network's.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import rnawriter as rna  # noqa: E402

model_path, products_path = sys.argv[1], sys.argv[2]
rng = np.random.default_rng(7)
products = []


def w(*shape):
    return (rng.standard_normal(shape) * np.sqrt(1.0 / np.prod(shape[:-1]))).astype(np.float32)


def conv(net, name, x, kt, kf, cin, cout, freq_stride=1):
    y = net.conv(name, x, w(kt, kf, cin, cout), w(cout), freq_stride=freq_stride)
    bins, _ = net.shape(y)
    products.append((bins, cout, kt * kf * cin))
    return y


def up(net, name, x, kt, kf, cout, cin):
    y = net.transposed_conv(name, x, w(kt, kf, cout, cin), w(cout), freq_stride=2)
    bins, _ = net.shape(x)
    products.extend([(bins, cout, cin)] * (kt * kf))
    return y


net = rna.Network(num_bins=1024, latency_frames=0)
channels = [16, 16, 32, 48, 64]
skips = []
x = net.leaky_relu("act0", conv(net, "enc0", "input", 2, 3, 1, channels[0]), 0.1)
skips.append(x)
for level in range(1, 5):
    x = conv(net, f"enc{level}", x, 2, 3, channels[level - 1], channels[level], freq_stride=2)
    x = net.leaky_relu(f"act{level}", x, 0.1)
    skips.append(x)
for level in range(4, 0, -1):
    x = up(net, f"uconv{level - 1}", x, 1, 4, channels[level - 1], net.shape(x)[1])
    x = net.leaky_relu(f"uact{level - 1}", x, 0.1)
    x = net.concat(f"cat{level - 1}", [x, skips[level - 1]])
x = conv(net, "mask", x, 1, 3, net.shape(x)[1], 1)
net.output(net.sigmoid("out", x))
net.write(model_path)

with open(products_path, "w") as f:
    for m, n, k in products:
        f.write(f"{m} {n} {k}\n")
