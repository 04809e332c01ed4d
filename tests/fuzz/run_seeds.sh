#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run_seeds.sh <fuzz target> <seed folder> <dictionary or ""> <scratch folder>
# Runs the target once on every committed seed; a crash, a sanitizer report or an abort fails.
# With NORVELO_FUZZ_SECONDS=<n> it then fuzzes for n seconds from the seeds into the scratch
# folder, which never touches the committed corpus.
set -euo pipefail
fuzzer=$1
seeds=$2
dict=$3
work=$4

rm -rf "$work"
mkdir -p "$work/corpus"
options=(-artifact_prefix="$work/")
if [ -n "$dict" ]; then
    options+=(-dict="$dict")
fi

shopt -s nullglob
files=("$seeds"/*)
if [ ${#files[@]} -eq 0 ]; then
    echo "run_seeds: no seeds in $seeds" >&2
    exit 1
fi
"$fuzzer" "${options[@]}" "${files[@]}"

seconds=${NORVELO_FUZZ_SECONDS:-0}
if [ "$seconds" -gt 0 ]; then
    "$fuzzer" "${options[@]}" -max_total_time="$seconds" "$work/corpus" "$seeds"
fi
