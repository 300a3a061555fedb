#!/usr/bin/env bash
# The whole Voice-network pipeline in one command (CPU only, fixed seeds, about an hour on 3 cores):
#   bash training/train.sh
# 1. installs the training packages (training/setup.sh), 2. checks the pipeline's own tests,
# 3. generates the data set into training/work/, 4. trains, 5. writes the model file
# resources/models/ReclarusDialogue.rna and the weights training/voice_weights.npz,
# 6. evaluates on the held-out set (training/results.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/training"
export OMP_NUM_THREADS=3
py=/usr/bin/python3

bash setup.sh
$py -m unittest discover -s tests -q
$py make_data.py --out work
$py train.py --data work --out work | tee work/train_output.txt
$py export.py --weights work/voice_weights.npz --model "$root/resources/models/ReclarusDialogue.rna" \
  --npz voice_weights.npz
$py evaluate.py --data work --model "$root/resources/models/ReclarusDialogue.rna" --out results.md --sensitivities 0,50
