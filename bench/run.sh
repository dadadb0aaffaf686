#!/bin/bash
# Times the extractor against the raw I/O limit (raw_extract.c), GNU tar and bsdtar on deterministic
# workloads, in interleaved rounds, and prints per workload a table and one line of ratios.
#   bash bench/run.sh [tiny] [small] [mixed] [big]        (all four when none is named)
# BENCH_ROUNDS (default 7) sets the timed runs per tool; BENCH_SCRATCH (default build/bench) the folder.
# Needs hyperfine, bsdtar (libarchive-tools), GNU tar and GNU time.
set -eu
cd "$(dirname "$0")/.."
rounds=${BENCH_ROUNDS:-7}
scratch=${BENCH_SCRATCH:-build/bench}
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(tiny small mixed big)
for tool in hyperfine bsdtar tar /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine libarchive-tools time)"; exit 1; }
done

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target one_extract raw_extract make_workload >/dev/null
bin=$(pwd)/build/default
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
tools=(program raw bsdtar tar)
orders=(0132 1203 2310 3021)

command_of() {  # tool workload folder
  case $1 in
    program) echo "$bin/one_extract $3/$2.one" ;;
    raw) echo "$bin/bench/raw_extract $3/$2.one $3/raw_out" ;;
    bsdtar) echo "bsdtar -xf $3/$2.tar -C $3/bsdtar_out" ;;
    tar) echo "tar -xf $3/$2.tar -C $3/tar_out" ;;
  esac
}
output_of() {  # tool workload folder
  case $1 in
    program) echo "$3/$2" ;;
    *) echo "$3/$1_out" ;;
  esac
}
# Outside the timed part: an empty output place, and earlier writes on the disk, not in flight.
prepare_of() {
  local output
  output=$(output_of "$@")
  case $1 in
    bsdtar | tar) echo "rm -rf $output && mkdir -p $output && sync" ;;
    *) echo "rm -rf $output && sync" ;;
  esac
}

# Every file below a folder with its checksum, by relative path, in a fixed order.
checksums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

median() { sort -g | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'; }

for workload in "${workloads[@]}"; do
  folder=$scratch/$workload
  rm -rf "$folder"
  mkdir -p "$folder"
  echo "== $workload: generating"
  "$bin/bench/make_workload" "$workload" "$folder/members" "$folder/$workload.one"
  tar -cf "$folder/$workload.tar" -C "$folder/members" .
  rm -rf "$folder/members"
  sync

  for tool in "${tools[@]}"; do  # warm-up, and a check that every tool extracts everything
    sh -c "$(prepare_of "$tool" "$workload" "$folder")"
    $(command_of "$tool" "$workload" "$folder") </dev/null >/dev/null
  done
  program_sums=$(checksums "$(output_of program "$workload" "$folder")")
  for tool in raw bsdtar tar; do
    tool_sums=$(checksums "$(output_of "$tool" "$workload" "$folder")")
    if [ "$tool" != raw ]; then  # the tar tools write no order list
      tool_sums=$(grep -v ' \./00_OrderList\.txt$' <<<"$tool_sums")
      wanted=$(grep -v ' \./00_OrderList\.txt$' <<<"$program_sums")
    else
      wanted=$program_sums
    fi
    [ "$tool_sums" = "$wanted" ] || {
      echo "bench: $tool's output differs from the extractor's:"
      diff <(echo "$wanted") <(echo "$tool_sums") | head -n 5
      exit 1
    }
  done

  : >"$folder/times.txt"
  workload_rounds=$rounds
  [ "$workload" = tiny ] && workload_rounds=$((rounds * 5))  # sub-millisecond runs need more samples
  for round in $(seq 0 $((workload_rounds - 1))); do
    # A balanced order: across four rounds every tool runs once right after each other one. What ran
    # before matters: a run that follows one which freed a large image faults its own image in faster.
    for position in 0 1 2 3; do
      tool=${tools[${orders[$((round % 4))]:$position:1}]}
      hyperfine -N --runs 1 --style none --prepare "sh -c '$(prepare_of "$tool" "$workload" "$folder")'" \
        --export-csv "$folder/run.csv" "$(command_of "$tool" "$workload" "$folder")" >/dev/null 2>&1
      echo "$tool $(awk -F, 'NR == 2 { print $2 }' "$folder/run.csv")" >>"$folder/times.txt"
    done
  done

  printf '\n%-8s %10s %10s %12s %12s %10s\n' "$workload" "median s" "fastest s" "median/raw" "fastest/raw" "peak MiB"
  declare -A medians fastest
  for tool in raw "${tools[@]}"; do
    [ -n "${medians[$tool]:-}" ] && continue
    medians[$tool]=$(awk -v tool="$tool" '$1 == tool { print $2 }' "$folder/times.txt" | median)
    fastest[$tool]=$(awk -v tool="$tool" '$1 == tool { print $2 }' "$folder/times.txt" | sort -g | head -n 1)
  done
  for tool in "${tools[@]}"; do
    sh -c "$(prepare_of "$tool" "$workload" "$folder")"
    peak=$( { /usr/bin/time -f '%M' $(command_of "$tool" "$workload" "$folder") </dev/null >/dev/null; } 2>&1 | tail -n 1)
    awk -v tool="$tool" -v median="${medians[$tool]}" -v fast="${fastest[$tool]}" -v rawMedian="${medians[raw]}" \
      -v rawFast="${fastest[raw]}" -v peak="$peak" \
      'BEGIN { printf "%-8s %10.4f %10.4f %12.3f %12.3f %10.1f\n", tool, median, fast, median / rawMedian, fast / rawFast, peak / 1024 }'
  done
  awk -v w="$workload" -v p="${medians[program]}" -v r="${medians[raw]}" -v b="${medians[bsdtar]}" -v t="${medians[tar]}" \
    -v pf="${fastest[program]}" -v rf="${fastest[raw]}" -v bf="${fastest[bsdtar]}" -v tf="${fastest[tar]}" \
    -v size="$(stat -c %s "$folder/$workload.one")" \
    'BEGIN { printf "%s: program/raw %.3f (fastest %.3f), program/bsdtar %.3f (fastest %.3f), program/tar %.3f (fastest %.3f); archive %.1f MiB\n",
             w, p / r, pf / rf, p / b, pf / bf, p / t, pf / tf, size / 1048576 }'
  unset medians fastest
  mv "$folder/times.txt" "$scratch/$workload-times.txt"  # every timed run, for a closer look
  rm -rf "$folder"
done
