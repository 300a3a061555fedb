"""Trains the Voice network on the generated set (CPU, fixed seeds, 2 threads by default).

    /usr/bin/python3 training/train.py --data training/work --out training/work [--steps 6000]
    /usr/bin/python3 training/train.py ... --init stage1/voice_weights.npz --lr 5e-4 --seed 1218

The second form continues from earlier weights with its own one-cycle schedule (train.sh runs
both stages); the starting weights count as the first validation point, so a stage never keeps
weights worse on the validation set than those it started from.

--ranks N trains in N processes that share each batch: every rank draws the same batches, computes
the loss and gradient of its share, and all step alike on the ranks' mean gradient. Each loss term
is normalised by the whole batch's counts, so that mean is the whole batch's gradient: the same
training as in one process, up to the order of the sums. Set OMP_NUM_THREADS to --threads, or BLAS
starts a thread per core in every rank.

Crops of 112 frames (--crop); the first 32 (--warmup) only warm the causal layers up and carry no
loss. The loss has up to six terms over the 1024 bins, each invariant to the input level:
- the dry magnitude the mask gives against the target's, on magnitudes compressed by the power
  0.3 (so quiet bins count too);
- the same for the mask after the engine's mask smoothing (what the plug-in outputs with its
  default settings), so that the network learns masks that survive it;
- a small plain mean-squared error on the mask itself;
- optionally (--band-snr), the frequency-weighted segmental SNR of the smoothed masks' dry
  magnitude in Bark bands after matching the level, which weighs quiet bands nearly as much as
  loud ones and charges removing more in some frames than in others;
- optionally (--cepstral), the cepstral distance of the smoothed masks' dry spectrum below 8 kHz
  from the target's, as the scores measure it: the shape of the spectral envelope per frame;
- optionally (--envelope), the short-time objective intelligibility measure's correlation of
  one-third octave band envelopes over 384 ms segments: the rhythm of syllables in every band.
"""

import argparse
import ctypes
import datetime
import json
import os
import shutil
import signal
import sys
import tempfile
import time
import traceback

import numpy as np
import torch
import torch.distributed as dist

from model import NUM_BINS, VoiceNet, LOG_FLOOR

SEED = 1217
CROP = 112
WARMUP = 32
POWER = 0.3
OVER_REMOVAL = 1.0
SMOOTHED_SHARE = 0.5
BAND_SNR = 0.0
CEPSTRAL = 0.0
CEPSTRAL_BINS = 342          # the scores' band: 0 to 8 kHz at 48 kHz (7.4 kHz at 44.1 kHz)
CEPSTRAL_ORDER = 24
CEPSTRAL_LIMIT = 10.0        # dB: a frame counts at most this much, as in the scores
SNR_RANGE = (-10.0, 35.0)   # dB, the limits of the frequency-weighted segmental SNR
ENVELOPE = 0.0
ENVELOPE_SEGMENT = 36        # frames of 512 samples at 48 kHz: the scores' 384 ms segments
ENVELOPE_CLIP = 1 + 10 ** (15 / 20)   # an envelope is clipped at -15 dB signal-to-distortion


def smooth_gain(dry, ratio):
    """The engine's mask smoothing on dry masks [B, T, F] with level ratios [B, T]: returns the
    dry gain clamp(1 - g, 0, 1) per frame (default parameters)."""
    reverb = (1.0 - dry).unbind(1)
    weights = torch.clamp(ratio - 0.8, 0.0, 1.0).unsqueeze(-1).unbind(1)
    state = reverb[0]
    out = []
    for e, w in zip(reverb, weights):
        d = e - state
        state = state + torch.clamp(d, min=0.0) + w * torch.clamp(d, max=0.0)
        out.append(1.0 - torch.clamp(state, 0.0, 1.0))
    return torch.stack(out, dim=1)


def magnitude_loss(gain, target, x, over_removal=OVER_REMOVAL):
    """Error of the compressed dry magnitude; a bin that keeps less than its target (dry sound
    removed) counts over_removal times as much as one that keeps more (reverb left in)."""
    a = x.pow(2 * POWER)
    diff = gain.clamp(min=1e-6).pow(POWER) - target.clamp(min=1e-6).pow(POWER)
    err = diff ** 2 * torch.where(diff < 0, over_removal, 1.0)
    return (a * err).sum(dim=(1, 2)).div(a.sum(dim=(1, 2)) + 1e-9).mean()


def bark_bands(fs=48000, bins=NUM_BINS):
    """[bins, bands] 0/1 matrix grouping the network's bins into bands one Bark wide."""
    f = np.arange(bins) * fs / (2 * bins)
    bark = 13 * np.arctan(0.00076 * f) + 3.5 * np.arctan((f / 7500) ** 2)
    index = np.floor(bark).astype(int)
    bands = np.zeros((bins, index.max() + 1), np.float32)
    bands[np.arange(bins), index] = 1.0
    return torch.from_numpy(bands)


BANDS = bark_bands()


def mean_over_loud_frames(values, power):
    """The mean of per-frame values [B, T] over the frames whose total power (power [B, T, ...])
    is within 40 dB of their crop's loudest frame: the speech frames, as the scores count them.
    A "frame" may be a segment of frames, as for the envelope term."""
    energy = power.flatten(2).sum(-1)
    loud = (energy > energy.amax(dim=1, keepdim=True) * 1e-4).float()
    count = loud.sum()
    if dist.is_initialized():
        # This process holds one of the ranks' equal shares of the batch. Over the whole batch's
        # count, times the number of shares, the ranks' mean is the whole batch's mean, as every
        # other term's is.
        dist.all_reduce(count)
        return (values * loud).sum() * dist.get_world_size() / count.clamp(min=1.0)
    return (values * loud).sum() / count.clamp(min=1.0)


def band_snr_loss(gain, target, x):
    """Minus the frequency-weighted segmental SNR of the dry magnitude against the target's, per
    Bark band: 10 log10(T^2 / (T - G)^2) limited to SNR_RANGE, weighted by T^0.2, averaged over
    the frames within 40 dB of the crop's loudest, scaled to about [-1, 0.3]. G is first matched
    to T's level per crop (least squares), as the scores match the output's level: what costs is
    removing more in some frames and bands than in others, not a change of level. Unlike the
    bin-wise magnitude loss it weighs every band alike, so quiet bands (breath, fricatives, the
    ends of words) removed as reverb cost nearly as much as loud ones."""
    t = (target * x) @ BANDS
    g = (gain * x) @ BANDS
    g = g * (t * g).sum(dim=(1, 2), keepdim=True) / (g * g).sum(dim=(1, 2), keepdim=True).clamp(min=1e-20)
    low, high = SNR_RANGE
    t2 = t ** 2
    snr = 10 * torch.log10((t2 + 1e-20) / torch.maximum((t - g) ** 2, t2 * 10 ** (-high / 10) + 1e-20))
    snr = snr.clamp(min=low)
    w = (t + 1e-12) ** 0.2
    per_frame = (w * snr).sum(-1) / w.sum(-1)
    return -mean_over_loud_frames(per_frame, t2) / high


def cepstra(power):
    """Cepstral coefficients 1..CEPSTRAL_ORDER of power spectra [B, T, CEPSTRAL_BINS] read as
    one-sided spectra of 16 kHz frames, less their mean over the crop's frames (which takes a
    fixed colouring and the level out). Powers more than 100 dB below the crop's loudest bin
    count at that floor."""
    floor = power.amax(dim=(1, 2), keepdim=True) * 1e-10 + 1e-30
    c = torch.fft.irfft(torch.log(torch.maximum(power, floor)), n=2 * (power.shape[-1] - 1))
    c = c[..., 1:CEPSTRAL_ORDER + 1]
    return c - c.mean(dim=1, keepdim=True)


def cepstral_loss(gain, target, x):
    """The mean cepstral distance (dB / CEPSTRAL_LIMIT) of the dry spectrum below 8 kHz from the
    target's over the frames within 40 dB of the crop's loudest, each frame's limited to
    CEPSTRAL_LIMIT: 10 / ln 10 sqrt(2 sum_k (c_target - c_dry)^2). It weighs the envelope's
    shape on a log scale, so a quiet formant or the spectrum's slope counts as much as a loud
    peak."""
    t = (target * x)[..., :CEPSTRAL_BINS] ** 2
    g = (gain * x)[..., :CEPSTRAL_BINS] ** 2
    d = cepstra(t) - cepstra(g)
    cd = 10 / np.log(10) * torch.sqrt(2 * (d ** 2).sum(-1) + 1e-12)
    return mean_over_loud_frames(cd.clamp(max=CEPSTRAL_LIMIT), t) / CEPSTRAL_LIMIT


def third_octave_bands(fs=48000, bins=NUM_BINS):
    """[bins, 15] 0/1 matrix: the one-third octave bands the intelligibility score measures,
    centred on 150 Hz * 2^(j/3), each from the geometric mean with its lower neighbour to that
    with its upper one."""
    f = np.arange(bins) * fs / (2 * bins)
    j = np.arange(15)[:, None]
    lo, hi = 150.0 * 2.0 ** ((2 * j - 1) / 6), 150.0 * 2.0 ** ((2 * j + 1) / 6)
    return torch.from_numpy(((f >= lo) & (f < hi)).T.astype(np.float32))


THIRD_OCTAVES = third_octave_bands()


def envelope_loss(gain, target, x):
    """Minus the mean correlation of the dry sound's one-third octave band envelopes with the
    target's over every segment of ENVELOPE_SEGMENT frames, as the intelligibility score takes
    it: per band and segment the dry envelope is scaled to the target's energy and clipped at
    ENVELOPE_CLIP times the target's before the correlation. Reverberation left in fills the
    dips between syllables; dry sound removed flattens the peaks: both lower the correlation,
    whatever the level. Segments more than 40 dB below the crop's loudest (pauses) do not count.
    -1 for envelopes that match."""
    t = ((target * x) ** 2 @ THIRD_OCTAVES).clamp(min=1e-20).sqrt().unfold(1, ENVELOPE_SEGMENT, 1)
    g = ((gain * x) ** 2 @ THIRD_OCTAVES).clamp(min=1e-20).sqrt().unfold(1, ENVELOPE_SEGMENT, 1)
    energy = t.pow(2)                                    # [B, segments, bands, frames]
    alpha = (energy.sum(-1, keepdim=True) / g.pow(2).sum(-1, keepdim=True).clamp(min=1e-20)).sqrt()
    g = torch.minimum(alpha * g, ENVELOPE_CLIP * t)
    t = t - t.mean(-1, keepdim=True)
    g = g - g.mean(-1, keepdim=True)
    corr = (t * g).sum(-1) / (t.norm(dim=-1) * g.norm(dim=-1)).clamp(min=1e-20)
    return -mean_over_loud_frames(corr.mean(-1), energy)


def total_loss(net, x, target, ratio, over_removal=OVER_REMOVAL, smoothed_share=SMOOTHED_SHARE,
               band_snr=BAND_SNR, warmup=WARMUP, cepstral=CEPSTRAL, envelope=ENVELOPE):
    """The two magnitude terms share a weight of 2: smoothed_share of it goes to the masks after
    the engine's smoothing (what the plug-in applies), the rest to the network's own masks. The
    band SNR term, weighted band_snr, the cepstral term, weighted cepstral, and the envelope term,
    weighted envelope, score the smoothed masks too."""
    dry = net(x)
    # A network that looks ahead gives the masks of the crop's first frames only.
    frames = dry.shape[1]
    x, target, ratio = x[:, :frames], target[:, :frames], ratio[:, :frames]
    s = slice(warmup, None)
    smoothed = smooth_gain(dry, ratio)
    parts = (2 * (1 - smoothed_share) * magnitude_loss(dry[:, s], target[:, s], x[:, s], over_removal),
             2 * smoothed_share * magnitude_loss(smoothed[:, s], target[:, s], x[:, s], over_removal),
             0.5 * ((dry[:, s] - target[:, s]) ** 2).mean(),
             band_snr * band_snr_loss(smoothed[:, s], target[:, s], x[:, s]) if band_snr else dry.new_zeros(()),
             cepstral * cepstral_loss(smoothed[:, s], target[:, s], x[:, s]) if cepstral else dry.new_zeros(()),
             envelope * envelope_loss(smoothed[:, s], target[:, s], x[:, s]) if envelope else dry.new_zeros(()))
    return sum(parts), parts


class Crops:
    def __init__(self, data, items, crop=CROP):
        self.crop = crop
        self.x = data["x"]
        self.mask = data["mask"]
        self.ratio = data["ratio"]
        offsets = data["offsets"]
        self.ranges = [(offsets[i], offsets[i + 1]) for i in items if offsets[i + 1] - offsets[i] > crop]

    def batch(self, rng, size, gain_db=12.0):
        xs, ms, rs = [], [], []
        for _ in range(size):
            a, b = self.ranges[rng.integers(len(self.ranges))]
            s = rng.integers(a, b - self.crop + 1)
            g = 10 ** (rng.uniform(-gain_db, gain_db) / 20)
            xs.append(self.x[s:s + self.crop].astype(np.float32) * g)
            ms.append(self.mask[s:s + self.crop].astype(np.float32))
            rs.append(self.ratio[s:s + self.crop])
        return (torch.from_numpy(np.stack(xs)), torch.from_numpy(np.stack(ms)),
                torch.from_numpy(np.stack(rs)))

    def fixed_batches(self, count, size):
        rng = np.random.default_rng(SEED + 1)
        return [self.batch(rng, size, gain_db=0.0) for _ in range(count)]


def keep_freed_memory():
    """Lets glibc keep the memory of freed tensors instead of unmapping it: by default every
    large tensor of a step is mapped afresh, and faulting its pages in took most of a step's time
    (a step of the second generation took 3.15 s with 2 threads on an idle machine, 0.73 s with
    this)."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return
    libc.mallopt(-4, 0)                  # M_MMAP_MAX: serve large blocks from the heap too
    libc.mallopt(-1, 2 ** 31 - 1)        # M_TRIM_THRESHOLD: keep freed memory at the heap's top
    libc.mallopt(-2, 2 ** 28)            # M_TOP_PAD: grow the heap in large steps


def input_statistics(x):
    mean = np.zeros(NUM_BINS)
    sq = np.zeros(NUM_BINS)
    n = 0
    for i in range(0, x.shape[0], 20000):
        l = np.log(np.maximum(x[i:i + 20000].astype(np.float64), LOG_FLOOR))
        mean += l.sum(axis=0)
        sq += (l ** 2).sum(axis=0)
        n += l.shape[0]
    mean /= n
    std = np.sqrt(np.maximum(sq / n - mean ** 2, 1e-6))
    return mean, std


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--steps", type=int, default=700)
    ap.add_argument("--items", type=int, default=None,
                    help="train on the data set's first items only (all by default)")
    ap.add_argument("--batch", type=int, default=12)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--threads", type=int, default=2, help="threads of each rank")
    ap.add_argument("--ranks", type=int, default=1,
                    help="processes that share each batch (data-parallel; the batch must divide "
                         "among them): the same training, --ranks times the cores")
    ap.add_argument("--init", default=None,
                    help="continue from these weights (a second stage with its own schedule)")
    ap.add_argument("--pct-start", type=float, default=0.05)
    ap.add_argument("--seed", type=int, default=SEED)
    ap.add_argument("--over-removal", type=float, default=OVER_REMOVAL,
                    help="weight of dry sound removed against reverb left in (1: symmetric)")
    ap.add_argument("--smoothed-share", type=float, default=SMOOTHED_SHARE,
                    help="share of the magnitude loss on the smoothed masks (0.5: as much as on "
                         "the network's own)")
    ap.add_argument("--band-snr", type=float, default=BAND_SNR,
                    help="weight of the band SNR term (0: off)")
    ap.add_argument("--cepstral", type=float, default=CEPSTRAL,
                    help="weight of the cepstral distance term (0: off)")
    ap.add_argument("--envelope", type=float, default=ENVELOPE,
                    help="weight of the band envelope correlation term (0: off)")
    ap.add_argument("--widths", default=",".join(map(str, VoiceNet.WIDTHS)),
                    help="channels of the four levels (a stage started with --init keeps its "
                         "widths unless --widen)")
    ap.add_argument("--widen", action="store_true",
                    help="with --init: grow the network to --widths first, computing what the "
                         "initial weights compute (new channels start with zero output weights)")
    ap.add_argument("--context", type=int, default=0,
                    help="with --init: add a context branch of this many channels first "
                         "(computing what the initial weights compute)")
    ap.add_argument("--lookahead", type=int, default=None,
                    help="frames the masks may look ahead (latencyFrames); with --init the initial "
                         "network gains it first, computing what it computed, each mask that many "
                         "frames later")
    ap.add_argument("--crop", type=int, default=CROP, help="frames per training crop")
    ap.add_argument("--warmup", type=int, default=WARMUP,
                    help="the crop's first frames, which only warm the causal layers up")
    ap.add_argument("--last-step", type=int, default=None,
                    help="stop after this step; the schedule still spans --steps (repeats a run "
                         "that a time guard stopped)")
    ap.add_argument("--minutes", type=float, default=None,
                    help="stop early after this long (a guard on a loaded machine; the best "
                         "validation weights are kept either way)")
    args = ap.parse_args()
    if args.ranks < 1 or args.batch % args.ranks:
        ap.error(f"--batch {args.batch} does not divide among --ranks {args.ranks}")

    keep_freed_memory()
    data = dict(np.load(os.path.join(args.data, "train.npz")))
    if args.items:      # the first items only: an earlier stage's data set is a prefix of a later one's
        end = data["offsets"][args.items]
        data = {"x": data["x"][:end], "mask": data["mask"][:end], "ratio": data["ratio"][:end],
                "offsets": data["offsets"][:args.items + 1]}
    run_ranks(args.ranks, lambda rank: train_rank(args, data, rank))


def run_ranks(ranks, work, timeout_minutes=10):
    """Runs work(rank) in `ranks` processes joined in one process group (gloo, on this machine).
    This process is rank 0; the others are forked from it before
    PyTorch computes anything, so they share its memory (the data set) until they write to it. A
    rank that fails stops the others."""
    if ranks == 1:
        work(0)
        return
    store = tempfile.mkdtemp(prefix="voice-ranks-")
    timeout = datetime.timedelta(minutes=timeout_minutes)

    def join(rank):
        dist.init_process_group("gloo", init_method=f"file://{store}/store", rank=rank,
                                world_size=ranks, timeout=timeout)

    children = []
    try:
        for rank in range(1, ranks):
            pid = os.fork()
            if pid == 0:
                code = 0
                try:
                    join(rank)
                    work(rank)
                except BaseException:
                    traceback.print_exc()
                    code = 1
                finally:
                    sys.stdout.flush()
                    sys.stderr.flush()
                    os._exit(code)
            children.append(pid)
        join(0)
        work(0)
    except BaseException:
        for pid in children:
            os.kill(pid, signal.SIGTERM)
        raise
    finally:
        failed = [pid for pid in children if os.waitpid(pid, 0)[1] != 0]
        if dist.is_initialized():
            dist.destroy_process_group()
        shutil.rmtree(store, ignore_errors=True)
    if failed:
        raise RuntimeError(f"{len(failed)} of {ranks - 1} other ranks failed")


def shard(tensors, rank, ranks):
    """This rank's equal share of each batch tensor [B, ...]."""
    size = tensors[0].shape[0] // ranks
    return tuple(t[rank * size:(rank + 1) * size] for t in tensors)


def mean_over_ranks(values):
    """The ranks' mean of a list of floats: the whole batch's value of per-share losses."""
    if not dist.is_initialized():
        return values
    t = torch.tensor(values, dtype=torch.float64)
    dist.all_reduce(t)
    return (t / dist.get_world_size()).tolist()


def average_gradients(params):
    """Replaces each rank's gradients by the ranks' mean: the whole batch's gradient, as each
    share's loss is normalised to it."""
    if not dist.is_initialized():
        return
    grads = [p.grad for p in params if p.grad is not None]
    flat = torch.cat([g.flatten() for g in grads])
    dist.all_reduce(flat)
    flat /= dist.get_world_size()
    offset = 0
    for g in grads:
        g.copy_(flat[offset:offset + g.numel()].view_as(g))
        offset += g.numel()


def train_rank(args, data, rank):
    """One rank's training: every rank draws the same batches and computes its share of each,
    and the ranks step alike on the averaged gradient. Rank 0 reports and saves."""
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    lead = rank == 0
    count = len(data["offsets"]) - 1
    items = np.random.default_rng(SEED).permutation(count)
    held = max(1, count // 20)           # a validation share of the training rooms and voices
    train, valid = Crops(data, items[held:], args.crop), Crops(data, items[:held], args.crop)
    valid_batches = [shard(b, rank, args.ranks) for b in valid.fixed_batches(8, args.batch)]

    if args.init:
        net = VoiceNet.from_npz(args.init)
        if args.widen:
            net = net.widened(tuple(int(c) for c in args.widths.split(",")), args.seed)
        if args.context:
            net = net.with_context(args.context, args.seed)
        if args.lookahead is not None and args.lookahead != net.lookahead:
            net = net.with_lookahead(args.lookahead)
    else:
        net = VoiceNet(tuple(int(c) for c in args.widths.split(",")), lookahead=args.lookahead or 0)
        mean, std = input_statistics(data["x"])
        with torch.no_grad():
            net.norm_scale.copy_(torch.from_numpy(1.0 / std).float())
            net.norm_offset.copy_(torch.from_numpy(-mean / std).float())
    calls, macs = net.cost_per_frame()
    params = sum(p.numel() for p in net.parameters())
    if lead:
        print(f"parameters {params}, per frame {calls:.0f} vector calls, {macs / 1e6:.2f} M "
              f"multiply-adds, {args.ranks} x {args.threads} threads", flush=True)

    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.steps,
                                                pct_start=args.pct_start, anneal_strategy="cos")
    log = []
    best = None

    def loss_of(x, m, r):
        return total_loss(net, x, m, r, args.over_removal, args.smoothed_share, args.band_snr,
                          args.warmup, args.cepstral, args.envelope)

    def validation_loss():
        net.eval()
        with torch.no_grad():
            return mean_over_ranks([float(np.mean([loss_of(*b)[0].item() for b in valid_batches]))])[0]

    if args.init:
        best = validation_loss()
        if lead:
            print(json.dumps({"step": 0, "valid": best}), flush=True)
            net.save_npz(os.path.join(args.out, "voice_weights.npz"))
    start = time.time()
    for step in range(1, args.steps + 1):
        net.train()
        x, m, r = shard(train.batch(rng, args.batch), rank, args.ranks)
        loss, parts = loss_of(x, m, r)
        opt.zero_grad()
        loss.backward()
        average_gradients(net.parameters())
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        late = args.minutes is not None and time.time() - start > 60 * args.minutes
        if args.minutes is not None and dist.is_initialized():   # the ranks stop together
            late = mean_over_ranks([float(late)])[0] > 0
        last = step == args.steps or step == args.last_step
        if step % 50 == 0 or last or late:
            v = validation_loss()
            reported = mean_over_ranks([loss.item()] + [p.item() for p in parts])
            entry = {"step": step, "train": reported[0], "parts": reported[1:],
                     "valid": v, "minutes": (time.time() - start) / 60}
            log.append(entry)
            if lead:
                print(json.dumps(entry), flush=True)
            if best is None or v < best:
                best = v
                if lead:
                    net.save_npz(os.path.join(args.out, "voice_weights.npz"))
        if late:
            if lead:
                print(f"stopped after {step} steps (time guard)", flush=True)
            break
        if last:
            break
    if lead:
        with open(os.path.join(args.out, "train_log.json"), "w") as f:
            json.dump(log, f, indent=1)
        print(f"best validation loss {best:.5f}", flush=True)


if __name__ == "__main__":
    main()
