"""Evaluates the Voice network on the held-out test set (voices and rooms never trained on).

    /usr/bin/python3 training/evaluate.py --data training/work --model resources/models/ReclarusDialogue.rna

Each test mixture goes through the engine's Voice path (engine_framing.voice_path, default
parameters) with the network run frame by frame from the model file (rna_stream), latency removed.
Measures: the project's cepstral distance and frequency-weighted segmental SNR
(bench/quality/evaluate.py: 16 kHz, 25 ms frames every 10 ms, speech frames only, level matched),
against the direct sound and against the training target (direct sound plus first reflections).
Rows: unprocessed, the network, and the target mask itself (the oracle: what the training target
would give through the same path).
"""

import argparse
import importlib.util
import json
import os

import numpy as np
import soundfile as sf

import engine_framing as ef
from model import NUM_BINS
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


def score(reference, processed, fs):
    """(cepstral distance, frequency-weighted segmental SNR) of the processed signal against the
    reference, both at fs and aligned, with the project's measures."""
    if fs != quality.FS:
        reference = quality.resample(reference, fs, quality.FS)
        processed = quality.resample(processed, fs, quality.FS)
    return quality.score(reference, processed)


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
        for name, y in outputs.items():
            rows[name].append((m["rt60"], m["drr_db"]) + score(direct, y, fs) + score(early, y, fs))
        print(m["index"], {k: [round(v, 2) for v in r[-1][2:]] for k, r in rows.items()}, flush=True)

    # (label, column of the grouping value: 0 reverb time, 1 direct-to-reverberant ratio, range)
    groups = [("all", 0, 0, 99), ("RT60 < 0.6 s", 0, 0, 0.6), ("RT60 0.6 to 1.2 s", 0, 0.6, 1.2),
              ("RT60 > 1.2 s", 0, 1.2, 99), ("DRR < -5 dB", 1, -99, -5), ("DRR -5 to +3 dB", 1, -5, 3),
              ("DRR > +3 dB", 1, 3, 99)]
    lines = ["| signal | items | CD direct (dB) | FWSegSNR direct (dB) | CD target (dB) | FWSegSNR target (dB) |",
             "|---|---|---|---|---|---|"]
    for label, column, lo, hi in groups:
        for name, r in rows.items():
            sel = np.array([v[2:] for v in r if lo <= v[column] < hi])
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
