"""Evaluates the Voice network on the held-out test set (voices and rooms never trained on).

    /usr/bin/python3 training/evaluate.py --data training/work --model resources/models/ReclarusDialogue.rna

Each test mixture goes through the engine's Voice path (engine_framing.voice_path, default
parameters) with the network run frame by frame from the model file (rna_stream), latency removed.
Measures (bench/quality/evaluate.py, at 16 kHz, level matched): the cepstral distance, the
frequency-weighted segmental SNR (25 ms frames every 10 ms, speech frames only) and STOI against
the direct sound, the first two also against the training target (direct sound plus first
reflections); the modulation depth ratio (MDR) of the output alone; and the direct-sound
preservation: the median gain where the direct sound dominates the rest of the mixture
(reverberation and noise) by 10 dB or more.
Rows: unprocessed, the network, and the target mask itself (the oracle: what the training target
would give through the same path). The items are evaluated side by side (--jobs, one per core).
"""

import argparse
import importlib.util
import json
import os
from functools import partial
from multiprocessing import Pool

import numpy as np
import soundfile as sf

import engine_framing as ef
from model import CONTROL_PER_PERCENT, NUM_BINS
from rna_stream import Elementwise, StreamModel

HERE = os.path.dirname(os.path.abspath(__file__))


def _quality_measures():
    """The project's quality measures (bench/quality/evaluate.py), loaded by path."""
    path = os.path.join(HERE, "..", "bench", "quality", "evaluate.py")
    spec = importlib.util.spec_from_file_location("quality_evaluate", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


quality = _quality_measures()


def at_score_rate(x, fs):
    return x if fs == quality.SCORE_FS else quality.resample(x, fs, quality.SCORE_FS)


def score(reference, processed, fs):
    """(CD, FWSegSNR, STOI, MDR) of the processed signal against the reference, both at fs and
    aligned, with the project's measures."""
    if fs != quality.FS:
        reference = quality.resample(reference, fs, quality.FS)
        processed = quality.resample(processed, fs, quality.FS)
    return quality.score(reference, processed)


# The table's columns: (title, index in an item's scores, True where higher is better).
COLUMNS = (("CD direct (dB)", 0, False), ("FWSegSNR direct (dB)", 1, True), ("STOI direct", 2, True),
           ("MDR (dB)", 3, True), ("direct gain (dB)", 4, True), ("CD target (dB)", 5, False),
           ("FWSegSNR target (dB)", 6, True))


def item_scores(direct, early, mixture, processed, fs):
    """The COLUMNS' values for one item (signals aligned, at fs)."""
    cd, fw, intelligibility, depth = score(direct, processed, fs)
    cd_t, fw_t = score(early, processed, fs)[:2]
    gain = quality.direct_gain(*(at_score_rate(s, fs) for s in (direct, mixture, processed)))
    return (cd, fw, intelligibility, depth, gain, cd_t, fw_t)


def compare(candidate, baseline):
    """Lines that set a candidate's mean scores (items x COLUMNS) against a baseline's on the same
    items, the last saying whether the candidate is better on every column."""
    lines, better = [], True
    for title, index, higher in COLUMNS:
        a, b = np.nanmean(candidate[:, index]), np.nanmean(baseline[:, index])
        wins = a > b if higher else a < b
        better &= bool(wins)
        lines.append(f"{title}: {a:.3f} against {b:.3f} ({'better' if wins else 'not better'})")
    lines.append("better on every score" if better else "NOT better on every score")
    return lines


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


worker_model = None     # each worker process's own copy of the network, with its control layer


def load_worker_model(path):
    global worker_model
    worker_model = StreamModel.load(path)
    worker_model.insert_after("uconv0", "control", Elementwise(lambda x: x))


def evaluate_item(data, sensitivities, meta):
    """{row name: (reverb time, ratio) + the COLUMNS' values} of one held-out item."""
    base = os.path.join(data, "test_wavs", f"{meta['index']:03d}_")
    mix, fs = sf.read(base + "mixture.wav")
    early, _ = sf.read(base + "early.wav")
    direct, _ = sf.read(base + "direct.wav")
    framing = ef.Framing(fs)
    target = np.clip(np.abs(framing.spectra(early)[0, :, :NUM_BINS])
                     / (np.abs(framing.spectra(mix)[0, :, :NUM_BINS]) + 1e-9), 0, 1)
    outputs = {"unprocessed": mix,
               "oracle target mask": ef.voice_path(framing, mix, lambda x: target, NUM_BINS)[0]}
    for s in sensitivities:
        fn = network_masks(worker_model, -s * CONTROL_PER_PERCENT)
        outputs[f"network, sensitivity {s:+.0f} %"] = ef.voice_path(framing, mix, fn, NUM_BINS)[0]
    return {name: (meta["rt60"], meta["drr_db"]) + item_scores(direct, early, mix, y, fs)
            for name, y in outputs.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--model", required=True)
    ap.add_argument("--out", default=None)
    ap.add_argument("--sensitivities", default="0", help="comma-separated percentages")
    ap.add_argument("--scores", default=None, help="also write every item's scores (JSON)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                    help="items evaluated side by side")
    ap.add_argument("--baseline", default=None, help="scores (--scores) of another network on this "
                    "set: says whether this one is better on every score at the default sensitivity")
    args = ap.parse_args()
    metas = json.load(open(os.path.join(args.data, "test.json")))
    sens = [float(s) for s in args.sensitivities.split(",")]
    rows = {"unprocessed": [], "oracle target mask": []}
    for s in sens:
        rows[f"network, sensitivity {s:+.0f} %"] = []
    with Pool(args.jobs, initializer=load_worker_model, initargs=(args.model,)) as pool:
        for m, scores in zip(metas, pool.imap(partial(evaluate_item, args.data, sens), metas)):
            for name, row in scores.items():
                rows[name].append(row)
            print(m["index"], {k: [round(v, 2) for v in r[-1][2:]] for k, r in rows.items()}, flush=True)

    if args.scores:
        with open(args.scores, "w") as f:
            json.dump(rows, f)
    if args.baseline:
        with open(args.baseline) as f:
            baseline = json.load(f)
        name = "network, sensitivity +0 %"
        verdict = compare(np.array(rows[name])[:, 2:], np.array(baseline[name])[:, 2:])
        print("\n".join(verdict))
    # (label, column of the grouping value: 0 reverb time, 1 direct-to-reverberant ratio, range)
    groups = [("all", 0, 0, 99), ("RT60 < 0.6 s", 0, 0, 0.6), ("RT60 0.6 to 1.2 s", 0, 0.6, 1.2),
              ("RT60 > 1.2 s", 0, 1.2, 99), ("DRR < -5 dB", 1, -99, -5), ("DRR -5 to +3 dB", 1, -5, 3),
              ("DRR > +3 dB", 1, 3, 99)]
    lines = ["| signal | items | " + " | ".join(title for title, _, _ in COLUMNS) + " |",
             "|---|---|" + "---|" * len(COLUMNS)]
    for label, column, lo, hi in groups:
        for name, r in rows.items():
            sel = np.array([v[2:] for v in r if lo <= v[column] < hi])
            if sel.size == 0:
                continue
            mean = sel.mean(axis=0)
            # The unprocessed signal's gain is 0 by definition; the gain is a median per item,
            # and its mean over items.
            median_gain = np.nanmean(sel[:, 4]) if np.any(np.isfinite(sel[:, 4])) else float("nan")
            values = [f"{mean[0]:.2f}", f"{mean[1]:.2f}", f"{mean[2]:.3f}", f"{mean[3]:.2f}",
                      f"{median_gain:+.2f}", f"{mean[5]:.2f}", f"{mean[6]:.2f}"]
            lines.append(f"| {name} ({label}) | {len(sel)} | " + " | ".join(values) + " |")
    table = "\n".join(lines)
    print(table)
    if args.out:
        with open(args.out, "w") as f:
            f.write("# Voice network: held-out evaluation\n\n")
            f.write(f"{len(metas)} test items (voices and rooms not used in training), the engine's "
                    "Voice path at default settings, 16 kHz, 25 ms frames, 10 ms shift, latency "
                    "removed. \"direct\": against the direct sound; \"target\": against the training "
                    "target (direct sound and first reflections); STOI and the direct gain "
                    "against the direct sound, MDR of the output alone; the direct gain is the "
                    "median over an item's cells where the direct sound dominates the rest of "
                    "the mixture by 10 dB or more, averaged over the items.\n\n")
            f.write(table + "\n")


if __name__ == "__main__":
    main()
