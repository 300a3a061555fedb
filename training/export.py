"""Writes the trained Voice network as the plug-in's model file, with the project's model writer
(tools/rnawriter.py), and checks the file against the PyTorch network.

    /usr/bin/python3 training/export.py --weights training/work/voice_weights.npz \
        --model resources/models/ReclarusDialogue.rna [--npz training/voice_weights.npz] \
        [--calibrate PERCENT]

--calibrate folds a sensitivity into the network, so that the plug-in's default (0 %) acts as
PERCENT did on the trained weights (VoiceNet.calibrated); --npz then gets the calibrated weights.

The check streams 300 frames of a test mixture through the file frame by frame, as the engine
does (rna_stream), and requires one output frame per input frame (none for the first
latencyFrames), equal to the PyTorch masks.
"""

import argparse
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))

import rnawriter  # noqa: E402

from model import NUM_BINS, VoiceNet  # noqa: E402
from rna_stream import StreamModel  # noqa: E402


def check(net, path, frames):
    model = StreamModel.load(path)
    if model.num_bins != NUM_BINS or model.latency_frames != net.lookahead:
        raise SystemExit(f"{path}: unexpected header {model.num_bins} bins, {model.latency_frames} frames")
    streamed = []
    for k, frame in enumerate(frames):
        out = model.run(frame)
        if len(out) != (1 if k >= net.lookahead else 0):
            raise SystemExit(f"{path}: frame {k} gave {len(out)} output frames")
        streamed.extend(out)
    with torch.no_grad():
        reference = net(torch.from_numpy(frames).float().unsqueeze(0))[0].numpy()
    err = np.abs(np.array(streamed) - reference).max()
    if err > 1e-4:
        raise SystemExit(f"{path}: streamed masks differ from the network's by {err}")
    return err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--weights", required=True)
    ap.add_argument("--model", required=True)
    ap.add_argument("--npz", default=None, help="also write the (calibrated) weights here")
    ap.add_argument("--calibrate", type=float, default=0.0,
                    help="the sensitivity in %% that the plug-in's default is to act as")
    ap.add_argument("--data", default=os.path.join(HERE, "work"))
    args = ap.parse_args()
    net = VoiceNet.from_npz(args.weights)
    if args.calibrate:
        net = net.calibrated(args.calibrate)
    net.eval()
    os.makedirs(os.path.dirname(os.path.abspath(args.model)), exist_ok=True)
    size = net.write_model(args.model, rnawriter)
    test = np.load(os.path.join(args.data, "test.npz"))
    frames = test["x"][:300].astype(np.float64)
    err = check(net, args.model, frames)
    print(f"wrote {args.model}: {size} bytes; streamed masks match within {err:.2e}")
    if args.npz:
        net.save_npz(args.npz)


if __name__ == "__main__":
    main()
