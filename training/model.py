"""The Voice network in PyTorch, computing exactly what the plug-in's streaming engine computes.

Each layer here is the offline (whole-sequence) form of one engine layer: a causal convolution
whose time stride keeps frames time_offset, time_offset + st, ...; a transposed convolution whose
output frame m collects input frames (m - t) / st and whose bins follow the engine's centring;
a concatenation that pairs frames by index. Tensors are [batch, channels, frames, bins].

The network: log magnitude, a fixed per-bin normalisation, four strided convolutions down
(bins 1024 -> 256 -> 64 -> 16 -> 8, frame rate 1 -> 1 -> 1 -> 1/2 -> 1/4), a bottleneck
convolution, and transposed convolutions back up with skip concatenations; "uconv0" gives one
channel of logits at 1024 bins, which the plug-in's control layer biases before the sigmoid.
Every layer is causal. With no look-ahead every stride starts at frame 0 and the network emits one
mask per input frame with no delay (latencyFrames 0); a look-ahead of L frames gives "conv0" L more
time taps and a time offset of L, so that its first output waits for frame L and every mask sees L
frames past its own (latencyFrames L).
"""

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

NUM_BINS = 1024
LEAK = 0.1
LOG_FLOOR = 0.001
# The plug-in's control layer adds -CONTROL_PER_PERCENT x "Voice detection sensitivity" (in %)
# to every logit of "uconv0" before the sigmoid.
CONTROL_PER_PERCENT = 0.02


class EngineConv(nn.Module):
    def __init__(self, cin, cout, kt, kf, sf=1, st=1, toff=0, dt=1):
        super().__init__()
        self.cin, self.cout, self.kt, self.kf, self.sf, self.st, self.toff = cin, cout, kt, kf, sf, st, toff
        self.dt = dt
        self.weight = nn.Parameter(torch.empty(cout, cin, kt, kf))
        self.bias = nn.Parameter(torch.zeros(cout))
        nn.init.kaiming_uniform_(self.weight, a=LEAK)

    def forward(self, x):
        f_in = x.shape[-1]
        f_out = f_in // self.sf
        lead = self.sf - 1 - self.kf // 2
        x = x[..., lead:] if lead >= 0 else F.pad(x, (-lead, 0))
        x = F.pad(x, (0, self.kf + self.sf, (self.kt - 1) * self.dt, 0))
        x = x[:, :, self.toff:]
        y = F.conv2d(x, self.weight, self.bias, stride=(self.st, self.sf), dilation=(self.dt, 1))
        return y[..., :f_out]

    def engine_weights(self):
        """[KT, KF, Cin, Cout] as the model file stores them."""
        return self.weight.detach().permute(2, 3, 1, 0).cpu().numpy()

    def cost(self, f_in):
        """(vector calls, multiply-adds) of one emitted frame in the engine (the zero taps a
        dilation puts in cost nothing)."""
        calls = self.kt * self.kf * self.cin * (f_in // self.sf)
        return calls, calls * self.cout


class EngineTransposedConv(nn.Module):
    def __init__(self, cin, cout, kt, kf, sf=1, st=1, toff=0):
        super().__init__()
        self.cin, self.cout, self.kt, self.kf, self.sf, self.st, self.toff = cin, cout, kt, kf, sf, st, toff
        self.weight = nn.Parameter(torch.empty(cin, cout, kt, kf))
        self.bias = nn.Parameter(torch.zeros(cout))
        nn.init.kaiming_uniform_(self.weight, a=LEAK)

    def forward(self, x):
        t_in, f_in = x.shape[-2], x.shape[-1]
        f_out, t_out = f_in * self.sf, t_in * self.st
        y = F.conv_transpose2d(x, self.weight, None, stride=(self.st, self.sf))
        shift = min(self.kf, self.sf) - 1 - self.kf // 2
        y = F.pad(y, (shift, 0)) if shift >= 0 else y[..., -shift:]
        # Bins and frames that no tap reaches hold the bias alone, as in the engine's ring.
        y = F.pad(y, (0, max(0, f_out - y.shape[-1]), 0, max(0, t_out - y.shape[-2])))
        y = y[:, :, self.toff:t_out, :f_out]
        return y + self.bias.view(1, -1, 1, 1)

    def engine_weights(self):
        """[KT, KF, Cout, Cin] as the model file stores them."""
        return self.weight.detach().permute(2, 3, 1, 0).cpu().numpy()

    def cost(self, f_in):
        calls = self.kt * self.kf * self.cout * f_in
        return calls, calls * self.cin


def engine_sigmoid(x):
    return torch.sigmoid(torch.clamp(x, -10.0, 10.0))


def cat_frames(a, b):
    """Concatenates channels, pairing frames by index (the decoder may hold one frame more)."""
    t = min(a.shape[-2], b.shape[-2])
    return torch.cat([a[..., :t, :], b[..., :t, :]], dim=1)


class VoiceNet(nn.Module):
    # (name, module) in file order; c: the channels of levels 0..3.
    WIDTHS = (24, 32, 48, 48)
    # The context branch: two convolutions at quarter rate beside "mid", dilated in time so that
    # they look 1 + 3 x 4 + 3 x 8 = 37 quarter-rate frames (148 frames, 1.6 s) back.
    CONTEXT_DILATIONS = (4, 8)

    def __init__(self, c=WIDTHS, context=0, lookahead=0):
        super().__init__()
        c0, c1, c2, c3 = c
        self.context = context
        self.lookahead = lookahead
        self.conv0 = EngineConv(1, c0, kt=3 + lookahead, kf=5, sf=4, toff=lookahead)  # 1024 -> 256
        self.conv1 = EngineConv(c0, c1, kt=2, kf=5, sf=4)                # 256 -> 64
        self.conv2 = EngineConv(c1, c2, kt=3, kf=5, sf=4, st=2)          # 64 -> 16, half rate
        self.conv3 = EngineConv(c2, c3, kt=3, kf=3, sf=2, st=2)          # 16 -> 8, quarter rate
        self.mid = EngineConv(c3, c3, kt=4, kf=3)                        # 8, quarter rate
        if context:
            d0, d1 = self.CONTEXT_DILATIONS
            self.ctx0 = EngineConv(c3, context, kt=4, kf=3, dt=d0)       # 8, quarter rate
            self.ctx1 = EngineConv(context, context, kt=4, kf=3, dt=d1)  # 8, quarter rate
        self.uconv3 = EngineTransposedConv(c3 + context, c2, kt=2, kf=4, sf=2, st=2)  # 8 -> 16, half
        self.uconv2 = EngineTransposedConv(2 * c2, c1, kt=2, kf=6, sf=4, st=2)  # 16 -> 64, full
        self.uconv1 = EngineTransposedConv(2 * c1, c0, kt=1, kf=6, sf=4)        # 64 -> 256
        self.uconv0 = EngineTransposedConv(2 * c0, 1, kt=1, kf=6, sf=4)         # 256 -> 1024
        self.register_buffer("norm_scale", torch.ones(NUM_BINS))
        self.register_buffer("norm_offset", torch.zeros(NUM_BINS))

    def logits(self, x):
        """x: [batch, frames, NUM_BINS] network input magnitudes -> [batch, frames - lookahead,
        NUM_BINS] logits of "uconv0" (before the control bias and the sigmoid), frame k's computed
        when frame k + lookahead came in."""
        a = F.leaky_relu
        h = torch.log(torch.clamp(x, min=LOG_FLOOR)) * self.norm_scale + self.norm_offset
        h = h.unsqueeze(1)
        e0 = a(self.conv0(h), LEAK)
        e1 = a(self.conv1(e0), LEAK)
        e2 = a(self.conv2(e1), LEAK)
        e3 = a(self.conv3(e2), LEAK)
        m = a(self.mid(e3), LEAK)
        if self.context:
            m = cat_frames(m, a(self.ctx1(a(self.ctx0(e3), LEAK)), LEAK))
        d3 = a(self.uconv3(m), LEAK)
        d2 = a(self.uconv2(cat_frames(d3, e2)), LEAK)
        d1 = a(self.uconv1(cat_frames(d2, e1)), LEAK)
        out = self.uconv0(cat_frames(d1, e0))
        return out[:, 0, :x.shape[1] - self.lookahead, :]

    def forward(self, x, control_bias=0.0):
        """Dry masks [batch, frames - lookahead, NUM_BINS] of the first frames."""
        return engine_sigmoid(self.logits(x) + control_bias)

    def cost_per_frame(self):
        """Average (vector calls, multiply-adds) per input frame in the engine."""
        layers = [(self.conv0, 1024, 1), (self.conv1, 256, 1), (self.conv2, 64, 2), (self.conv3, 16, 4),
                  (self.mid, 8, 4), (self.uconv3, 8, 4), (self.uconv2, 16, 2), (self.uconv1, 64, 1),
                  (self.uconv0, 256, 1)]
        if self.context:
            layers += [(self.ctx0, 8, 4), (self.ctx1, 8, 4)]
        calls = macs = 0.0
        for layer, f_in, every in layers:
            c, m = layer.cost(f_in)
            calls += c / every
            macs += m / every
        return calls, macs

    def write_model(self, path, rna):
        """Writes the network as a model file with the project's writer module `rna`."""
        net = rna.Network(num_bins=NUM_BINS, latency_frames=self.lookahead)
        x = net.log("log", "input")
        x = net.fixation("norm", x, self.norm_scale.cpu().numpy().reshape(NUM_BINS, 1),
                         self.norm_offset.cpu().numpy().reshape(NUM_BINS, 1))

        def conv(name, src, m):
            y = net.conv(name, src, m.engine_weights(), m.bias.detach().numpy(), time_stride=m.st,
                         freq_stride=m.sf, time_dilation=m.dt, time_offset=m.toff)
            return net.leaky_relu(name + "_act", y, alpha=LEAK)

        def tconv(name, src, m, act=True):
            y = net.transposed_conv(name, src, m.engine_weights(), m.bias.detach().numpy(),
                                    time_stride=m.st, freq_stride=m.sf, time_offset=m.toff)
            return net.leaky_relu(name + "_act", y, alpha=LEAK) if act else y

        e0 = conv("conv0", x, self.conv0)
        e1 = conv("conv1", e0, self.conv1)
        e2 = conv("conv2", e1, self.conv2)
        e3 = conv("conv3", e2, self.conv3)
        m = conv("mid", e3, self.mid)
        if self.context:
            m = net.concat("skipctx", [m, conv("ctx1", conv("ctx0", e3, self.ctx0), self.ctx1)])
        d3 = tconv("uconv3", m, self.uconv3)
        d2 = tconv("uconv2", net.concat("skip2", [d3, e2]), self.uconv2)
        d1 = tconv("uconv1", net.concat("skip1", [d2, e1]), self.uconv1)
        out = tconv("uconv0", net.concat("skip0", [d1, e0]), self.uconv0, act=False)
        net.output(net.sigmoid("mask", out))
        return net.write(path)

    def save_npz(self, path):
        arrays = {k: v.detach().cpu().numpy() for k, v in self.state_dict().items()}
        np.savez(path, **arrays)

    def load_npz(self, path):
        data = np.load(path)
        self.load_state_dict({k: torch.from_numpy(data[k]) for k in data.files})

    # Each layer's inputs as (source, channels) parts in order: a concatenation's parts are
    # placed one after the other.
    def _input_parts(self):
        c0, c1, c2, c3 = self.widths()
        parts = {"conv0": [1], "conv1": [c0], "conv2": [c1], "conv3": [c2], "mid": [c3],
                 "uconv3": [c3], "uconv2": [c2, c2], "uconv1": [c1, c1], "uconv0": [c0, c0]}
        if self.context:
            parts.update(ctx0=[c3], ctx1=[self.context], uconv3=[c3, self.context])
        return parts

    def widths(self):
        return tuple(getattr(self, f"conv{k}").cout for k in range(4))

    def widened(self, widths, seed=0):
        """A network with more channels per level that computes exactly what this one does: the
        old weights keep their places, the new channels get random input weights and zero
        output weights (training then grows them from there)."""
        torch.manual_seed(seed)
        wide = VoiceNet(widths, self.context, self.lookahead)
        old_parts, new_parts = self._input_parts(), wide._input_parts()
        with torch.no_grad():
            wide.norm_scale.copy_(self.norm_scale)
            wide.norm_offset.copy_(self.norm_offset)
            for name in old_parts:
                a, b = getattr(self, name), getattr(wide, name)
                # Old input channels' places among the new inputs.
                places, start = [], 0
                for old_c, new_c in zip(old_parts[name], new_parts[name]):
                    places.extend(range(start, start + old_c))
                    start += new_c
                places = torch.tensor(places)
                fresh = torch.ones(b.cin, dtype=torch.bool)
                fresh[places] = False
                transposed = isinstance(a, EngineTransposedConv)
                w = b.weight.data
                if transposed:           # [cin, cout, kt, kf]
                    w[fresh] = 0.0
                    w[places, :a.cout] = a.weight.data
                else:                    # [cout, cin, kt, kf]
                    w[:, fresh] = 0.0
                    w[:a.cout, places] = a.weight.data
                b.bias.data.zero_()
                b.bias.data[:a.cout] = a.bias.data
        return wide

    def calibrated(self, percent):
        """A copy whose default sensitivity acts as "percent" does on this one: the plug-in's
        control layer adds -CONTROL_PER_PERCENT x sensitivity to every logit, so the shift folds
        into "uconv0"'s bias, and the control's range still moves the trade-off both ways."""
        net = VoiceNet(self.widths(), self.context, self.lookahead)
        net.load_state_dict(self.state_dict())
        with torch.no_grad():
            net.uconv0.bias.sub_(CONTROL_PER_PERCENT * percent)
        return net

    def with_context(self, context, seed=0):
        """This network with a context branch of "context" channels added, computing exactly
        what this one does: the branch's input weights are random, and "uconv3" reads its
        channels with zero weights, so training grows the branch from this network's scores."""
        assert not self.context
        torch.manual_seed(seed)
        # "uconv3.weight" is [cin, cout, kt, kf]: the old inputs come first.
        return self._grown_into(VoiceNet(self.widths(), context, self.lookahead), "uconv3.weight", 0)

    def with_lookahead(self, lookahead):
        """This network with a look-ahead of "lookahead" frames, computing exactly what this one
        does, each mask given that many frames later: "conv0" gets the new taps after its old
        ones, with zero weights, so training grows the use of the frames ahead from this
        network's scores."""
        assert lookahead >= self.lookahead
        # "conv0.weight" is [cout, cin, kt, kf]: the oldest taps come first.
        return self._grown_into(VoiceNet(self.widths(), self.context, lookahead), "conv0.weight", 2)

    def _grown_into(self, net, name, dim):
        """Copies this network's weights into `net`, which has the same ones but for the tensor
        `name`, larger along `dim`: the old values take its first places, the new ones are zero."""
        with torch.no_grad():
            for key, value in self.state_dict().items():
                target = net.state_dict()[key]
                if key == name:
                    target.zero_()
                    target.narrow(dim, 0, value.shape[dim]).copy_(value)
                else:
                    target.copy_(value)
        return net

    @classmethod
    def from_npz(cls, path):
        """The network saved by save_npz, with the widths, context branch and look-ahead its
        weights have."""
        data = np.load(path)
        context = int(data["ctx0.weight"].shape[0]) if "ctx0.weight" in data.files else 0
        lookahead = int(data["conv0.weight"].shape[2]) - 3
        net = cls(tuple(int(data[f"conv{k}.weight"].shape[0]) for k in range(4)), context, lookahead)
        net.load_npz(path)
        return net
