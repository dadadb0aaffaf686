#!/bin/bash
# The piece a pack copies members in: raw_pack on the big and mixed workloads with each piece size
# (64 KiB to 16 MiB), and, for reference only, each member whole and copy_file_range, in balanced,
# interleaved rounds; prints per workload the fastest and median seconds of each. The piece the packer
# and raw_pack use is the fastest of at most 16 MiB (docs/benchmark.md gives this machine's figures).
#   bash bench/piece_sweep.sh [big] [mixed]
# BENCH_ROUNDS (default 5) sets the rounds; BENCH_SCRATCH (default build/bench) the folder.
set -eu
cd "$(dirname "$0")/.."
rounds=${BENCH_ROUNDS:-5}
scratch=${BENCH_SCRATCH:-build/bench}
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(big mixed)
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target one_extract raw_pack make_workload >/dev/null
bin=$(pwd)/build/default
pieces=(65536 262144 1048576 4194304 16777216 whole cfr)
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
for workload in "${workloads[@]}"; do
  folder=$scratch/sweep-$workload
  rm -rf "$folder" && mkdir -p "$folder"
  "$bin/bench/make_workload" "$workload" "$folder/members" "$folder/$workload.one"
  rm -rf "$folder/members"
  "$bin/one_extract" "$folder/$workload.one" </dev/null >/dev/null
  : >"$folder/times.txt"
  for round in $(seq 0 $((rounds - 1))); do
    for position in $(seq 0 $((${#pieces[@]} - 1))); do
      piece=${pieces[$(((position + round) % ${#pieces[@]}))]}  # each setting after each other in turn
      rm -f "$folder/raw.one" && sync
      start=$(date +%s.%N)
      RAW_PACK_PIECE=$piece "$bin/bench/raw_pack" "$folder/$workload" "$folder/raw.one"
      end=$(date +%s.%N)
      cmp -s "$folder/raw.one" "$folder/$workload.one" || { echo "sweep: $piece packed other bytes"; exit 1; }
      echo "$piece $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" >>"$folder/times.txt"
    done
  done
  printf '\n%-10s %10s %10s %8s\n' "$workload" "fastest s" "median s" "spread"
  for piece in "${pieces[@]}"; do
    awk -v piece="$piece" '$1 == piece { print $2 }' "$folder/times.txt" | sort -g |
      awk -v piece="$piece" '{ value[NR] = $1 } END {
        median = (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
        printf "%-10s %10.4f %10.4f %8.2f\n", piece, value[1], median, value[NR] / value[1] }'
  done
  rm -rf "$folder"
done
