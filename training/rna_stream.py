"""Reads a ".rna" model file and runs it frame by frame the way the plug-in's neural engine does.

A reference for the training pipeline (numpy only): it follows the engine's streaming rules
literally (per-layer rings, strided convolutions that pass a flush on frames they skip,
transposed convolutions that queue their frames and release them until one reaches the output,
concatenations that pair frames by arrival order), so that tests can check that the trained
PyTorch network and the exported file compute the same masks with the same delay.

    model = StreamModel.load("ReclarusDialogue.rna")
    for frame in frames:                 # frame: [num_bins] magnitudes
        out = model.run(frame)           # list of output frames [num_bins] (zero or more)
"""

import struct

import numpy as np


class _Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("the model file ends early")
        value = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return value[0] if len(value) == 1 else value

    def string(self):
        n = self.take("<i")
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("bad string length")
        s = self.data[self.pos:self.pos + n].decode("utf-8")
        self.pos += n
        return s

    def tensor(self):
        rank = self.take("<b")
        if rank < 0:
            raise ValueError("negative tensor rank")
        dims = [self.take("<i") for _ in range(rank)]
        if any(d < 0 for d in dims):
            raise ValueError("negative tensor dimension")
        count = int(np.prod(dims)) if rank > 0 else 0
        if self.pos + 4 * count > len(self.data):
            raise ValueError("the model file ends early")
        a = np.frombuffer(self.data, dtype="<f4", count=count, offset=self.pos).astype(np.float64)
        self.pos += 4 * count
        return a.reshape(dims) if rank > 0 else a


class Layer:
    def __init__(self):
        self.successors = []

    def forward(self, t):
        reached = False
        for s in self.successors:
            reached = s.process(t, self) or reached
        return reached

    def flush(self):
        for s in self.successors:
            s.flush()

    def reset(self):
        pass


class InputLayer(Layer):
    def process(self, t, sender):
        return self.forward(t)


class OutputLayer(Layer):
    def __init__(self):
        super().__init__()
        self.collected = []

    def process(self, t, sender):
        self.collected.extend(list(t))
        return True

    def reset(self):
        self.collected = []


class Elementwise(Layer):
    def __init__(self, fn):
        super().__init__()
        self.fn = fn

    def process(self, t, sender):
        return self.forward(self.fn(t))


class ConvLayer(Layer):
    def __init__(self, weights, bias, st, sf, dt, df, toff, version):
        super().__init__()
        if min(st, sf, dt, df) < 1:
            raise ValueError("stride or dilation below 1")
        w = weights
        if version <= 4096:
            w = np.swapaxes(w, 2, 3)
        if dt * df != 1:
            kt, kf, cin, cout = w.shape
            e = np.zeros(((kt - 1) * dt + 1, (kf - 1) * df + 1, cin, cout))
            e[::dt, ::df] = w
            w = e
        self.w, self.b = w, bias
        self.st, self.sf, self.toff = st, sf, toff
        self.kt, self.kf, self.cin, self.cout = w.shape
        self.ring = None
        self.count = 0

    def reset(self):
        if self.ring is not None:
            self.ring[:] = 0
        self.count = 0

    def process(self, t, sender):
        reached = False
        for frame in t:
            if self.ring is None:
                self.ring = np.zeros((self.kt,) + frame.shape)
            self.ring[self.count % self.kt] = frame
            reached = self.step(self.count) or reached
            self.count += 1
        return reached

    def step(self, n):
        if n < self.toff or (n - self.toff) % self.st != 0:
            self.flush()
            return False
        f_in = self.ring.shape[1]
        sf, kf = self.sf, self.kf
        f_out = f_in // sf
        g = kf // 2
        c = sf - 1 + np.arange(f_out) * sf
        p = c[:, None] + np.arange(kf)[None, :] - g          # [F_out, KF]
        valid = (p >= 0) & (p < f_in)
        pc = np.clip(p, 0, f_in - 1)
        out = np.zeros((f_out, self.cout))
        for l in range(self.kt):
            r = (n + 1 + l) % self.kt
            patch = self.ring[r][pc] * valid[:, :, None]        # [F_out, KF, Cin]
            out += np.einsum("ijk,jko->io", patch, self.w[l])
        if self.b.size:
            out += self.b
        return self.forward(out[None])


class TransposedConvLayer(Layer):
    def __init__(self, weights, bias, st, sf, toff):
        super().__init__()
        if min(st, sf) < 1:
            raise ValueError("stride below 1")
        self.w, self.b = weights, bias
        self.st, self.sf, self.toff = st, sf, toff
        self.kt, self.kf, self.cout, self.cin = weights.shape
        self.ring = None
        self.count = 0
        self.queue = []

    def reset(self):
        if self.ring is not None:
            self.ring[:] = 0
        self.queue = []
        self.count = 0

    def process(self, t, sender):
        reached = False
        for frame in t:
            reached = self.step(frame) or reached
        return reached

    def step(self, x):
        m0 = self.count
        f_in = x.shape[0]
        sf, kf, st = self.sf, self.kf, self.st
        f_out = f_in * sf
        b = max(self.kt, st)
        if self.ring is None:
            self.ring = np.zeros((b, f_out, self.cout))
        g = kf // 2
        c0 = min(kf, sf) - 1
        c = c0 + np.arange(f_in) * sf
        p = c[:, None] + np.arange(kf)[None, :] - g              # [F_in, KF]
        valid = (p >= 0) & (p < f_out)
        for t in range(self.kt):
            r = (m0 + t) % b
            contrib = np.einsum("jok,ik->ijo", self.w[t], x)      # [F_in, KF, Cout]
            np.add.at(self.ring[r], p[valid], contrib[valid])
        e_count = min(max(m0 + st - self.toff, 0), st)
        for e in range(e_count):
            frame = self.ring[(m0 + st - e_count + e) % b].copy()
            if self.b.size:
                frame += self.b
            self.queue.append(frame[None])
        if st >= self.kt:
            self.ring[:] = 0
        else:
            for e in range(st):
                self.ring[(m0 + self.kt + e) % b] = 0
        self.count = m0 + st
        return self.drain()

    def drain(self):
        while self.queue:
            front = self.queue.pop(0)
            if self.forward(front):
                return True
        return False

    def flush(self):
        self.drain()
        super().flush()


class ConcatLayer(Layer):
    def __init__(self, senders):
        super().__init__()
        self.slots = [(s, []) for s in senders]

    def reset(self):
        for _, q in self.slots:
            q.clear()

    def process(self, t, sender):
        slot = next((q for s, q in self.slots if s is sender), None)
        if slot is None:
            return False
        slot.extend(list(t))
        k = min(len(q) for _, q in self.slots)
        if k == 0:
            return False
        frames = []
        for _ in range(k):
            frames.append(np.concatenate([q.pop(0) for _, q in self.slots], axis=-1))
        return self.forward(np.stack(frames))


def _sigmoid(x):
    z = np.clip(x, -10.0, 10.0)
    e = np.exp(z)
    return e / (e + 1.0)


class StreamModel:
    def __init__(self):
        self.layers = {}
        self.input = InputLayer()
        self.output = OutputLayer()
        self.num_bins = 0
        self.latency_frames = 0

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            return cls.from_bytes(f.read())

    @classmethod
    def from_bytes(cls, data):
        m = cls()
        r = _Reader(data)
        if r.take("<i") != 10 or data[4:14] != b"RNAe.model":
            raise ValueError("not a model file")
        r.pos = 14
        version = r.take("<i")
        if version < 4096:
            raise ValueError("version below 4096")
        r.take("<d"), r.take("<b"), r.take("<b")
        if version >= 4097:
            r.take("<b")
        r.take("<b"), r.take("<b"), r.take("<h"), r.take("<h")
        m.num_bins = r.take("<h")
        m.latency_frames = r.take("<h")
        r.take("<B"), r.take("<f"), r.take("<f")
        count = r.take("<i")
        m.layers = {"input": m.input}

        def subscribe(layer, name):
            if name not in m.layers:
                raise ValueError(f"unknown input layer '{name}'")
            m.layers[name].successors.append(layer)

        for _ in range(count):
            name = r.string()
            if name in m.layers:
                raise ValueError(f"layer name '{name}' repeated")
            code = r.take("<h")
            if code == 9:
                n = r.take("<h")
                names = [r.string() for _ in range(n)]
                if n < 1 or any(x not in m.layers for x in names):
                    raise ValueError("bad concatenation")
                layer = ConcatLayer([m.layers[x] for x in names])
                for x in names:
                    m.layers[x].successors.append(layer)
                m.layers[name] = layer
                continue
            source = r.string()
            if code == 2:
                w, b = r.tensor(), r.tensor()
                st, sf, dt, df, toff = (r.take("<b") for _ in range(5))
                layer = ConvLayer(w, b, st, sf, dt, df, toff, version)
            elif code == 3:
                w, b = r.tensor(), r.tensor()
                st, sf, _, _, toff = (r.take("<b") for _ in range(5))
                layer = TransposedConvLayer(w, b, st, sf, toff)
            elif code == 4:
                layer = Elementwise(lambda x: np.maximum(x, 0.0))
            elif code == 12:
                a = r.take("<f")
                layer = Elementwise(lambda x, a=a: np.maximum(x, 0.0) + a * np.minimum(x, 0.0))
            elif code == 5:
                layer = Elementwise(lambda x: np.maximum(x, 0.0) + np.exp(np.minimum(x, 0.0)) - 1.0)
            elif code == 6:
                layer = Elementwise(_sigmoid)
            elif code == 13:
                layer = Elementwise(lambda x: np.log(np.maximum(x, 0.001)))
            elif code == 7:
                off, sc = r.tensor().reshape(-1), r.tensor().reshape(-1)
                layer = Elementwise(lambda x, o=off, s=sc: x * s + o)
            elif code == 8:
                sc, off = r.tensor(), r.tensor()
                layer = Elementwise(lambda x, o=off, s=sc: x * s.reshape(x.shape[1:]) + o.reshape(x.shape[1:]))
            elif code in (10, 11):
                layer = Elementwise(lambda x: x)
            else:
                raise ValueError(f"layer type {code} not supported here")
            subscribe(layer, source)
            m.layers[name] = layer
        subscribe(m.output, r.string())
        m.layers["output"] = m.output
        return m

    def insert_after(self, name, new_name, layer):
        existing = self.layers[name]
        layer.successors = list(existing.successors)
        existing.successors = [layer]
        self.layers[new_name] = layer

    def reset(self):
        for layer in self.layers.values():
            layer.reset()

    def run(self, frame):
        """One input frame [num_bins] -> list of output frames [num_bins]."""
        x = np.asarray(frame, dtype=np.float64).reshape(1, self.num_bins, 1)
        self.input.process(x, None)
        out = [f[:, 0] for f in self.output.collected]
        self.output.collected = []
        return out
