"""The model writer's own checks: its documented example runs, the header lies at the offsets the
format gives for both versions, convolution weights change layout at version 4096, what the loader
would refuse is refused when the network is built (strict mode) and written when asked
(strict=False), and, where PyTorch is installed, the PyTorch equivalents the documentation gives
for the convolutions compute what the engine computes (direct loops here, as in the C++ tests)."""

import os
import re
import struct
import sys
import tempfile
import unittest

import numpy as np

try:
    import torch
    import torch.nn.functional as F
except ImportError:
    torch = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import rnawriter as rna  # noqa: E402


class RnaWriterTest(unittest.TestCase):
    def test_the_documented_example_runs(self):
        example = re.search(r"Usage\n-----\n(.*?)\n\nEvery layer method", rna.__doc__, re.S).group(1)
        code = "\n".join(line[4:] for line in example.splitlines())
        with tempfile.TemporaryDirectory() as folder:
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                exec(code, {})
                self.assertGreater(os.path.getsize("model.rna"), 52)
            finally:
                os.chdir(cwd)

    def test_header_offsets(self):
        for version, shift in ((4096, 0), (4097, 1)):
            net = rna.Network(num_bins=513, latency_frames=7, header_bytes=(1, 2, 3, 4, 5), flag=True)
            net.output("input")
            data = net.to_bytes(version)
            self.assertEqual(data[:14], struct.pack("<i", 10) + b"RNAe.model")
            self.assertEqual(struct.unpack_from("<i", data, 14)[0], version)
            self.assertEqual(struct.unpack_from("<hh", data, 34 + shift), (513, 7))
            self.assertEqual(data[38 + shift], 1)
            self.assertEqual(struct.unpack_from("<i", data, 47 + shift)[0], 0)  # no records
            self.assertEqual(data[51 + shift:], rna.pack_string("input"))
            self.assertEqual(data[26:28 + shift + 2], bytes([1, 2, 3, 4, 5]) if shift else bytes([1, 2, 4, 5]))

    def test_convolution_layout_by_version(self):
        w = np.arange(2 * 3 * 4 * 5, dtype=np.float32).reshape(2, 3, 4, 5)
        net = rna.Network(num_bins=8, strict=False)
        net.conv("c", "input", w)
        net.output("c")
        for version, stored in ((4097, w), (4096, np.swapaxes(w, 2, 3))):
            self.assertIn(rna.pack_tensor(stored), net.to_bytes(version))
        self.assertEqual(rna.pack_tensor(np.zeros((2, 0))), b"\x02" + struct.pack("<ii", 2, 0))

    def test_strict_mode_refuses_what_the_loader_refuses(self):
        def network():
            return rna.Network(num_bins=8)

        cases = {
            "channel mismatch": lambda n: n.conv("c", "input", np.ones((1, 3, 2, 4))),
            "bias size": lambda n: n.conv("c", "input", np.ones((1, 3, 1, 4)), np.ones(3)),
            "stride 0": lambda n: n.conv("c", "input", np.ones((1, 3, 1, 4)), time_stride=0),
            "stride beyond int8": lambda n: n.conv("c", "input", np.ones((1, 1, 1, 1)), freq_stride=200),
            "no bins left": lambda n: n.conv("c", "input", np.ones((1, 1, 1, 1)), freq_stride=16),
            "norm size": lambda n: n.norm("n", "input", np.ones(2), np.ones(1)),
            "dense size": lambda n: n.dense("d", "input", np.ones(63)),
            "unknown input": lambda n: n.relu("r", "later"),
            "reserved name": lambda n: n.relu("control", "input"),
            "name used twice": lambda n: (n.relu("r", "input"), n.relu("r", "input")),
            "concat of different bins": lambda n: n.concat(
                "x", ["input", n.conv("h", "input", np.ones((1, 1, 1, 1)), freq_stride=2)]),
            "concat of different rates": lambda n: n.concat(
                "x", ["input", n.conv("h", "input", np.ones((1, 1, 1, 1)), time_stride=2)]),
            "output at half rate": lambda n: n.output(n.conv("h", "input", np.ones((1, 1, 1, 1)), time_stride=2)),
            "output of other bins": lambda n: n.output(n.conv("h", "input", np.ones((1, 1, 1, 1)), freq_stride=2)),
        }
        for what, build in cases.items():
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    build(network())
        for num_bins, latency in ((0, 0), (8193, 0), (8, -1), (8, 65)):
            with self.assertRaises(ValueError):
                rna.Network(num_bins=num_bins, latency_frames=latency)
        loose = rna.Network(num_bins=8, strict=False)
        loose.conv("c", "input", np.ones((1, 3, 2, 4)))
        loose.output("c")
        self.assertGreater(len(loose.to_bytes()), 0)

    def test_shapes_and_rates(self):
        net = rna.Network(num_bins=16)
        x = net.conv("d", "input", np.ones((1, 3, 1, 4)), freq_stride=2, time_stride=2, time_offset=1)
        self.assertEqual((net.shape(x), str(net.rate(x))), ((8, 4), "1/2"))
        y = net.transposed_conv("u", x, np.ones((1, 4, 2, 4)), freq_stride=2, time_stride=2)
        self.assertEqual((net.shape(y), net.rate(y)), ((16, 2), 1))
        self.assertEqual(net.shape(net.concat("c", [y, "input", y])), (16, 5))


def engine_conv(x, w, st, sf, dt, df, toff):
    """x [T, F, Cin], w [KT, KF, Cin, Cout]: the engine's causal convolution, by direct loops."""
    frames, bins, _ = x.shape
    kt, kf, _, cout = w.shape
    wide_kt, wide_kf = (kt - 1) * dt + 1, (kf - 1) * df + 1
    out = []
    for n in range(frames):
        if n < toff or (n - toff) % st:
            continue
        y = np.zeros((bins // sf, cout))
        for i in range(bins // sf):
            for l in range(kt):
                t = n - (wide_kt - 1) + l * dt
                for j in range(kf):
                    p = sf - 1 + i * sf + j * df - wide_kf // 2
                    if t >= 0 and 0 <= p < bins:
                        y[i] += x[t, p] @ w[l, j]
        out.append(y)
    return np.array(out)


def engine_transposed_conv(x, w, st, sf, toff):
    """x [T, F, Cin], w [KT, KF, Cout, Cin]: the released frames, by direct loops."""
    frames, bins, _ = x.shape
    kt, kf, cout, _ = w.shape
    c0 = min(kf, sf) - 1
    y = np.zeros((frames * st, bins * sf, cout))
    for m in range(frames):
        for t in range(kt):
            for i in range(bins):
                for j in range(kf):
                    q, p = m * st + t, c0 + i * sf + j - kf // 2
                    if q < frames * st and 0 <= p < bins * sf:
                        y[q, p] += w[t, j] @ x[m, i]
    return y[toff:]


@unittest.skipIf(torch is None, "PyTorch is not installed")
class PyTorchEquivalentsTest(unittest.TestCase):
    def test_conv(self):
        rng = np.random.default_rng(3)
        for kt, kf, cin, cout, st, sf, dt, df, toff, bins in [
                (2, 3, 2, 3, 1, 1, 1, 1, 0, 8), (2, 4, 3, 2, 2, 2, 1, 1, 1, 16), (3, 3, 2, 2, 1, 3, 2, 2, 2, 15),
                (1, 1, 1, 1, 1, 2, 1, 1, 0, 8), (1, 3, 1, 2, 1, 4, 1, 1, 0, 16)]:
            x = rng.standard_normal((9, bins, cin)).astype(np.float32)
            w = rng.standard_normal((kt, kf, cin, cout)).astype(np.float32)
            wide_kt, wide_kf = (kt - 1) * dt + 1, (kf - 1) * df + 1
            xt = torch.tensor(x).permute(2, 0, 1)[None]
            front = wide_kf // 2 - (sf - 1)
            xt = xt[..., -front:] if front < 0 else F.pad(xt, (front, 0))
            xt = F.pad(xt, (0, wide_kf, wide_kt - 1, 0))
            y = F.conv2d(xt, torch.tensor(w).permute(3, 2, 0, 1), stride=(1, sf), dilation=(dt, df))
            y = y[0, :, toff::st, :bins // sf].permute(1, 2, 0).numpy()
            np.testing.assert_allclose(y, engine_conv(x, w, st, sf, dt, df, toff), atol=1e-4)

    def test_transposed_conv(self):
        rng = np.random.default_rng(4)
        for kt, kf, cin, cout, st, sf, toff, bins in [
                (1, 3, 2, 3, 1, 2, 0, 4), (2, 4, 3, 2, 2, 2, 1, 5), (3, 2, 2, 2, 1, 3, 0, 4), (2, 5, 2, 2, 3, 1, 2, 6)]:
            x = rng.standard_normal((5, bins, cin)).astype(np.float32)
            w = rng.standard_normal((kt, kf, cout, cin)).astype(np.float32)
            y = F.conv_transpose2d(torch.tensor(x).permute(2, 0, 1)[None], torch.tensor(w).permute(3, 2, 0, 1),
                                   stride=(st, sf))[0].permute(1, 2, 0).numpy()
            shift = kf // 2 - (min(kf, sf) - 1)
            expected = np.zeros((5 * st, bins * sf, cout))
            for p in range(bins * sf):
                if 0 <= p + shift < y.shape[1]:
                    expected[:y.shape[0], p] = y[:5 * st, p + shift]
            np.testing.assert_allclose(expected[toff:], engine_transposed_conv(x, w, st, sf, toff), atol=1e-4)


if __name__ == "__main__":
    unittest.main()
