#!/usr/bin/env bash
# The whole Voice-network pipeline in one command (CPU only, fixed seeds, about 60 to 90 minutes
# with 2 threads, depending on the machine's load):
#   bash training/train.sh
# 1. installs the training packages (training/setup.sh), 2. checks the pipeline's own tests,
# 3. generates the data set into training/work/, 4. trains in three stages: STAGE1_STEPS from
# scratch, then STAGE2_STEPS more from those weights with a fresh, lower one-cycle schedule, both
# with dry sound removed weighing OVER_REMOVAL times reverb left in; then STAGE3_STEPS more with
# the same schedule, STAGE3_OVER_REMOVAL, which makes the network keep nearly dry sound intact
# (removing a little too much costs the most there), STAGE3_SMOOTHED_SHARE of the loss on the
# masks after the engine's smoothing (what the plug-in applies), and STAGE3_BAND_SNR on their
# frequency-weighted segmental SNR in Bark bands (quiet bands count nearly as much as loud ones,
# and removing more in some frames than in others costs), 5. writes the model file
# resources/models/ReclarusDialogue.rna and the weights training/voice_weights.npz,
# 6. evaluates on the held-out set (training/results.md). VARIED_ITEMS adds training items from the
# varied share (make_data.py), WIDTHS sets the four levels' channels.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/training"
# Two threads: the network's tensors are small, and more threads cost more in synchronisation
# than they gain on a shared machine.
export OMP_NUM_THREADS=2
STAGE1_STEPS=${STAGE1_STEPS:-2800}
STAGE2_STEPS=${STAGE2_STEPS:-1000}
OVER_REMOVAL=${OVER_REMOVAL:-2.0}
STAGE3_STEPS=${STAGE3_STEPS:-1200}
STAGE3_OVER_REMOVAL=${STAGE3_OVER_REMOVAL:-14.0}
STAGE3_SMOOTHED_SHARE=${STAGE3_SMOOTHED_SHARE:-0.9}
STAGE3_BAND_SNR=${STAGE3_BAND_SNR:-3.0}
VARIED_ITEMS=${VARIED_ITEMS:-0}
WIDTHS=${WIDTHS:-24,32,48,48}
py=/usr/bin/python3

bash setup.sh
$py -m unittest discover -s tests -q
$py make_data.py --out work --varied-items "$VARIED_ITEMS"
mkdir -p work/stage1 work/stage2
$py train.py --data work --out work/stage1 --steps "$STAGE1_STEPS" --threads 2 --widths "$WIDTHS" \
  --over-removal "$OVER_REMOVAL" | tee work/stage1/train_output.txt
$py train.py --data work --out work/stage2 --init work/stage1/voice_weights.npz --steps "$STAGE2_STEPS" \
  --lr 5e-4 --pct-start 0.1 --seed 1218 --threads 2 --over-removal "$OVER_REMOVAL" | tee work/stage2/train_output.txt
$py train.py --data work --out work --init work/stage2/voice_weights.npz --steps "$STAGE3_STEPS" \
  --lr 5e-4 --pct-start 0.1 --seed 1219 --threads 2 --over-removal "$STAGE3_OVER_REMOVAL" \
  --smoothed-share "$STAGE3_SMOOTHED_SHARE" --band-snr "$STAGE3_BAND_SNR" | tee work/train_output.txt
$py export.py --weights work/voice_weights.npz --model "$root/resources/models/ReclarusDialogue.rna" \
  --npz voice_weights.npz
$py evaluate.py --data work --model "$root/resources/models/ReclarusDialogue.rna" --out results.md --sensitivities 0,50
