#!/usr/bin/env bash
# The whole Voice-network pipeline in one command (CPU only, fixed seeds, about an hour on 2 cores):
#   bash training/train.sh
# 1. installs the training packages (training/setup.sh), 2. checks the pipeline's own tests,
# 3. generates the data set into training/work/, 4. trains in two stages (700 steps from scratch,
# then STAGE2_STEPS more from those weights with a fresh, lower one-cycle schedule), 5. writes the model file
# resources/models/ReclarusDialogue.rna and the weights training/voice_weights.npz,
# 6. evaluates on the held-out set (training/results.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/training"
# Two threads: the network's tensors are small, and more threads cost more in synchronisation
# than they gain on a shared machine.
export OMP_NUM_THREADS=2
STAGE2_STEPS=${STAGE2_STEPS:-400}
py=/usr/bin/python3

bash setup.sh
$py -m unittest discover -s tests -q
$py make_data.py --out work
mkdir -p work/stage1
$py train.py --data work --out work/stage1 --steps 700 --threads 2 | tee work/stage1/train_output.txt
$py train.py --data work --out work --init work/stage1/voice_weights.npz --steps "$STAGE2_STEPS" \
  --lr 5e-4 --pct-start 0.1 --seed 1218 --threads 2 | tee work/train_output.txt
$py export.py --weights work/voice_weights.npz --model "$root/resources/models/ReclarusDialogue.rna" \
  --npz voice_weights.npz
$py evaluate.py --data work --model "$root/resources/models/ReclarusDialogue.rna" --out results.md --sensitivities 0,50
