"""Writes the model files of the neural tests (and the loader fuzzer's corpus) with tools/rnawriter.py.

Usage: make_fixtures.py <output folder>

Valid networks:
  skipnet.4096.rna, skipnet.4097.rna  a small encoder-decoder with skip connections (strided in time
                                      and frequency, every activation kind), the same weights in both
                                      weight layouts; latency_frames is its delay (1)
  halve_double.rna                    input -> conv (st 2, offset 1) -> transposed conv (st 2) -> output
  passthrough.<bins>.rna              no records; the output reads "input" (4, 8 and 256 bins)
  leaky.rna                           one record of type 12
  all_layers.rna                      every layer type once, header values set
  header.4096.rna, header.4097.rna    distinctive header values, to check their offsets
Malformed files: malformed/<name>.rna, listed in malformed.txt as "<name>\t<part of the error>".
Everything is derived from fixed seeds, so the files are the same on every run.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import rnawriter as rna  # noqa: E402

out_dir = sys.argv[1]
os.makedirs(os.path.join(out_dir, "malformed"), exist_ok=True)
rng = np.random.default_rng(20240501)


def weights(*shape, scale=0.5):
    return (rng.uniform(-1.0, 1.0, size=shape) * scale).astype(np.float32)


def write(net, name, version=None):
    net.write(os.path.join(out_dir, name), version)


# ---- valid networks -----------------------------------------------------------------------------

def skipnet():
    net = rna.Network(num_bins=16, latency_frames=1, header_double=2.5, header_bytes=(1, 2, 3, 4, 5))
    x = net.conv("enc0", "input", weights(2, 3, 1, 4), weights(4))                # 16 bins, 4 ch
    a0 = net.elu("act0", x)
    x = net.conv("enc1", a0, weights(2, 4, 4, 6), weights(6), time_stride=2, freq_stride=2,
                 time_offset=1)                                                     # 8 bins, 6 ch, 1/2
    a1 = net.leaky_relu("act1", x, alpha=0.1)
    x = net.conv("enc2", a1, weights(2, 3, 6, 8), None, freq_stride=2, time_dilation=2)  # 4 bins, 8 ch
    x = net.relu("act2", x)
    x = net.norm("norm2", x, weights(8), 1.0 + weights(8))
    x = net.transposed_conv("uconv1", x, weights(1, 3, 6, 8), weights(6), freq_stride=2)  # 8 bins, 6 ch
    x = net.concat("cat1", [x, a1])                                                 # 8 bins, 12 ch
    x = net.transposed_conv("uconv0", x, weights(2, 4, 4, 12), weights(4), time_stride=2,
                            freq_stride=2)                                          # 16 bins, 4 ch, 1
    x = net.concat("cat0", [x, a0])                                                 # 16 bins, 8 ch
    x = net.conv("mask", x, weights(1, 3, 8, 1), weights(1))
    x = net.fixation("fix", x, 1.0 + weights(16, 1), weights(16, 1))
    net.output(net.sigmoid("out", x))
    return net


net = skipnet()
write(net, "skipnet.4096.rna", 4096)
write(net, "skipnet.4097.rna", 4097)

net = rna.Network(num_bins=4, latency_frames=1)
x = net.conv("down", "input", np.ones((1, 1, 1, 1)), None, time_stride=2, time_offset=1)
net.output(net.transposed_conv("up", x, np.ones((1, 1, 1, 1)), None, time_stride=2))
write(net, "halve_double.rna")

for bins in (4, 8, 256):
    net = rna.Network(num_bins=bins)
    net.output("input")
    write(net, f"passthrough.{bins}.rna")

net = rna.Network(num_bins=8)
net.output(net.leaky_relu("leaky", "input", alpha=0.25))
write(net, "leaky.rna")

net = rna.Network(num_bins=8, latency_frames=2, flag=True, header_floats=(0.5, -1.5))
x = net.conv("conv", "input", weights(2, 3, 1, 3), weights(3), time_dilation=2, freq_dilation=2)
x = net.norm("norm", x, weights(3), weights(3))
x = net.fixation("fix", x, weights(8, 3), weights(8, 3))
x = net.dense("dense", x, weights(8, 8, 3), values=(1, -1))
x = net.relu("relu", x)
y = net.leaky_relu("leaky", x, 0.2)
y = net.elu("elu", y)
z = net.control("ctl", x)
z = net.fill_mask("fill", z)
x = net.concat("cat", [y, z, "relu"])
x = net.conv("down", x, weights(2, 3, 9, 4), None, time_stride=2, freq_stride=2, time_offset=1)
x = net.transposed_conv("up", x, weights(2, 2, 2, 4), weights(2), time_stride=2, freq_stride=2)
x = net.log("log", net.sigmoid("sig", x))
net.output(net.conv("mix", x, weights(1, 1, 2, 1), None))
write(net, "all_layers.rna")

for version in (4096, 4097):
    net = rna.Network(num_bins=12, latency_frames=3, header_double=-0.125, header_bytes=(-1, 2, -3, 4, -5),
                      header_shorts=(-300, 301), flag=True, header_floats=(1.25, -2.5))
    net.output(net.relu("r", "input"))
    write(net, f"header.{version}.rna", version)

# ---- malformed files ----------------------------------------------------------------------------

malformed = []


def bad(name, data, reason):
    with open(os.path.join(out_dir, "malformed", name + ".rna"), "wb") as f:
        f.write(data)
    malformed.append((name, reason))


def loose(num_bins=8, **kw):
    return rna.Network(num_bins=num_bins, strict=False, **kw)


def record(name, type_code, payload):
    return rna.pack_string(name) + rna.pack_int16(type_code) + payload


def conv_payload(source, w, b=np.zeros(0), strides=(1, 1, 1, 1, 0)):
    return (rna.pack_string(source) + rna.pack_tensor(w) + rna.pack_tensor(b)
            + b"".join(rna.pack_int8(v) for v in strides))


good = rna.Network(num_bins=8)
good.output(good.relu("r", "input"))
good_bytes = good.to_bytes()

bad("magic_last_letter", good_bytes.replace(b"RNAe.model", b"RNAe.modek"), "not a model file")
bad("magic_length_11", rna.pack_string(b"RNAe.model!") + good_bytes[14:], "not a model file")
bad("magic_huge_length", rna.pack_int32(0x7FFFFFF0) + good_bytes[4:], "not a model file")
bad("empty", b"", "not a model file")
bad("version_4095", good_bytes[:14] + rna.pack_int32(4095) + good_bytes[18:], "version 4095")
bad("header_cut", good_bytes[:30], "header")

for name in ("input", "output", "control"):
    net = loose()
    net.raw_record(name, 4, rna.pack_string("input"))
    net.output("input")
    bad(f"record_named_{name}", net.to_bytes(), "reserved")

net = loose()
net.raw_record("out", 1, rna.pack_string("input"))
net.output("out")
bad("record_type_1", net.to_bytes(), "unknown layer type 1")

net = loose()
net.relu("a", "input")
net.raw_record("b", 15, rna.pack_string("a"))
net.output("a")
bad("record_type_15", net.to_bytes(), "unknown layer type 15")

net = loose()
net.raw_record("a", 4, rna.pack_string("b"))
net.relu("b", "input")
net.output("b")
bad("input_defined_later", net.to_bytes(), "no layer named 'b'")

net = loose()
net.relu("a", "input")
net.relu("a", "input")
net.output("a")
bad("duplicate_name", net.to_bytes(), "used twice")

net = loose()
net.relu("a", "input")
net.output("nowhere")
bad("unknown_output_source", net.to_bytes(), "no layer named 'nowhere'")

# Tensors: negative dimension count or dimension, counts past 32 bits, elements past the end.
for name, tensor_bytes, reason in [
    ("tensor_negative_rank", rna.pack_int8(-1), "negative dimension count"),
    ("tensor_negative_dimension", rna.pack_int8(4) + b"".join(rna.pack_int32(d) for d in (1, 1, -1, 1)),
     "negative dimension"),
    ("tensor_count_past_32_bits", rna.pack_int8(4) + b"".join(rna.pack_int32(d) for d in (65536, 65536, 1, 1)),
     "more elements"),
    ("tensor_count_wraps_32_bits", rna.pack_int8(4) + b"".join(rna.pack_int32(d) for d in (65536, 65537, 1, 1))
     + rna.pack_float32(1.0) * 4, "more elements"),
    ("tensor_elements_past_the_end", rna.pack_int8(4) + b"".join(rna.pack_int32(d) for d in (64, 64, 64, 64)),
     "stream ends before"),
]:
    net = loose()
    net.raw_record("c", 2, rna.pack_string("input") + tensor_bytes)
    net.output("c")
    bad(name, net.to_bytes(), reason)

net = loose()
net.raw_record("a", 4, rna.pack_int32(-5) + b"input")
net.output("input")
bad("name_negative_length", net.to_bytes(), "negative")

net = loose()
net.raw_record("a", 4, rna.pack_int32(1 << 20) + b"input")
net.output("input")
bad("name_past_the_end", net.to_bytes(), "past the end")

net = loose()
net.relu("a", "input")
net.output("a")
data = net.to_bytes()
count_at = len(net.header_bytes_for(4097)) - 4
bad("layer_count_negative", data[:count_at] + rna.pack_int32(-1) + data[count_at + 4:], "layer count")
bad("layer_count_huge", data[:count_at] + rna.pack_int32(0x7FFFFFFF) + data[count_at + 4:], "layer count")

net = loose()
previous = "input"
for i in range(1025):
    previous = net.relu(f"r{i}", previous)
net.output(previous)
bad("too_many_layers", net.to_bytes(), "layer count of 1025")

# Header values out of range.
for name, num_bins, latency, reason in [
    ("bins_0", 0, 0, "numBins 0"), ("bins_8193", 8193, 0, "numBins 8193"), ("bins_negative", -4, 0, "numBins -4"),
    ("latency_negative", 8, -1, "latencyFrames -1"), ("latency_65", 8, 65, "latencyFrames 65"),
]:
    net = loose(num_bins, latency_frames=latency)
    net.output("input")
    bad(name, net.to_bytes(), reason)

# Records whose values are out of range.
one = np.ones((1, 1, 1, 1), np.float32)
for name, payload, reason in [
    ("conv_time_stride_0", conv_payload("input", one, strides=(0, 1, 1, 1, 0)), "time stride below 1"),
    ("conv_freq_dilation_0", conv_payload("input", one, strides=(1, 1, 1, 0, 0)), "frequency dilation below 1"),
    ("conv_no_taps", conv_payload("input", np.ones((0, 1, 1, 1))), "at least one tap"),
    ("conv_weights_rank_3", conv_payload("input", np.ones((1, 1, 1))), "four dimensions"),
    ("conv_dilated_too_large", conv_payload("input", np.ones((64, 64, 1, 1)), strides=(1, 1, 127, 127, 0)),
     "too large"),
    ("conv_bias_size", conv_payload("input", one, np.ones(2)), "bias"),
]:
    net = loose()
    net.raw_record("c", 2, payload)
    net.output("c")
    bad(name, net.to_bytes(), reason)

net = loose()
net.raw_record("u", 3, conv_payload("input", one, strides=(1, 0, 0, 0, 0)))
net.output("u")
bad("transposed_freq_stride_0", net.to_bytes(), "frequency stride below 1")

# Graphs that do not fit together (each record is fine on its own).
net = loose()
net.conv("c", "input", weights(1, 3, 2, 4))
net.output("c")
bad("conv_channels_mismatch", net.to_bytes(), "the input has 1 channels, the convolution 2")

net = loose()
net.conv("c", "input", weights(1, 3, 1, 4))
net.transposed_conv("u", "c", weights(1, 3, 1, 3))
net.output("u")
bad("transposed_channels_mismatch", net.to_bytes(), "the input has 4 channels, the transposed convolution 3")

net = loose()
net.conv("c", "input", weights(1, 3, 1, 1), None, freq_stride=16)
net.output("c")
bad("conv_stride_leaves_no_bins", net.to_bytes(), "leaves no bins")

net = loose()
net.conv("c", "input", weights(1, 1, 1, 3))
net.norm("n", "c", weights(2), weights(3))
net.output("n")
bad("norm_offset_size", net.to_bytes(), "the norm offset has 2 values for 3")

net = loose()
net.fixation("f", "input", weights(8), weights(7))
net.output("f")
bad("fixation_offset_size", net.to_bytes(), "the fixation offset has 7 values for 8")

net = loose()
net.dense("d", "input", weights(63))
net.output("d")
bad("dense_too_few_weights", net.to_bytes(), "63 weights for 64")

net = loose()
net.conv("half", "input", weights(1, 1, 1, 1), None, freq_stride=2)
net.concat("cat", ["input", "half"])
net.output("cat")
bad("concat_bins_differ", net.to_bytes(), "concatenation inputs of 8 and 4 bins")

net = loose()
net.conv("slow", "input", weights(1, 1, 1, 1), None, time_stride=2)
net.concat("cat", ["input", "slow"])
net.output("cat")
bad("concat_rates_differ", net.to_bytes(), "different frame rates")

net = loose()
net.raw_record("cat", 9, rna.pack_int16(0))
net.output("input")
bad("concat_no_inputs", net.to_bytes(), "at least one input")

net = loose()
net.raw_record("cat", 9, rna.pack_int16(2) + rna.pack_string("input") + rna.pack_string("ghost"))
net.output("cat")
bad("concat_unknown_input", net.to_bytes(), "no layer named 'ghost'")

net = loose()
net.conv("c", "input", weights(1, 1, 1, 1), None, freq_stride=2)
net.output("c")
bad("output_bins", net.to_bytes(), "the output has 4 bins")

net = loose()
net.conv("c", "input", weights(1, 1, 1, 1), None, time_stride=2)
net.output("c")
bad("output_rate", net.to_bytes(), "1/2 frames per input frame")

net = loose()
net.transposed_conv("u", "input", weights(1, 1, 1, 1), None, time_stride=3)
net.output("u")
bad("output_rate_high", net.to_bytes(), "3/1 frames per input frame")

# Up by 127 three times, then down again: the intermediate frames would need gigabytes.
net = loose()
x = net.transposed_conv("u1", "input", weights(1, 1, 2, 1), None, freq_stride=127)
x = net.transposed_conv("u2", x, weights(1, 1, 2, 2), None, freq_stride=127)
x = net.transposed_conv("u3", x, weights(1, 1, 2, 2), None, freq_stride=127)
x = net.conv("d1", x, weights(1, 1, 2, 2), None, freq_stride=127)
x = net.conv("d2", x, weights(1, 1, 2, 2), None, freq_stride=127)
x = net.conv("d3", x, weights(1, 1, 2, 1), None, freq_stride=127)
net.output(x)
bad("intermediate_frames_too_large", net.to_bytes(), "accumulators are too large")

# Every layer within bounds, together far beyond what a model may take.
net = loose()
x = net.transposed_conv("u1", "input", weights(1, 1, 16, 1), None, freq_stride=127)
x = net.transposed_conv("u2", x, weights(1, 1, 16, 16), None, freq_stride=127)   # 129032 bins x 16
for i in range(20):
    x = net.relu(f"r{i}", x)
x = net.conv("d1", x, weights(1, 1, 16, 16), None, freq_stride=127)
x = net.conv("d2", x, weights(1, 1, 16, 1), None, freq_stride=127)
net.output(x)
bad("model_too_large", net.to_bytes(), "more memory than a model may take")

# Small records whose dilated kernels (each within bounds) add up beyond what a model may take:
# refused while reading, before the rest of the file can ask for more.
net = loose()
x = "input"
for i in range(10):
    x = net.conv(f"c{i}", x, weights(32, 32, 1, 1), None, time_dilation=64, freq_dilation=64)
net.output(x)
bad("dilated_weights_too_large", net.to_bytes(), "the weights need more memory than a model may take")

with open(os.path.join(out_dir, "malformed.txt"), "w") as f:
    for name, reason in malformed:
        f.write(f"{name}\t{reason}\n")
