"""Writes neural model files (".rna") that quen::neural::NeuralModel loads.

The plug-in only reads model files; this module is the one writer, used by the tests, the
benchmarks and the voice-model training. It needs Python 3 and numpy (Debian: python3-numpy).

Usage
-----
    import numpy as np
    import rnawriter as rna

    net = rna.Network(num_bins=16, latency_frames=1)
    x = net.conv("enc0", "input", np.zeros((2, 3, 1, 4)), np.zeros(4))   # [KT, KF, Cin, Cout]
    x = net.leaky_relu("act0", x, alpha=0.1)
    x = net.conv("enc1", x, np.zeros((1, 3, 4, 8)), None, freq_stride=2, time_stride=2, time_offset=1)
    y = net.transposed_conv("dec1", x, np.zeros((1, 4, 4, 8)), None, freq_stride=2, time_stride=2)
    y = net.concat("skip1", [y, "act0"])
    y = net.conv("mask", y, np.zeros((1, 3, 8, 1)), np.zeros(1))
    net.output(net.sigmoid("out", y))
    net.write("model.rna")              # format version 4097; net.write(path, version=4096) also works
    print(net.shape("dec1"))            # (bins, channels) of a layer's frames: (16, 4)

Every layer method takes the new layer's name and its input's name and returns the new name, so
calls chain. Names must be unique; "input" is the network's entry and "input", "output" and
"control" are reserved (the loader refuses records with those names). `output(name)` names the
layer that feeds the network's output and must come last.

The writer tracks the frame shape (bins, channels) and the frame rate of every layer and raises
ValueError for what the loader would refuse: a channel or size mismatch, a stride, dilation or
kernel size below 1, concatenation inputs that differ in bins or frame rate, an output that does
not have num_bins bins at one frame per input frame, a num_bins outside 1..8192 or a
latency_frames outside 0..64. `Network(..., strict=False)` switches the checks off (for writing
deliberately malformed files in tests), and `raw_record` adds a record of any type with any
payload; `pack_int8/16/32`, `pack_float32/64`, `pack_string` and `pack_tensor` give the byte forms.

What each layer computes
------------------------
Frames are tensors {bins, channels}; a network sees one spectral frame of `num_bins` magnitudes
(one channel) per call and runs as a stream, causally in time.

conv (type 2), weights W[KT, KF, Cin, Cout], bias b[Cout] or none:
    The layer keeps its last KT input frames; tap KT - 1 is the newest, frames before the first
    are zeros. It emits for input frame n when n >= time_offset and (n - time_offset) is a
    multiple of time_stride, otherwise it emits nothing (the frame rate drops by time_stride).
    Output bin i (F_out = F_in // freq_stride bins) is centred on input bin c = sf - 1 + i * sf:
        y[i, :] = b + sum_{l, j, k} W[l, j, k, :] * x_{n - KT + 1 + l}[c + j - KF // 2, k]
    with bins outside 0..F_in - 1 reading as zero. A dilation (dt, df) spaces the taps: the kernel
    is expanded to ((KT - 1) dt + 1, (KF - 1) df + 1) taps with zeros between the given ones.
    In PyTorch terms, with x of shape [batch, Cin, time, freq] and KT', KF' the dilated kernel
    sizes: pad time by KT' - 1 frames in front; pad frequency by KF' // 2 - (sf - 1) bins in front
    (a negative amount crops that many bins) and by KF' bins behind; then
        y = F.conv2d(x, w, b, stride=(1, sf), dilation=(dt, df))[:, :, time_offset::time_stride, :F_in // sf]
    where w[o, k, l, j] = W[l, j, k, o].
    Version 4096 files store the weights as [KT, KF, Cout, Cin]; the writer converts.

transposed_conv (type 3), weights W[KT, KF, Cout, Cin] (the same in every version), bias b[Cout]:
    Input frame m contributes to output frames m * st + t (t < KT) and to output bins
    c0 + i * sf + j - KF // 2 (c0 = min(KF, sf) - 1, bins outside 0..F_in * sf - 1 dropped):
        y_{m st + t}[c0 + i sf + j - KF // 2, o] += sum_k W[t, j, o, k] * x_m[i, k]
    An output frame is released, with b added, once no later input can reach it; the first
    time_offset output frames are dropped. The frame rate rises by time_stride.
    In PyTorch terms: y = F.conv_transpose2d(x, w, b, stride=(st, sf)) with w[k, o, t, j] =
    W[t, j, o, k]; output bin p here is bin p + KF // 2 - c0 of y, output frame q is frame q of y,
    from frame time_offset on (the bias alone where y has no such bin or frame).

dense (type 14), weights of F * F * Ch values in the order [output bin][input bin][channel]:
    y[o, c] = sum_j W[o, j, c] x[j, c]                 (no bias; channels are not mixed)
norm (type 7): y[f, c] = x[f, c] * scale[c] + offset[c]
fixation (type 8): y[f, c] = x[f, c] * scale[f, c] + offset[f, c]
concat (type 9): the channels of its inputs side by side, in the order given (inputs must have the
    same bins and frame rate); it emits once every input has delivered a frame.
relu (4): max(x, 0).  leaky_relu (12, the layer reports type 4): max(x, 0) + alpha min(x, 0).
elu (5): max(x, 0) + exp(min(x, 0)) - 1.  sigmoid (6): 1 / (1 + exp(-clip(x, -10, 10))).
log (13): ln(max(x, 0.001)).  control (10): x + bias (the plug-in sets the bias; 0 in the file).
fill_mask (11): passes its input on unchanged.

File layout (little-endian)
---------------------------
int32 10, "RNAe.model", int32 version (4096 or more), float64, int8, int8, [int8 from version 4097
on], int8, int8, int16, int16, int16 num_bins, int16 latency_frames, uint8 flag, float32, float32,
int32 record count, the records, then the length-prefixed name of the layer that feeds the output.
A record: length-prefixed name, int16 type, length-prefixed input name (not for concat), data.
A length-prefixed string is an int32 byte count and UTF-8 bytes. A tensor is an int8 dimension
count r, r int32 dimensions, then the float32 elements row-major (none when a dimension is 0).
"""

from fractions import Fraction
import struct

import numpy as np

__all__ = [
    "Network",
    "pack_int8",
    "pack_int16",
    "pack_int32",
    "pack_uint8",
    "pack_float32",
    "pack_float64",
    "pack_string",
    "pack_tensor",
    "MAGIC",
    "LAYER_TYPES",
]

MAGIC = b"RNAe.model"
OLD_LAYOUT_VERSION = 4096
CURRENT_VERSION = 4097
MAX_BINS = 8192
MAX_LATENCY_FRAMES = 64
RESERVED_NAMES = ("input", "output", "control")

LAYER_TYPES = {
    "conv": 2,
    "transposed_conv": 3,
    "relu": 4,
    "elu": 5,
    "sigmoid": 6,
    "norm": 7,
    "fixation": 8,
    "concat": 9,
    "control": 10,
    "fill_mask": 11,
    "leaky_relu": 12,
    "log": 13,
    "dense": 14,
}


def pack_int8(value):
    return struct.pack("<b", value)


def pack_uint8(value):
    return struct.pack("<B", value)


def pack_int16(value):
    return struct.pack("<h", value)


def pack_int32(value):
    return struct.pack("<i", value)


def pack_float32(value):
    return struct.pack("<f", value)


def pack_float64(value):
    return struct.pack("<d", value)


def pack_string(text):
    """The length-prefixed form: int32 byte count, then the UTF-8 bytes (str or bytes)."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return pack_int32(len(data)) + data


def pack_tensor(array):
    """The serialised tensor: int8 rank, int32 dimensions, float32 elements in row-major order."""
    a = np.asarray(array, dtype="<f4")
    if a.ndim > 127:
        raise ValueError("a tensor has at most 127 dimensions")
    out = pack_int8(a.ndim) + b"".join(pack_int32(d) for d in a.shape)
    if a.ndim > 0 and a.size > 0:
        out += np.ascontiguousarray(a).tobytes()
    return out


def _int8(value, what, low=-128):
    value = int(value)
    if not low <= value <= 127:
        raise ValueError(f"{what} must lie in {low}..127, got {value}")
    return value


class _Record:
    """One layer record. `payload(version)` gives the bytes after the name and type code."""

    def __init__(self, name, type_code, payload):
        self.name = name
        self.type_code = type_code
        self.payload = payload


class Network:
    """A model file under construction: header values, layer records and the output's source."""

    def __init__(self, num_bins, latency_frames=0, version=CURRENT_VERSION, strict=True,
                 header_double=0.0, header_bytes=(0, 0, 0, 0, 0), header_shorts=(0, 0),
                 flag=False, header_floats=(0.0, 0.0)):
        """num_bins: bins per input frame. latency_frames: the network's delay in frames, which the
        plug-in adds to its latency. version: the default format version of write/to_bytes. The
        remaining header values are stored in the file and not used by the plug-in; the third of
        header_bytes is written only from version 4097 on."""
        self.strict = strict
        if strict:
            if not 1 <= num_bins <= MAX_BINS:
                raise ValueError(f"num_bins must lie in 1..{MAX_BINS}")
            if not 0 <= latency_frames <= MAX_LATENCY_FRAMES:
                raise ValueError(f"latency_frames must lie in 0..{MAX_LATENCY_FRAMES}")
        if len(header_bytes) != 5 or len(header_shorts) != 2 or len(header_floats) != 2:
            raise ValueError("header_bytes has 5 values, header_shorts and header_floats 2 each")
        self.num_bins = int(num_bins)
        self.latency_frames = int(latency_frames)
        self.version = int(version)
        self.header_double = float(header_double)
        self.header_bytes = tuple(int(v) for v in header_bytes)
        self.header_shorts = tuple(int(v) for v in header_shorts)
        self.flag = bool(flag)
        self.header_floats = tuple(float(v) for v in header_floats)
        self.records = []
        self.output_name = None
        # Frame shape and rate of every layer: name -> (bins, channels, frames per input frame).
        self._shapes = {"input": (self.num_bins, 1, Fraction(1))}

    # ---- shapes ------------------------------------------------------------------------------

    def shape(self, name):
        """(bins, channels) of the frames that layer `name` emits."""
        bins, channels, _ = self._shapes[name]
        return bins, channels

    def rate(self, name):
        """Frames that layer `name` emits per input frame of the network (a Fraction)."""
        return self._shapes[name][2]

    def _fail(self, message):
        if self.strict:
            raise ValueError(message)

    def _input_shape(self, name, source):
        if source not in self._shapes:
            if self.strict:
                raise ValueError(f"layer '{name}': its input '{source}' is not defined before it")
            return None
        return self._shapes[source]

    def _add(self, name, type_code, payload, shape):
        if self.output_name is not None:
            raise ValueError("output() has been called; no layers may follow")
        if self.strict:
            if name in self._shapes:
                raise ValueError(f"layer name '{name}' is used twice")
            if name in RESERVED_NAMES:
                raise ValueError(f"'{name}' is a reserved name")
        self.records.append(_Record(name, type_code, payload))
        if shape is not None:
            self._shapes[name] = shape
        return name

    # ---- layers ------------------------------------------------------------------------------

    def conv(self, name, input, weights, bias=None, time_stride=1, freq_stride=1, time_dilation=1,
             freq_dilation=1, time_offset=0):
        """A causal convolution; weights [KT, KF, Cin, Cout], bias [Cout] or None."""
        w = np.asarray(weights, dtype=np.float32)
        if w.ndim != 4:
            raise ValueError(f"conv '{name}': weights need 4 dimensions [KT, KF, Cin, Cout]")
        b = np.zeros(0, np.float32) if bias is None else np.asarray(bias, dtype=np.float32)
        st, sf = _int8(time_stride, "time_stride"), _int8(freq_stride, "freq_stride")
        dt, df = _int8(time_dilation, "time_dilation"), _int8(freq_dilation, "freq_dilation")
        toff = _int8(time_offset, "time_offset")
        kt, kf, cin, cout = w.shape
        shape = None
        src = self._input_shape(name, input)
        if src is not None:
            bins, channels, rate = src
            if min(st, sf, dt, df, kt, kf) < 1:
                self._fail(f"conv '{name}': kernel sizes, strides and dilations must be at least 1")
            if cin != channels:
                self._fail(f"conv '{name}': the input has {channels} channels, the weights {cin}")
            if b.size not in (0, cout):
                self._fail(f"conv '{name}': the bias needs {cout} values")
            out_bins = bins // max(sf, 1)
            if out_bins < 1 or cout < 1:
                self._fail(f"conv '{name}': the output would have no bins or channels")
            shape = (out_bins, cout, rate / max(st, 1))

        def payload(version):
            stored = w if version > OLD_LAYOUT_VERSION else np.swapaxes(w, 2, 3)
            return (pack_string(input) + pack_tensor(stored) + pack_tensor(b)
                    + b"".join(pack_int8(v) for v in (st, sf, dt, df, toff)))

        return self._add(name, LAYER_TYPES["conv"], payload, shape)

    def transposed_conv(self, name, input, weights, bias=None, time_stride=1, freq_stride=1,
                        time_offset=0, reserved=(0, 0)):
        """A transposed convolution; weights [KT, KF, Cout, Cin], bias [Cout] or None."""
        w = np.asarray(weights, dtype=np.float32)
        if w.ndim != 4:
            raise ValueError(f"transposed_conv '{name}': weights need 4 dimensions [KT, KF, Cout, Cin]")
        b = np.zeros(0, np.float32) if bias is None else np.asarray(bias, dtype=np.float32)
        st, sf = _int8(time_stride, "time_stride"), _int8(freq_stride, "freq_stride")
        toff = _int8(time_offset, "time_offset")
        r0, r1 = (_int8(v, "reserved value") for v in reserved)
        kt, kf, cout, cin = w.shape
        shape = None
        src = self._input_shape(name, input)
        if src is not None:
            bins, channels, rate = src
            if min(st, sf, kt, kf) < 1:
                self._fail(f"transposed_conv '{name}': kernel sizes and strides must be at least 1")
            if cin != channels:
                self._fail(f"transposed_conv '{name}': the input has {channels} channels, the weights {cin}")
            if b.size not in (0, cout):
                self._fail(f"transposed_conv '{name}': the bias needs {cout} values")
            if cout < 1:
                self._fail(f"transposed_conv '{name}': the output would have no channels")
            shape = (bins * max(sf, 1), cout, rate * max(st, 1))

        def payload(version):
            return (pack_string(input) + pack_tensor(w) + pack_tensor(b)
                    + b"".join(pack_int8(v) for v in (st, sf, r0, r1, toff)))

        return self._add(name, LAYER_TYPES["transposed_conv"], payload, shape)

    def dense(self, name, input, weights, values=(0, 0)):
        """Mixes bins per channel; weights hold F x F x Ch values [output bin][input bin][channel].
        `values` are two bytes the file stores and the plug-in does not use."""
        w = np.asarray(weights, dtype=np.float32)
        v0, v1 = (_int8(v, "dense value") for v in values)
        src = self._input_shape(name, input)
        if src is not None and w.size != src[0] * src[0] * src[1]:
            self._fail(f"dense '{name}': the weights need {src[0] * src[0] * src[1]} values")
        payload = lambda version: pack_string(input) + pack_int8(v0) + pack_int8(v1) + pack_tensor(w)
        return self._add(name, LAYER_TYPES["dense"], payload, src)

    def norm(self, name, input, offset, scale):
        """x * scale[c] + offset[c]; offset and scale hold one value per channel."""
        o, s = np.asarray(offset, np.float32), np.asarray(scale, np.float32)
        src = self._input_shape(name, input)
        if src is not None and (o.size != src[1] or s.size != src[1]):
            self._fail(f"norm '{name}': offset and scale need {src[1]} values each")
        payload = lambda version: pack_string(input) + pack_tensor(o) + pack_tensor(s)
        return self._add(name, LAYER_TYPES["norm"], payload, src)

    def fixation(self, name, input, scale, offset):
        """x * scale[f, c] + offset[f, c]; scale and offset hold bins x channels values each."""
        s, o = np.asarray(scale, np.float32), np.asarray(offset, np.float32)
        src = self._input_shape(name, input)
        if src is not None and (o.size != src[0] * src[1] or s.size != src[0] * src[1]):
            self._fail(f"fixation '{name}': scale and offset need {src[0] * src[1]} values each")
        payload = lambda version: pack_string(input) + pack_tensor(s) + pack_tensor(o)
        return self._add(name, LAYER_TYPES["fixation"], payload, src)

    def concat(self, name, inputs):
        """The inputs' channels side by side, in the order given."""
        inputs = list(inputs)
        if not inputs:
            self._fail(f"concat '{name}': needs at least one input")
        shapes = [self._input_shape(name, i) for i in inputs]
        shape = None
        if inputs and all(s is not None for s in shapes):
            if any(s[0] != shapes[0][0] or s[2] != shapes[0][2] for s in shapes):
                self._fail(f"concat '{name}': inputs differ in bins or frame rate")
            shape = (shapes[0][0], sum(s[1] for s in shapes), shapes[0][2])

        def payload(version):
            return pack_int16(len(inputs)) + b"".join(pack_string(i) for i in inputs)

        return self._add(name, LAYER_TYPES["concat"], payload, shape)

    def _elementwise(self, kind, name, input, extra=b""):
        src = self._input_shape(name, input)
        return self._add(name, LAYER_TYPES[kind], lambda version: pack_string(input) + extra, src)

    def relu(self, name, input):
        return self._elementwise("relu", name, input)

    def leaky_relu(self, name, input, alpha):
        return self._elementwise("leaky_relu", name, input, pack_float32(alpha))

    def elu(self, name, input):
        return self._elementwise("elu", name, input)

    def sigmoid(self, name, input):
        return self._elementwise("sigmoid", name, input)

    def log(self, name, input):
        return self._elementwise("log", name, input)

    def control(self, name, input):
        return self._elementwise("control", name, input)

    def fill_mask(self, name, input):
        return self._elementwise("fill_mask", name, input)

    def raw_record(self, name, type_code, payload):
        """A record with any type code and payload bytes (everything after the int16 type,
        the input name included); no checks. For writing malformed files in tests."""
        data = bytes(payload)
        self.records.append(_Record(name, type_code, lambda version: data))
        return name

    def output(self, name):
        """Names the layer that feeds the network's output; call it last."""
        if self.strict:
            src = self._input_shape("output", name)
            if src[0] != self.num_bins or src[2] != 1:
                raise ValueError(f"the output needs {self.num_bins} bins at one frame per input frame; "
                                 f"'{name}' has {src[0]} bins at {src[2]} frames per input frame")
        self.output_name = name
        return name

    # ---- bytes -------------------------------------------------------------------------------

    def header_bytes_for(self, version):
        """The header up to and including the record count."""
        b = self.header_bytes
        out = pack_string(MAGIC) + pack_int32(version) + pack_float64(self.header_double)
        out += pack_int8(b[0]) + pack_int8(b[1])
        if version > OLD_LAYOUT_VERSION:
            out += pack_int8(b[2])
        out += pack_int8(b[3]) + pack_int8(b[4])
        out += pack_int16(self.header_shorts[0]) + pack_int16(self.header_shorts[1])
        out += pack_int16(self.num_bins) + pack_int16(self.latency_frames) + pack_uint8(int(self.flag))
        out += pack_float32(self.header_floats[0]) + pack_float32(self.header_floats[1])
        return out + pack_int32(len(self.records))

    def to_bytes(self, version=None):
        """The whole file at the given format version (default: the network's)."""
        version = self.version if version is None else int(version)
        if version < OLD_LAYOUT_VERSION:
            raise ValueError("the format version is at least 4096")
        if self.output_name is None:
            raise ValueError("call output() before writing")
        out = [self.header_bytes_for(version)]
        for r in self.records:
            out.append(pack_string(r.name) + pack_int16(r.type_code) + r.payload(version))
        out.append(pack_string(self.output_name))
        return b"".join(out)

    def write(self, path, version=None):
        """Writes the file; returns the number of bytes written."""
        data = self.to_bytes(version)
        with open(path, "wb") as f:
            f.write(data)
        return len(data)
