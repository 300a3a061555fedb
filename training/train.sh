#!/usr/bin/env bash
# The whole Voice-network pipeline in one command (CPU only, fixed seeds, about an hour and a half
# on an idle 8-core machine):
#   bash training/train.sh
# 1. installs the training packages (training/setup.sh), 2. checks the pipeline's own tests,
# 3. generates the data set into training/work/, 4. trains the first generation in three stages:
# STAGE1_STEPS from scratch, then STAGE2_STEPS more from those weights with a fresh, lower
# one-cycle schedule, both with dry sound removed weighing OVER_REMOVAL times reverb left in; then
# STAGE3_STEPS more with the same schedule, STAGE3_OVER_REMOVAL, which makes the network keep
# nearly dry sound intact (removing a little too much costs the most there),
# STAGE3_SMOOTHED_SHARE of the loss on the masks after the engine's smoothing (what the plug-in
# applies), and STAGE3_BAND_SNR on their frequency-weighted segmental SNR in Bark bands (quiet
# bands count nearly as much as loud ones, and removing more in some frames than in others costs),
# 5. generates the data set again with VARIED_ITEMS items from the varied share (very short and
# very long rooms, large halls with a weak direct sound, more voices, speeds and noises) into
# training/work/v2, 6. grows the network to WIDTHS channels (computing what it computed) and
# trains it on in two stages with the third stage's loss (GROW_STEPS, then TUNE_STEPS with a lower
# peak rate), 7. writes the model file resources/models/ReclarusDialogue.rna and the weights
# training/voice_weights.npz (CALIBRATION, 0 by default, folds a sensitivity in percent into the
# network, so that the plug-in's default acts as that setting did), 8. evaluates on the held-out
# set (training/results.md).
# GENERATIONS=1 stops after step 4 and ships the first generation (24 to 48 channels);
# FIRST_GENERATION=checkpoints/voice_gen1.npz skips step 4 and grows the committed first
# generation instead (the second generation alone: about 40 minutes).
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
GENERATIONS=${GENERATIONS:-2}
VARIED_ITEMS=${VARIED_ITEMS:-250}
WIDTHS=${WIDTHS:-32,48,64,64}
GROW_STEPS=${GROW_STEPS:-307}
TUNE_STEPS=${TUNE_STEPS:-1800}
CALIBRATION=${CALIBRATION:-0}
FIRST_GENERATION=${FIRST_GENERATION:-}
py=/usr/bin/python3

bash setup.sh
$py -m unittest discover -s tests -q
$py make_data.py --out work
if [ -n "$FIRST_GENERATION" ]; then
  cp "$FIRST_GENERATION" work/voice_weights.npz
else
  mkdir -p work/stage1 work/stage2
  $py train.py --data work --out work/stage1 --steps "$STAGE1_STEPS" --threads 2 --widths 24,32,48,48 \
    --over-removal "$OVER_REMOVAL" | tee work/stage1/train_output.txt
  $py train.py --data work --out work/stage2 --init work/stage1/voice_weights.npz --steps "$STAGE2_STEPS" \
    --lr 5e-4 --pct-start 0.1 --seed 1218 --threads 2 --over-removal "$OVER_REMOVAL" | tee work/stage2/train_output.txt
  $py train.py --data work --out work --init work/stage2/voice_weights.npz --steps "$STAGE3_STEPS" \
    --lr 5e-4 --pct-start 0.1 --seed 1219 --threads 2 --over-removal "$STAGE3_OVER_REMOVAL" \
    --smoothed-share "$STAGE3_SMOOTHED_SHARE" --band-snr "$STAGE3_BAND_SNR" | tee work/train_output.txt
fi
weights=work/voice_weights.npz
calibration=0
if [ "$GENERATIONS" -ge 2 ]; then
  # The second generation: the first grown wider (it starts from the first's scores), on more
  # varied data. The growing stage's schedule spans 400 steps and stops after GROW_STEPS (where
  # the run that chose this recipe stopped); the tuning stage anneals with a lower peak rate.
  $py make_data.py --out work/v2 --varied-items "$VARIED_ITEMS"
  mkdir -p work/grow work/tune
  $py train.py --data work/v2 --out work/grow --init work/voice_weights.npz --widen --widths "$WIDTHS" \
    --steps 400 --last-step "$GROW_STEPS" --lr 3e-4 --pct-start 0.1 --seed 1220 --threads 2 \
    --over-removal "$STAGE3_OVER_REMOVAL" --smoothed-share "$STAGE3_SMOOTHED_SHARE" \
    --band-snr "$STAGE3_BAND_SNR" | tee work/grow/train_output.txt
  $py train.py --data work/v2 --out work/tune --init work/grow/voice_weights.npz --steps "$TUNE_STEPS" \
    --lr 1e-4 --pct-start 0.1 --seed 1221 --threads 2 --over-removal "$STAGE3_OVER_REMOVAL" \
    --smoothed-share "$STAGE3_SMOOTHED_SHARE" --band-snr "$STAGE3_BAND_SNR" | tee work/tune/train_output.txt
  weights=work/tune/voice_weights.npz
  calibration=$CALIBRATION
fi
$py export.py --weights "$weights" --model "$root/resources/models/ReclarusDialogue.rna" \
  --npz voice_weights.npz --calibrate "$calibration"
$py evaluate.py --data work --model "$root/resources/models/ReclarusDialogue.rna" --out results.md --sensitivities=-50,-10,0,10,50
