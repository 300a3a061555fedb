"""Tests of the Voice-network pipeline: the engine framing, the streaming reference against the
PyTorch layers, the rooms and the measures. Run with
    cd training && /usr/bin/python3 -m unittest discover -s tests
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import engine_framing as ef  # noqa: E402
import espeak_voices  # noqa: E402
import rooms  # noqa: E402
import sources  # noqa: E402

try:
    import torch
    import model as vm
except ImportError:  # the framing and room tests need numpy and scipy only
    torch = None
try:
    import rnawriter
except ImportError:
    rnawriter = None


class FramingTest(unittest.TestCase):
    def test_frame_size_follows_the_sample_rate(self):
        for fs, n in [(22050, 1024), (32000, 1024), (44100, 2048), (48000, 2048), (88200, 4096),
                      (96000, 4096), (192000, 8192)]:
            self.assertEqual(ef.frame_size(fs), n, fs)

    def test_unchanged_spectra_reconstruct_the_input_and_frames_start_three_hops_early(self):
        rng = np.random.default_rng(1)
        for fs in (44100, 48000, 32000):
            f = ef.Framing(fs)
            x = rng.standard_normal((2, 5 * f.n + 77))
            frames = f.frames(x)
            np.testing.assert_array_equal(frames[:, 3], x[:, :f.n])
            np.testing.assert_array_equal(frames[:, 0, -f.hop:], x[:, :f.hop])
            self.assertFalse(frames[:, 0, :-f.hop].any())
            y = f.overlap_add(f.spectra(x), x.shape[1])
            np.testing.assert_allclose(y, x, atol=1e-9)

    def test_network_input_is_the_mean_magnitude_times_half_the_frame(self):
        # A sinusoid of amplitude A on a bin centre peaks at A/2 with the engine's analysis
        # window, so the network sees A * N / 4; a stereo pair averages its two magnitudes.
        f = ef.Framing(48000)
        t = np.arange(4 * f.n)
        a = 0.3
        x = a * np.cos(2 * np.pi * 100 * t / f.n)
        mag = np.abs(f.spectra(np.stack([x, 0.5 * x])))
        inp = f.network_input(mag, 1024)
        self.assertAlmostEqual(inp[5, 100], 0.75 * a * f.n / 4, delta=1e-6 * a * f.n)
        self.assertEqual(f.network_input(mag, 1100)[:, 1025:].max(), 0.0)

    def test_unpacking_fills_the_top_bins_with_the_mean_of_the_last_ones(self):
        f = ef.Framing(48000)
        masks = np.tile(np.linspace(0, 1, 1024), (2, 1))
        out = f.unpack_mask(masks, 1024)
        self.assertEqual(out.shape, (2, 1025))
        self.assertAlmostEqual(out[0, 1024], masks[0, 1008:].mean())
        np.testing.assert_array_equal(out[:, :1024], masks)

    def test_mask_smoothing_rises_at_once_and_falls_by_the_level_ratio(self):
        masks = np.array([[0.2], [0.8], [0.3], [0.3], [0.3]])
        ratios = np.array([5.0, 1.0, 1.0, 0.5, 2.0])
        g = ef.smooth_reverb_masks(masks, ratios)[:, 0]
        # rise: at once; fall at ratio 1: 20 % of the difference; ratio 0.5: hold; ratio 2: follow.
        np.testing.assert_allclose(g, [0.2, 0.8, 0.7, 0.7, 0.3], atol=1e-12)

    def test_voice_path_with_a_dry_mask_of_one_passes_the_input(self):
        rng = np.random.default_rng(2)
        for fs, ch in ((48000, 1), (44100, 2)):
            f = ef.Framing(fs)
            x = rng.standard_normal((ch, 3 * f.n + 5))
            y = ef.voice_path(f, x, lambda inp: np.ones_like(inp), 1024)
            np.testing.assert_allclose(y, x, atol=1e-6)


class RoomTest(unittest.TestCase):
    def test_responses_have_the_requested_ratio_and_a_plausible_decay(self):
        fs = 48000
        for seed in range(6):
            r = rooms.random_room(np.random.default_rng(seed), fs)
            self.assertAlmostEqual(rooms.drr_db(r.rir, r.direct_index, fs), r.drr_db, delta=0.05)
            self.assertEqual(np.argmax(np.abs(r.rir[:r.direct_index + int(0.0005 * fs)])),
                             r.direct_index)
            # The 1 kHz band decays at the nominal reverb time (the reference band).
            sos = rooms.signal.butter(4, [707, 1414], btype="band", fs=fs, output="sos")
            band = rooms.signal.sosfilt(sos, r.rir)
            rt = rooms.schroeder_rt60(band, fs, r.direct_index + int(0.1 * fs))
            self.assertLess(abs(rt / r.rt60 - 1), 0.3, (seed, r.kind, rt, r.rt60))

    def test_near_dry_share_draws_small_rooms_with_a_strong_direct_sound(self):
        fs = 48000
        for seed in range(4):
            r = rooms.random_room(np.random.default_rng(seed), fs, near_dry_share=1.0)
            self.assertTrue(0.2 <= r.rt60 <= 0.45 and 3 <= r.drr_db <= 15, (seed, r.rt60, r.drr_db))
            self.assertAlmostEqual(rooms.drr_db(r.rir, r.direct_index, fs), r.drr_db, delta=0.05)
        # Without the share, the draws (and so the held-out rooms) are those of the plain call.
        a = rooms.random_room(np.random.default_rng(11), fs)
        b = rooms.random_room(np.random.default_rng(11), fs, near_dry_share=0.0)
        np.testing.assert_array_equal(a.rir, b.rir)

    def test_varied_rooms_reach_the_extremes_with_the_requested_ratio(self):
        fs = 48000
        # (reverb time range, ratio range): very short, very long, halls with a weak direct sound.
        classes = [((0.1, 0.25), (-3, 15)), ((2.5, 4.5), (-20, 5)), ((1.0, 3.0), (-20, -5))]
        seen = set()
        for seed in range(12):
            r = rooms.varied_room(np.random.default_rng(seed), fs)
            found = [i for i, ((t0, t1), (d0, d1)) in enumerate(classes)
                     if t0 <= r.rt60 <= t1 and d0 <= r.drr_db <= d1]
            self.assertTrue(found, (seed, r.rt60, r.drr_db))
            seen.update(found)
            self.assertAlmostEqual(rooms.drr_db(r.rir, r.direct_index, fs), r.drr_db, delta=0.05)
        self.assertEqual(seen, {0, 1, 2})

    def test_early_part_keeps_the_first_ten_milliseconds_and_nothing_after_fifty(self):
        fs = 48000
        r = rooms.noise_room(np.random.default_rng(3), fs, 1.0, 0.0)
        e = r.early_part(fs)
        d = r.direct_index
        np.testing.assert_array_equal(e[:d + int(0.01 * fs)], r.rir[:d + int(0.01 * fs)])
        self.assertFalse(e[d + int(0.05 * fs) + 1:].any())


class SustainedSourceTest(unittest.TestCase):
    def test_held_notes_hold_for_more_than_half_a_second_and_breathe_only_briefly(self):
        for kind in set(sources.SUSTAINED_KINDS):
            for fs, seed in [(48000, 0), (44100, 1), (48000, 2), (44100, 3)]:
                x = kind(np.random.default_rng(seed), fs, 6.0)
                self.assertEqual(x.size, 6 * fs)
                self.assertTrue(np.all(np.isfinite(x)))
                hop = fs // 50
                level = 10 * np.log10(np.mean(x[:x.size // hop * hop].reshape(-1, hop) ** 2, 1) + 1e-20)
                sounding = level > level.max() - 30
                edges = np.flatnonzero(np.diff(sounding)) + 1
                runs = [(r[0], r.size) for r in np.split(sounding, edges)]
                held = [n for on, n in runs if on]
                gaps = [n for on, n in runs[1:-1] if not on]   # between notes
                self.assertGreater(max(held) * hop / fs, 0.6, (kind.__name__, seed))
                self.assertLess(max(gaps, default=0) * hop / fs, 0.5, (kind.__name__, seed))


def random_net(seed, widths=(8, 12, 16, 16)):
    """A small Voice network with every weight and bias drawn from [-0.3, 0.3]."""
    torch.manual_seed(seed)
    net = vm.VoiceNet(widths)
    with torch.no_grad():
        for p in net.parameters():
            p.uniform_(-0.3, 0.3)
    return net


@unittest.skipIf(torch is None or rnawriter is None, "needs PyTorch and tools/rnawriter.py")
class StreamingTest(unittest.TestCase):
    """The PyTorch layers against the engine's frame-by-frame rules, through a written file."""

    def stream(self, net_writer, frames):
        import tempfile
        from rna_stream import StreamModel
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "m.rna")
            net_writer(path)
            model = StreamModel.load(path)
        counts, out = [], []
        for fr in frames:
            o = model.run(fr)
            counts.append(len(o))
            out.extend(o)
        return counts, np.array(out)

    def test_voice_network_emits_one_mask_per_frame_equal_to_pytorch(self):
        torch.manual_seed(3)
        net = vm.VoiceNet()
        with torch.no_grad():
            for p in net.parameters():
                p.mul_(0.5)
            net.norm_scale.uniform_(0.2, 0.4)
            net.norm_offset.uniform_(-1, 1)
        x = np.random.default_rng(4).uniform(0, 20, (21, vm.NUM_BINS))
        counts, out = self.stream(lambda p: net.write_model(p, rnawriter), x)
        self.assertEqual(counts, [1] * 21)
        with torch.no_grad():
            ref = net(torch.from_numpy(x).float().unsqueeze(0))[0].numpy()
        self.assertGreater(ref.std(), 0.01)   # masks are not saturated
        np.testing.assert_allclose(out, ref, atol=2e-5)

    def test_a_widened_network_computes_what_the_narrow_one_does(self):
        narrow = random_net(5)             # biases too, so that misplaced ones show
        with torch.no_grad():
            narrow.norm_offset.uniform_(-1, 1)
        x = torch.from_numpy(np.random.default_rng(6).uniform(0, 20, (2, 24, vm.NUM_BINS))).float()
        with torch.no_grad():
            ref = narrow.logits(x)
            for widths in [(8, 12, 16, 16), (12, 12, 16, 16), (8, 12, 16, 24), (16, 20, 24, 32)]:
                wide = narrow.widened(widths)
                self.assertEqual(tuple(getattr(wide, f"conv{k}").cout for k in range(4)), widths)
                np.testing.assert_allclose(wide.logits(x).numpy(), ref.numpy(), atol=1e-5, err_msg=str(widths))
        # The new channels are live: their output weights get gradients at once.
        wide = narrow.widened((16, 20, 24, 32))
        wide.logits(x).pow(2).sum().backward()
        self.assertGreater(wide.uconv0.weight.grad[8:16].abs().sum().item(), 0.0)

    def test_a_context_branch_starts_silent_and_streams_as_pytorch_computes(self):
        plain = random_net(9)
        x = np.random.default_rng(10).uniform(0, 20, (170, vm.NUM_BINS))   # beyond the branch's reach
        xt = torch.from_numpy(x).float().unsqueeze(0)
        grown = plain.with_context(8)
        with torch.no_grad():
            np.testing.assert_allclose(grown.logits(xt).numpy(), plain.logits(xt).numpy(), atol=1e-5)
            grown.uconv3.weight[16:].uniform_(-0.3, 0.3)    # the branch's output weights, live
        # What the branch adds reaches the mask, also from frames far back, and the stream
        # (dilated taps, the concatenation at quarter rate) computes it exactly.
        with torch.no_grad():
            ref = grown(xt)[0].numpy()
            early = xt.clone()
            early[0, :20] *= 3.0
            self.assertGreater(np.abs(grown(early)[0, 140:].numpy() - ref[140:]).max(), 1e-4)
            self.assertEqual(np.abs(plain(early)[0, 140:].numpy() - plain(xt)[0, 140:].numpy()).max(), 0.0)
        counts, out = self.stream(lambda p: grown.write_model(p, rnawriter), x)
        self.assertEqual(counts, [1] * len(x))
        np.testing.assert_allclose(out, ref, atol=2e-5)
        # Saving, widening and calibrating keep the branch.
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "w.npz")
            grown.save_npz(path)
            loaded = vm.VoiceNet.from_npz(path)
        for net in (loaded, grown.widened((8, 12, 16, 24)), grown.calibrated(0.0)):
            self.assertEqual(net.context, 8)
            with torch.no_grad():
                np.testing.assert_allclose(net(xt)[0].numpy(), ref, atol=1e-5)

    def test_a_look_ahead_starts_as_the_original_and_streams_with_its_delay(self):
        plain = random_net(11)
        x = np.random.default_rng(12).uniform(0, 20, (23, vm.NUM_BINS))
        xt = torch.from_numpy(x).float().unsqueeze(0)
        for lookahead in (1, 2):
            ahead = plain.with_lookahead(lookahead)
            with torch.no_grad():
                # Frame k's masks, now given when frame k + lookahead came in, are the original's.
                np.testing.assert_allclose(ahead(xt)[0].numpy(), plain(xt)[0, :len(x) - lookahead].numpy(),
                                           atol=1e-5)
                ahead.conv0.weight[:, :, 3:].uniform_(-0.3, 0.3)     # the new taps, live
                ref = ahead(xt)[0].numpy()
                later = xt.clone()
                later[0, 10 + lookahead] *= 3.0
                changed = np.abs(ahead(later)[0].numpy() - ref).max(axis=1) > 1e-6
            # A mask sees exactly lookahead frames past its own, and nothing earlier than it.
            self.assertEqual(np.flatnonzero(changed)[0], 10)
            counts, out = self.stream(lambda p: ahead.write_model(p, rnawriter), x)
            self.assertEqual(counts, [0] * lookahead + [1] * (len(x) - lookahead))
            np.testing.assert_allclose(out, ref, atol=2e-5)
            with tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "w.npz")
                ahead.calibrated(0.0).widened((8, 12, 16, 24)).save_npz(path)
                loaded = vm.VoiceNet.from_npz(path)
            self.assertEqual(loaded.lookahead, lookahead)
            with torch.no_grad():
                np.testing.assert_allclose(loaded(xt)[0].numpy(), ref, atol=1e-5)

    def test_a_calibrated_network_at_its_default_is_the_original_at_that_sensitivity(self):
        net = random_net(7)
        x = np.random.default_rng(8).uniform(0, 20, (9, vm.NUM_BINS))
        for percent in (-30.0, 6.0):
            calibrated = net.calibrated(percent)
            _, streamed = self.stream(lambda p: calibrated.write_model(p, rnawriter), x)
            with torch.no_grad():
                at_percent = net(torch.from_numpy(x).float().unsqueeze(0),
                                 -vm.CONTROL_PER_PERCENT * percent)[0].numpy()
                unchanged = net(torch.from_numpy(x).float().unsqueeze(0))[0].numpy()
            np.testing.assert_allclose(streamed, at_percent, atol=2e-5, err_msg=str(percent))
            self.assertGreater(np.abs(streamed - unchanged).max(), 0.01)
        # The original is left as it was.
        with torch.no_grad():
            np.testing.assert_allclose(net(torch.from_numpy(x).float().unsqueeze(0))[0].numpy(), unchanged)

    def test_layer_variants_match_the_stream(self):
        # (conv kt, kf, sf, st, toff, transposed kt, kf, sf, st, toff, expected delay in frames)
        cases = [(3, 5, 2, 1, 0, 1, 3, 2, 1, 0, 0),
                 (2, 4, 4, 2, 0, 2, 8, 4, 2, 0, 0),
                 (1, 3, 2, 2, 1, 1, 3, 2, 2, 0, 1),
                 (2, 3, 1, 2, 1, 3, 5, 1, 2, 0, 1),
                 (3, 1, 4, 3, 0, 2, 6, 4, 3, 0, 0)]
        rng = np.random.default_rng(5)
        bins = 16
        for case in cases:
            ckt, ckf, csf, cst, cto, tkt, tkf, tsf, tst, tto, delay = case
            torch.manual_seed(6)
            conv = vm.EngineConv(1, 3, ckt, ckf, csf, cst, cto)
            tconv = vm.EngineTransposedConv(3, 2, tkt, tkf, tsf, tst, tto)
            mix = vm.EngineConv(2 + 3, 1, 1, 3)
            skip = vm.EngineConv(1, 3, 2, 3)

            def forward(x):
                h = x.unsqueeze(1)
                e = conv(h)
                d = tconv(e)
                s = skip(h)
                return mix(vm.cat_frames(d, s))[:, 0]

            def write(path):
                net = rnawriter.Network(num_bins=bins, latency_frames=delay)
                w = lambda m: (m.engine_weights(), m.bias.detach().numpy())
                a = net.conv("a", "input", *w(conv), time_stride=cst, freq_stride=csf, time_offset=cto)
                c = net.transposed_conv("c", a, *w(tconv), time_stride=tst, freq_stride=tsf,
                                        time_offset=tto)
                s = net.conv("s", "input", *w(skip))
                net.output(net.conv("m", net.concat("j", [c, s]), *w(mix)))
                net.write(path)

            x = rng.standard_normal((13, bins))
            counts, out = self.stream(write, x)
            self.assertEqual(sum(counts[:delay]), 0, case)
            self.assertTrue(all(c == 1 for c in counts[delay:]), (case, counts))
            with torch.no_grad():
                ref = forward(torch.from_numpy(x).float().unsqueeze(0))[0].numpy()
            np.testing.assert_allclose(out, ref[:len(out)], atol=1e-5, err_msg=str(case))


@unittest.skipIf(torch is None, "needs PyTorch")
class LossTest(unittest.TestCase):
    def test_removing_dry_sound_costs_the_over_removal_weight_times_leaving_reverb_in(self):
        import train
        x = torch.ones(1, 4, 8)
        target = torch.full((1, 4, 8), 0.5)
        step = 0.1
        t = 0.5 ** train.POWER
        below = torch.full_like(target, (t - step) ** (1 / train.POWER))   # removes dry sound
        above = torch.full_like(target, (t + step) ** (1 / train.POWER))   # leaves reverb in
        for weight in (1.0, 2.5):
            kept = train.magnitude_loss(above, target, x, weight).item()
            removed = train.magnitude_loss(below, target, x, weight).item()
            self.assertAlmostEqual(kept, step ** 2, places=6)
            self.assertAlmostEqual(removed / kept, weight, places=4)

    def test_the_smoothed_share_moves_weight_to_what_the_engine_applies(self):
        # Masks whose dry share dips for one frame while the level falls: the engine's smoothing
        # holds the dip's reverb estimate, so the smoothed and the raw masks score differently.
        import train
        frames = train.WARMUP + 6
        dry = torch.full((1, frames, 8), 0.9)
        dry[:, train.WARMUP + 1] = 0.3

        def net(x):
            return dry

        x = torch.ones(1, frames, 8)
        target = torch.full_like(dry, 0.9)
        ratio = torch.full((1, frames), 0.5)
        raw, smoothed = train.total_loss(net, x, target, ratio, 1.0, 0.5)[1][:2]
        self.assertGreater(smoothed.item(), 2 * raw.item())
        for share in (0.0, 0.9, 1.0):
            parts = train.total_loss(net, x, target, ratio, 1.0, share)[1]
            self.assertAlmostEqual(parts[0].item(), 2 * (1 - share) * raw.item(), places=6)
            self.assertAlmostEqual(parts[1].item(), 2 * share * smoothed.item(), places=6)

    def test_band_snr_weighs_a_quiet_band_removed_nearly_as_much_as_a_loud_one(self):
        import train
        frames = 6
        band = train.BANDS[:, 20].bool()
        target = torch.ones(1, frames, vm.NUM_BINS)
        removed = target.clone()
        removed[..., band] = 0.0

        def costs(band_level):
            x = torch.ones(1, frames, vm.NUM_BINS)
            x[..., band] = band_level
            return (train.band_snr_loss(removed, target, x) - train.band_snr_loss(target, target, x),
                    train.magnitude_loss(removed, target, x) - train.magnitude_loss(target, target, x))

        loud_snr, loud_magnitude = costs(1.0)
        quiet_snr, quiet_magnitude = costs(1e-3)      # 60 dB below the other bands
        self.assertGreater(quiet_snr / loud_snr, 0.2)
        self.assertLess(quiet_magnitude / loud_magnitude, 0.02)

    def test_band_snr_matches_the_level_and_ignores_silent_frames(self):
        import train
        rng = np.random.default_rng(3)
        x = torch.from_numpy(rng.uniform(0.1, 1.0, (2, 8, vm.NUM_BINS)).astype(np.float32))
        target = torch.from_numpy(rng.uniform(0.2, 1.0, x.shape).astype(np.float32))
        for scale in (1.0, 0.5):       # the same shape at another level is as good
            self.assertAlmostEqual(train.band_snr_loss(scale * target, target, x).item(), -1.0, places=5)
        uneven = target.clone()
        uneven[:, ::2] *= 0.5          # half the frames thinned: costs, whatever the level
        value = train.band_snr_loss(uneven, target, x).item()
        self.assertGreater(value, -0.5)
        self.assertAlmostEqual(train.band_snr_loss(uneven, target, 100 * x).item(), value, places=4)
        # A frame 60 dB below the loudest (reverb tail only) does not count, whatever the gain.
        target[:, 3] = 1e-3 * target[:, 3]
        kept, removed = target.clone(), target.clone()
        removed[:, 3] = 0.0
        self.assertAlmostEqual(train.band_snr_loss(removed, target, x).item(),
                               train.band_snr_loss(kept, target, x).item(), places=4)

    def test_cepstral_term_charges_envelope_changes_as_the_scores_do(self):
        import train
        rng = np.random.default_rng(5)
        frames, n = 8, 2 * (train.CEPSTRAL_BINS - 1)
        x = torch.from_numpy(rng.uniform(0.1, 1.0, (1, frames, vm.NUM_BINS)).astype(np.float32))
        target = torch.from_numpy(rng.uniform(0.2, 1.0, x.shape).astype(np.float32))
        k = torch.arange(vm.NUM_BINS, dtype=torch.float32)
        # A level and a colouring that every frame shares cost nothing (the scores take them out).
        coloured = 0.3 * target * torch.exp(-k / 200)
        self.assertLess(train.cepstral_loss(coloured, target, x).item(), 1e-3)
        # A ripple of a in the log power at quefrency q, of alternating sign from frame to frame,
        # moves c_q by +-a: 10 / ln 10 sqrt(2) a dB in every frame.
        a, q = 0.3, 7
        sign = torch.tensor([1.0, -1.0] * (frames // 2)).view(1, frames, 1)
        rippled = target * torch.exp(sign * a * torch.cos(2 * np.pi * q * k / n))
        expected = 10 / np.log(10) * np.sqrt(2) * a / train.CEPSTRAL_LIMIT
        self.assertAlmostEqual(train.cepstral_loss(rippled, target, x).item(), expected, places=3)
        # Ripple beyond the order is not measured.
        fine = target * torch.exp(sign * a * torch.cos(2 * np.pi * 40 * k / n))
        self.assertLess(train.cepstral_loss(fine, target, x).item(), 1e-3)

    def test_envelope_term_charges_a_reverberant_tail_not_the_level(self):
        import train
        frames = 80
        t = torch.arange(frames, dtype=torch.float32)
        # Syllables: a burst every 20 frames (213 ms) with silence between, in every bin.
        rhythm = 0.05 + (t % 20 < 8).float()
        x = torch.ones(1, frames, vm.NUM_BINS)
        target = rhythm.view(1, frames, 1).expand_as(x).contiguous()
        for level in (1.0, 0.2, 3.0):
            self.assertAlmostEqual(train.envelope_loss(level * target, target, x).item(), -1.0, places=5)
        # Reverberation: every burst decays into the silence after it; the longer, the worse.
        costs = []
        for tail in (1.0, 3.0, 8.0):
            decay = torch.exp(-t / tail)
            smeared = torch.stack([(rhythm[:i + 1].flip(0) * decay[:i + 1]).sum() for i in range(frames)])
            costs.append(train.envelope_loss(smeared.view(1, frames, 1).expand_as(x), target, x).item())
        self.assertGreater(costs[0], -1.0)
        self.assertLess(costs[0], costs[1])
        self.assertLess(costs[1], costs[2])


@unittest.skipIf(torch is None, "needs PyTorch")
class DataParallelTest(unittest.TestCase):
    def test_ranks_sharing_each_batch_train_what_one_process_trains(self):
        # Items whose quiet stretches differ in length: the crops of a batch have unlike counts
        # of loud frames, so shares each normalised by their own count would train another
        # network than the whole batch does.
        rng = np.random.default_rng(8)
        lengths = rng.integers(150, 260, 22)
        xs, masks = [], []
        for n in lengths:
            x = rng.uniform(0.05, 1.0, (n, vm.NUM_BINS))
            x[: rng.integers(0, n // 2)] *= 1e-3
            xs.append(x)
            masks.append(rng.uniform(0.0, 1.0, (n, vm.NUM_BINS)))
        losses = ["--over-removal", "14", "--smoothed-share", "0.9", "--band-snr", "3",
                  "--cepstral", "1", "--envelope", "1"]
        with tempfile.TemporaryDirectory() as tmp:
            np.savez(os.path.join(tmp, "train.npz"), x=np.concatenate(xs).astype(np.float16),
                     mask=np.concatenate(masks).astype(np.float16),
                     ratio=rng.uniform(0.5, 2.0, sum(lengths)).astype(np.float32),
                     offsets=np.concatenate([[0], np.cumsum(lengths)]))
            logs, weights = {}, {}
            for ranks in (1, 2, 4):
                out = os.path.join(tmp, str(ranks))
                os.mkdir(out)
                subprocess.run([sys.executable, os.path.join(HERE, "..", "train.py"), "--data", tmp,
                                "--out", out, "--steps", "4", "--batch", "4", "--lr", "1e-4",
                                "--widths", "4,6,8,8", "--threads", "1", "--ranks", str(ranks)]
                               + losses, check=True, capture_output=True,
                               env=dict(os.environ, OMP_NUM_THREADS="1"))
                with open(os.path.join(out, "train_log.json")) as f:
                    logs[ranks] = json.load(f)[-1]
                weights[ranks] = dict(np.load(os.path.join(out, "voice_weights.npz")))
        for ranks in (2, 4):
            self.assertEqual(logs[ranks]["step"], 4)
            for key in ("train", "valid"):
                self.assertAlmostEqual(logs[ranks][key], logs[1][key], delta=1e-5 * abs(logs[1][key]))
            np.testing.assert_allclose(logs[ranks]["parts"], logs[1]["parts"], rtol=1e-5, atol=1e-8)
            for name, w in weights[1].items():
                np.testing.assert_allclose(weights[ranks][name], w, atol=1e-6, err_msg=name)


@unittest.skipIf(torch is None, "needs PyTorch (evaluate.py imports the model)")
class MeasureTest(unittest.TestCase):
    def test_scores_rank_a_cleaner_signal_higher_at_any_rate(self):
        import evaluate
        rng = np.random.default_rng(7)
        t = np.arange(16000) / 16000
        ref = np.sin(2 * np.pi * 220 * t) * (1 + np.sin(2 * np.pi * 3 * t)) + 0.05 * rng.standard_normal(t.size)
        slight = ref + 0.02 * rng.standard_normal(t.size)
        heavy = ref + 0.5 * rng.standard_normal(t.size)
        for fs in (16000, 44100):
            same, a, b = (evaluate.score(ref, y, fs) for y in (ref, slight, heavy))
            self.assertAlmostEqual(same[0], 0.0, places=6)
            self.assertAlmostEqual(same[1], 35.0, places=6)
            self.assertLess(a[0], b[0])
            self.assertGreater(a[1], b[1])


    def test_a_network_ships_only_when_better_on_every_score(self):
        import evaluate
        base = np.array([[6.3, 5.9, 0.75, 0.0, -2.2, 5.7, 9.3], [6.1, 6.1, 0.77, 0.2, -2.0, 5.5, 9.5]])
        # Lower is better for the two cepstral distances (columns 0 and 5), higher for the rest.
        step = np.array([-0.1, 0.1, 0.01, 0.1, 0.1, -0.1, 0.1])
        self.assertEqual(evaluate.compare(base + step, base)[-1], "better on every score")
        for column in range(base.shape[1]):
            worse = base + step
            worse[:, column] = base[:, column] - step[column]
            self.assertEqual(evaluate.compare(worse, base)[-1], "NOT better on every score", column)
        self.assertEqual(evaluate.compare(base, base)[-1], "NOT better on every score")


def speech_like(seconds=4.0, fs=16000, seed=1):
    """A voiced signal with a gliding pitch that comes and goes at a syllable rate, with pauses:
    what the intelligibility and modulation measures expect of speech, without a synthesiser."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * fs)) / fs
    envelope = np.clip(np.sin(2 * np.pi * 3.3 * t), 0, None) ** 0.5 * (np.sin(2 * np.pi * 0.4 * t) > -0.5)
    phase = 2 * np.pi * np.cumsum(120 + 20 * np.sin(2 * np.pi * 0.7 * t)) / fs
    voiced = sum(np.sin(k * phase) / k for k in range(1, 30))
    return voiced * envelope + 1e-3 * rng.standard_normal(t.size)


@unittest.skipIf(torch is None, "needs PyTorch (evaluate.py imports the model)")
class SpeechMeasureTest(unittest.TestCase):
    """STOI, the modulation depth ratio and the direct-sound gain of bench/quality."""

    @classmethod
    def setUpClass(cls):
        import evaluate
        cls.q = evaluate.quality
        cls.fs = 16000
        cls.x = speech_like()

    def noise(self, level, seed=2):
        n = np.random.default_rng(seed).standard_normal(self.x.size)
        return n * np.std(self.x) / np.std(n) * level

    def test_stoi_is_one_for_identical_signals_and_near_zero_for_unrelated_noise(self):
        self.assertAlmostEqual(self.q.stoi(self.x, self.x, self.fs), 1.0, places=9)
        self.assertAlmostEqual(self.q.stoi(self.x, 0.01 * self.x, self.fs), 1.0, places=9)
        noise = self.noise(1.0)
        self.assertLess(abs(self.q.stoi(noise, self.noise(1.0, seed=3), self.fs)), 0.05)
        # Against speech, the clipping at -15 dB keeps unrelated noise near the measure's floor
        # (about 0.4), below speech in any noise down to -10 dB.
        floor = self.q.stoi(self.x, noise, self.fs)
        self.assertLess(floor, 0.5)
        self.assertLess(floor, self.q.stoi(self.x, self.x + self.noise(10 ** (10 / 20)), self.fs))

    def test_stoi_falls_as_noise_rises_and_ignores_silence(self):
        scores = [self.q.stoi(self.x, self.x + self.noise(10 ** (-snr / 20)), self.fs)
                  for snr in (30, 15, 5, 0, -5)]
        self.assertTrue(all(a > b for a, b in zip(scores, scores[1:])), scores)
        # Frames 40 dB below the loudest reference frame are removed before scoring, so a long
        # silence around both signals changes nothing but the frame grid.
        y = self.x + self.noise(10 ** (-5 / 20))
        pad = np.zeros(self.fs)
        padded = self.q.stoi(np.concatenate([pad, self.x, pad]), np.concatenate([pad, y, pad]), self.fs)
        self.assertAlmostEqual(padded, scores[2], delta=0.01)

    def test_modulation_depth_falls_with_reverb_time_and_noise(self):
        from scipy import signal
        cases = [self.x] + [signal.fftconvolve(self.x, self.q.resample(
            self.q.noise_rir(t60, seed=1), self.q.FS, self.fs))[:self.x.size] for t60 in (0.3, 0.6, 1.2, 2.4)]
        depth = [self.q.modulation_depth(y, self.fs) for y in cases]
        self.assertTrue(all(a > b for a, b in zip(depth, depth[1:])), depth)
        noisy = [self.q.modulation_depth(self.x + self.noise(10 ** (-snr / 20)), self.fs) for snr in (30, 10, 0)]
        self.assertTrue(depth[0] > noisy[0] > noisy[1] > noisy[2], noisy)
        self.assertAlmostEqual(self.q.modulation_depth(0.1 * self.x, self.fs), depth[0], places=4)

    def test_direct_gain_measures_what_happens_where_the_direct_sound_dominates(self):
        from scipy import signal
        tail = self.q.resample(self.q.noise_rir(1.0, seed=4), self.q.FS, self.fs)
        direct = 0.5 * self.x
        mix = direct + signal.fftconvolve(direct, np.concatenate([[0.0], tail[1:]]))[:self.x.size]
        gain = self.q.direct_gain
        self.assertAlmostEqual(gain(direct, mix, mix, self.fs), 0.0, places=9)
        self.assertAlmostEqual(gain(direct, mix, 0.5 * mix, self.fs), 20 * np.log10(0.5), places=9)
        # Removing the reverberation alone keeps the dominant cells (the rest there is 10 dB down);
        # removing the direct sound too does not.
        self.assertLess(abs(gain(direct, mix, direct, self.fs)), 1.0)
        self.assertLess(gain(direct, mix, 0.1 * direct + (mix - direct), self.fs), -6.0)
        # Without cells where the direct sound dominates, there is nothing to measure.
        self.assertTrue(np.isnan(gain(0.01 * direct, mix, mix, self.fs)))


@unittest.skipUnless(shutil.which("espeak-ng"), "espeak-ng is not installed")
class EspeakVoicesTest(unittest.TestCase):
    def speak(self, path, voice, wav):
        cmd = ["espeak-ng", "-v", voice, "-w", wav, "A breath of fresh air."]
        if path:
            cmd.insert(1, f"--path={path}")
        subprocess.run(cmd, check=True)
        return open(wav, "rb").read()

    def test_private_voices_have_no_echo_and_extra_variants_are_spoken(self):
        extra = "language variant\nname test\ngender female\nbreath 0 6 8 8 7 6 2 12\nvoicing 60\n"
        with tempfile.TemporaryDirectory() as tmp:
            path = espeak_voices.private_data(os.path.join(tmp, "espeak"), {"breathtest": extra})
            self.assertEqual(espeak_voices.private_data(os.path.join(tmp, "espeak"),
                                                        {"breathtest": extra}), path)
            variants = os.path.join(path, "espeak-ng-data", "voices", "!v")
            for name in os.listdir(variants):
                with open(os.path.join(variants, name), errors="replace") as f:
                    lines = [line.strip() for line in f]
                self.assertFalse([l for l in lines if l.startswith("echo")], name)
            with open(os.path.join(variants, "f5")) as f:
                self.assertIn("breath", f.read())      # only the echo goes
            wav = os.path.join(tmp, "s.wav")
            self.assertNotEqual(self.speak(None, "en-us+f5", wav), self.speak(path, "en-us+f5", wav))
            plain = self.speak(path, "en-us", wav)
            self.assertNotEqual(self.speak(path, "en-us+breathtest", wav), plain)
            import sources  # needs soundfile
            ours = sources.espeak_data(tmp)
            for name in sources.BREATHY_VARIANTS:
                self.assertNotEqual(self.speak(ours, f"en-us+{name}", wav), plain, name)


if __name__ == "__main__":
    unittest.main()
