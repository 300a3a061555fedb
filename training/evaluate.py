"""Evaluates the Voice network on the held-out test set (voices and rooms never trained on).

    /usr/bin/python3 training/evaluate.py --data training/work --model resources/models/ReclarusDialogue.rna

Each test mixture goes through the engine's Voice path (engine_framing.voice_path, default
parameters) with the network run frame by frame from the model file (rna_stream), latency removed.
Measures at 16 kHz with 25 ms frames and a 10 ms shift, against the direct sound and against the
training target (direct sound plus the first reflections):
- cepstral distance (dB): real cepstra of Hamming-windowed frames (512-point FFT, log floor 60 dB
  below the loudest frame), coefficients 0 to 24, per frame (10 / ln 10) sqrt((dc0)^2 + 2 sum
  dck^2) clipped to [0, 10], mean over frames; lower is better;
- frequency-weighted segmental SNR (dB): 25 critical bands with Gaussian-shaped responses on
  per-frame normalised magnitude spectra, band SNRs clipped to [-10, 35] and weighted by the
  reference band magnitude to the power 0.2, mean over frames; higher is better.
Rows: unprocessed, the network, and the target mask itself (the oracle: what the training target
would give through the same path).
"""

import argparse
import json
import os

import numpy as np
import soundfile as sf
from scipy import signal

import engine_framing as ef
from model import NUM_BINS
from rna_stream import Elementwise, StreamModel

EVAL_FS = 16000
FRAME = 400   # 25 ms
SHIFT = 160   # 10 ms
NFFT = 512


def _frames(x):
    n = 1 + max(0, (x.size - FRAME) // SHIFT)
    idx = np.arange(n)[:, None] * SHIFT + np.arange(FRAME)[None, :]
    return x[idx]


def cepstral_distance(reference, processed, order=24):
    w = np.hamming(FRAME)
    r = np.abs(np.fft.rfft(_frames(reference) * w, NFFT, axis=1))
    p = np.abs(np.fft.rfft(_frames(processed) * w, NFFT, axis=1))
    floor = 10 ** (-60 / 20) * max(r.max(), 1e-12)
    cr = np.fft.irfft(np.log(np.maximum(r, floor)), NFFT, axis=1)[:, :order + 1]
    cp = np.fft.irfft(np.log(np.maximum(p, floor)), NFFT, axis=1)[:, :order + 1]
    d = cr - cp
    cd = (10 / np.log(10)) * np.sqrt(d[:, 0] ** 2 + 2 * np.sum(d[:, 1:] ** 2, axis=1))
    return float(np.mean(np.clip(cd, 0, 10)))


_CENTRES = [50, 120, 190, 260, 330, 400, 470, 540, 617.372, 703.378, 798.717, 904.128, 1020.38,
            1148.30, 1288.72, 1442.54, 1610.70, 1794.16, 1993.93, 2211.08, 2446.71, 2701.97,
            2978.04, 3276.17, 3597.63]
_WIDTHS = [70, 70, 70, 70, 70, 70, 70, 77.3724, 86.0056, 95.3398, 105.411, 116.256, 127.914,
           140.423, 153.823, 168.154, 183.457, 199.776, 217.153, 235.631, 255.255, 276.072,
           298.126, 321.465, 346.136]


def _critical_bands():
    half = NFFT // 2
    j = np.arange(half)
    out = np.zeros((len(_CENTRES), half))
    for i, (fc, bw) in enumerate(zip(_CENTRES, _WIDTHS)):
        f0 = fc / (EVAL_FS / 2) * half
        b = bw / (EVAL_FS / 2) * half
        g = np.exp(-11 * ((j - np.floor(f0)) / b) ** 2 + np.log(_WIDTHS[0]) - np.log(bw))
        out[i] = g * (g > np.exp(-30 / (2 * 2.303)))
    return out


def fw_segmental_snr(reference, processed, gamma=0.2):
    w = np.hanning(FRAME + 2)[1:-1]
    bands = _critical_bands()
    r = np.abs(np.fft.rfft(_frames(reference) * w, NFFT, axis=1))[:, :NFFT // 2]
    p = np.abs(np.fft.rfft(_frames(processed) * w, NFFT, axis=1))[:, :NFFT // 2]
    r /= r.sum(axis=1, keepdims=True) + 1e-20
    p /= p.sum(axis=1, keepdims=True) + 1e-20
    er, ep = r @ bands.T, p @ bands.T
    snr = 10 * np.log10(er ** 2 / ((er - ep) ** 2 + 1e-20) + 1e-20)
    snr = np.clip(snr, -10, 35)
    weight = er ** gamma
    return float(np.mean(np.sum(weight * snr, axis=1) / (np.sum(weight, axis=1) + 1e-20)))


def to_eval_rate(x, fs):
    from math import gcd
    g = gcd(fs, EVAL_FS)
    return signal.resample_poly(x, EVAL_FS // g, fs // g)


def network_masks(model, control_bias):
    def run(inputs):
        model.reset()
        out = []
        for frame in inputs:
            out.extend(model.run(frame))
        out = np.array(out)
        # The engine pairs masks with frames in order; a delayed network leaves the last frames
        # unpaired until more input comes, which the tail of silence covers.
        if out.shape[0] < inputs.shape[0]:
            out = np.concatenate([out, np.ones((inputs.shape[0] - out.shape[0], NUM_BINS))])
        return out
    if "control" in model.layers:
        model.layers["control"].fn = lambda x: x + control_bias
    return run


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--model", required=True)
    ap.add_argument("--out", default=None)
    ap.add_argument("--sensitivities", default="0", help="comma-separated percentages")
    args = ap.parse_args()
    metas = json.load(open(os.path.join(args.data, "test.json")))
    model = StreamModel.load(args.model)
    model.insert_after("uconv0", "control", Elementwise(lambda x: x))
    sens = [float(s) for s in args.sensitivities.split(",")]
    rows = {"unprocessed": [], "oracle target mask": []}
    for s in sens:
        rows[f"network, sensitivity {s:+.0f} %"] = []
    for m in metas:
        base = os.path.join(args.data, "test_wavs", f"{m['index']:03d}_")
        mix, fs = sf.read(base + "mixture.wav")
        early, _ = sf.read(base + "early.wav")
        direct, _ = sf.read(base + "direct.wav")
        framing = ef.Framing(fs)
        target = np.clip(np.abs(framing.spectra(early)[0, :, :NUM_BINS])
                         / (np.abs(framing.spectra(mix)[0, :, :NUM_BINS]) + 1e-9), 0, 1)
        outputs = {"unprocessed": mix,
                   "oracle target mask": ef.voice_path(framing, mix, lambda x: target, NUM_BINS)[0]}
        for s in sens:
            fn = network_masks(model, -s * 0.02)
            outputs[f"network, sensitivity {s:+.0f} %"] = ef.voice_path(framing, mix, fn, NUM_BINS)[0]
        ref_d, ref_e = to_eval_rate(direct, fs), to_eval_rate(early, fs)
        for name, y in outputs.items():
            y16 = to_eval_rate(y, fs)
            rows[name].append((m["rt60"], cepstral_distance(ref_d, y16), fw_segmental_snr(ref_d, y16),
                               cepstral_distance(ref_e, y16), fw_segmental_snr(ref_e, y16)))
        print(m["index"], {k: [round(v, 2) for v in r[-1][1:]] for k, r in rows.items()}, flush=True)

    groups = [("all", 0, 99), ("RT60 < 0.6 s", 0, 0.6), ("0.6 to 1.2 s", 0.6, 1.2), ("> 1.2 s", 1.2, 99)]
    lines = ["| signal | items | CD direct (dB) | FWSegSNR direct (dB) | CD target (dB) | FWSegSNR target (dB) |",
             "|---|---|---|---|---|---|"]
    for label, lo, hi in groups:
        for name, r in rows.items():
            sel = np.array([v[1:] for v in r if lo <= v[0] < hi])
            if sel.size == 0:
                continue
            mean = sel.mean(axis=0)
            lines.append(f"| {name} ({label}) | {len(sel)} | {mean[0]:.2f} | {mean[1]:.2f} | "
                         f"{mean[2]:.2f} | {mean[3]:.2f} |")
    table = "\n".join(lines)
    print(table)
    if args.out:
        with open(args.out, "w") as f:
            f.write("# Voice network: held-out evaluation\n\n")
            f.write(f"{len(metas)} test items (voices and rooms not used in training), the engine's "
                    "Voice path at default settings, 16 kHz, 25 ms frames, 10 ms shift, latency "
                    "removed. \"direct\": against the direct sound; \"target\": against the training "
                    "target (direct sound and first reflections).\n\n")
            f.write(table + "\n")


if __name__ == "__main__":
    main()
