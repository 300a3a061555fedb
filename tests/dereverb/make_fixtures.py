"""Writes the networks of the dereverberation tests with tools/rnawriter.py.

Usage: make_fixtures.py <output folder>

Every network takes 1025 bins (the engine's frame at 44.1 and 48 kHz) and names its first layer
"uconv0", behind which the engine inserts its control layer:
  unity.rna          dry mask 1: uconv0 has zero weights and bias 1 and feeds the output
  delay1.rna         the same mask, first emitted one frame late; latency_frames 1
  delay3.rna         three frames late; latency_frames 3
  gate0.rna          dry mask sigmoid(0.5 x - 4) of the frame's own input x
  gate3.rna          the same mask of the input three frames back, emitted from frame 3;
                     latency_frames 3: the gate0 estimate, delayed by three frames
  late.rna           the unity mask emitted from frame 2, but latency_frames 0 (a network that
                     states less delay than it has)
  malformed.rna      a model file whose magic is wrong
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import rnawriter as rna  # noqa: E402

BINS = 1025
out_dir = sys.argv[1]
os.makedirs(out_dir, exist_ok=True)


def constant(name, delay, declared):
    net = rna.Network(num_bins=BINS, latency_frames=declared)
    x = net.conv("uconv0", "input", np.zeros((delay + 1, 1, 1, 1)), np.ones(1), time_offset=delay)
    net.output(x)
    net.write(os.path.join(out_dir, name))


def gate(name, delay):
    net = rna.Network(num_bins=BINS, latency_frames=delay)
    w = np.zeros((delay + 1, 1, 1, 1))
    w[0, 0, 0, 0] = 0.5  # tap 0 is the oldest frame the layer keeps
    x = net.conv("uconv0", "input", w, np.full(1, -4.0), time_offset=delay)
    net.output(net.sigmoid("gate", x))
    net.write(os.path.join(out_dir, name))


constant("unity.rna", 0, 0)
constant("delay1.rna", 1, 1)
constant("delay3.rna", 3, 3)
constant("late.rna", 2, 0)
gate("gate0.rna", 0)
gate("gate3.rna", 3)

with open(os.path.join(out_dir, "unity.rna"), "rb") as f:
    data = bytearray(f.read())
data[13] ^= 0x20  # "RNAe.model" -> "RNAe.modeL"
with open(os.path.join(out_dir, "malformed.rna"), "wb") as f:
    f.write(bytes(data))
