#!/usr/bin/env bash
# The whole Voice-network pipeline in one command (CPU only, fixed seeds, 2 hours 10 minutes on an
# 8-core machine):
#   bash training/train.sh
# 1. installs the training packages (training/setup.sh), 2. checks the pipeline's own tests,
# 3. generates the data set into training/work/: the main items, VARIED_ITEMS of the varied share
# (very short and very long rooms, large halls with a weak direct sound, more voices, speeds and
# noises) and SUSTAINED_ITEMS of the sustained share (notes held for seconds); each stage below
# trains on a prefix of it (train.py --items),
# 4. trains the network at WIDTHS channels from scratch on the main and varied items in three
# stages: STAGE1_STEPS with a one-cycle schedule, then STAGE2_STEPS more from those weights with a
# fresh, lower schedule, both with dry sound removed weighing OVER_REMOVAL times reverb left in;
# then STAGE3_STEPS more with the same schedule, STAGE3_OVER_REMOVAL, which makes the network keep
# nearly dry sound intact (removing a little too much costs the most there),
# STAGE3_SMOOTHED_SHARE of the loss on the masks after the engine's smoothing (what the plug-in
# applies), and STAGE3_BAND_SNR on their frequency-weighted segmental SNR in Bark bands (quiet
# bands count nearly as much as loud ones, and removing more in some frames than in others costs),
# 5. trains on with the third stage's loss as held notes join the data: SUSTAIN_STEPS (peak 2e-4)
# with the first half of the sustained items, then HOLD_STEPS (peak 1e-4) with all of them,
# 6. lets the masks look LOOKAHEAD frames ahead (the network starts computing what it computed,
# that many frames later) and trains on for LOOKAHEAD_STEPS (peak 8e-4) with all items,
# 7. adds the cepstral distance of the smoothed masks' dry spectrum from the target's to the loss,
# then the correlation of its band envelopes with the target's, and trains on in rounds of
# ROUND_STEPS (peak 8e-4 each), one per entry of ROUNDS: the two terms' weights, "cepstral,envelope",
# 8. writes the model file resources/models/ReclarusDialogue.rna and the weights
# training/voice_weights.npz (CALIBRATION folds a sensitivity in percent into the network, so
# that the plug-in's default acts as that setting did), 9. evaluates on the held-out set
# (training/results.md).
# START=checkpoints/voice_wide96_scratch.npz skips step 4 and goes on from the committed result of
# the three stages (about 1 hour 40 minutes instead of two).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/training"
# RANKS processes share each batch of 12 crops (train.py --ranks), one thread each: the network's
# tensors are small, and threads within a process cost more in synchronisation than they gain.
# OMP_NUM_THREADS holds BLAS to one thread per process too (the evaluation runs one per core).
RANKS=${RANKS:-6}
export OMP_NUM_THREADS=1
MAIN_ITEMS=${MAIN_ITEMS:-500}
VARIED_ITEMS=${VARIED_ITEMS:-250}
SUSTAINED_ITEMS=${SUSTAINED_ITEMS:-300}
WIDTHS=${WIDTHS:-48,64,96,96}
STAGE1_STEPS=${STAGE1_STEPS:-2800}
STAGE2_STEPS=${STAGE2_STEPS:-1000}
OVER_REMOVAL=${OVER_REMOVAL:-2.0}
STAGE3_STEPS=${STAGE3_STEPS:-1200}
STAGE3_OVER_REMOVAL=${STAGE3_OVER_REMOVAL:-14.0}
STAGE3_SMOOTHED_SHARE=${STAGE3_SMOOTHED_SHARE:-0.9}
STAGE3_BAND_SNR=${STAGE3_BAND_SNR:-3.0}
SUSTAIN_STEPS=${SUSTAIN_STEPS:-1800}
HOLD_STEPS=${HOLD_STEPS:-1200}
LOOKAHEAD=${LOOKAHEAD:-2}
LOOKAHEAD_STEPS=${LOOKAHEAD_STEPS:-2400}
ROUNDS=${ROUNDS:-"1,0 1,0 1,0 2,0 2,1"}
ROUND_STEPS=${ROUND_STEPS:-2400}
CALIBRATION=${CALIBRATION:-17}
for weights in $ROUNDS; do     # checked before hours of training, not when the round comes
  if [[ ! $weights =~ ^[0-9.]+,[0-9.]+$ ]]; then
    echo "train.sh: each entry of ROUNDS is \"cepstral,envelope\" (two weights), not \"$weights\"" >&2
    exit 1
  fi
done
if (( RANKS < 1 || 12 % RANKS )); then
  echo "train.sh: RANKS must divide the batch of 12 crops, not be $RANKS" >&2
  exit 1
fi
START=${START:-}
py=/usr/bin/python3

bash setup.sh
$py -m unittest discover -s tests -q
$py make_data.py --out work --train-items "$MAIN_ITEMS" --varied-items "$VARIED_ITEMS" \
  --sustained-items "$SUSTAINED_ITEMS"
without_sustained=$((MAIN_ITEMS + VARIED_ITEMS))
half_sustained=$((without_sustained + SUSTAINED_ITEMS / 2))
parallel=(--ranks "$RANKS" --threads 1)
late_loss=(--over-removal "$STAGE3_OVER_REMOVAL" --smoothed-share "$STAGE3_SMOOTHED_SHARE"
           --band-snr "$STAGE3_BAND_SNR")
if [ -n "$START" ]; then
  mkdir -p work/stage3
  cp "$START" work/stage3/voice_weights.npz
else
  mkdir -p work/stage1 work/stage2 work/stage3
  $py train.py --data work --items "$without_sustained" --out work/stage1 --steps "$STAGE1_STEPS" \
    "${parallel[@]}" --widths "$WIDTHS" --over-removal "$OVER_REMOVAL" \
    | tee work/stage1/train_output.txt
  $py train.py --data work --items "$without_sustained" --out work/stage2 \
    --init work/stage1/voice_weights.npz --steps "$STAGE2_STEPS" --lr 5e-4 --pct-start 0.1 \
    --seed 1218 "${parallel[@]}" --over-removal "$OVER_REMOVAL" | tee work/stage2/train_output.txt
  $py train.py --data work --items "$without_sustained" --out work/stage3 \
    --init work/stage2/voice_weights.npz --steps "$STAGE3_STEPS" --lr 5e-4 --pct-start 0.1 \
    --seed 1219 "${parallel[@]}" "${late_loss[@]}" | tee work/stage3/train_output.txt
fi
mkdir -p work/sustain work/hold work/lookahead
$py train.py --data work --items "$half_sustained" --out work/sustain \
  --init work/stage3/voice_weights.npz --steps "$SUSTAIN_STEPS" --lr 2e-4 --pct-start 0.1 \
  --seed 1221 "${parallel[@]}" "${late_loss[@]}" | tee work/sustain/train_output.txt
$py train.py --data work --out work/hold --init work/sustain/voice_weights.npz --steps "$HOLD_STEPS" \
  --lr 1e-4 --pct-start 0.1 --seed 1221 "${parallel[@]}" "${late_loss[@]}" | tee work/hold/train_output.txt
$py train.py --data work --out work/lookahead --init work/hold/voice_weights.npz \
  --lookahead "$LOOKAHEAD" --steps "$LOOKAHEAD_STEPS" --lr 8e-4 --pct-start 0.1 --seed 1221 \
  "${parallel[@]}" "${late_loss[@]}" | tee work/lookahead/train_output.txt
last=work/lookahead
round=0
for weights in $ROUNDS; do
  round=$((round + 1))
  mkdir -p "work/round$round"
  $py train.py --data work --out "work/round$round" --init "$last/voice_weights.npz" \
    --steps "$ROUND_STEPS" --lr 8e-4 --pct-start 0.1 --seed 1221 "${parallel[@]}" "${late_loss[@]}" \
    --cepstral "${weights%,*}" --envelope "${weights#*,}" | tee "work/round$round/train_output.txt"
  last=work/round$round
done
$py export.py --weights "$last/voice_weights.npz" --model "$root/resources/models/ReclarusDialogue.rna" \
  --npz voice_weights.npz --calibrate "$CALIBRATION"
$py evaluate.py --data work --model "$root/resources/models/ReclarusDialogue.rna" --out results.md \
  --sensitivities=-50,-10,0,10,50
