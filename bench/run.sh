#!/bin/bash
# Times the extractor against the raw I/O limit (raw_extract.c), GNU tar and bsdtar on deterministic
# workloads, and unpacking again over its own folder against the least a rerun must do (raw_extract
# over), then the packer on the unpacked folder against its raw limit (raw_pack.c, which waits for
# the disk as the packer does) and its peers bsdtar -cf and tar -cf (each then sync of its archive, so
# that all wait for the disk), and with half the files missing against
# raw_pack copying those from the earlier archive, then the packer against itself with its
# fsync calls made no-ops (packer_env/packer_nosync: what waiting for the disk costs), in interleaved
# rounds, and prints per workload and direction a table (with each program's spread, its slowest round
# over its fastest) and one line of ratios, a ratio of rounds that spread more than twofold marked as
# noise, and the file system it ran on (on tmpfs fsync costs nothing). On the game workload, the
# compressed form too: the stream's size against the shortest LZ11 stream (lz11_optimal.c) and gzip -6,
# the extractor on the .onz against a plain decoder followed by the raw limit (raw_extract.c on the .onz),
# and the packer writing the .onz against gzip -6 on the same archive.
#   bash bench/run.sh [tiny] [small] [mixed] [big] [game]        (all five when none is named)
# BENCH_ROUNDS (default 7) sets the timed runs per tool; BENCH_SCRATCH (default build/bench) the folder.
# BENCH_BASELINE, a folder holding another build's one_extract and one_pack (an earlier commit's, say),
# adds a comparison with it: both timed in the same interleaved rounds, and the system calls of each
# counted with strace.
# Needs hyperfine, bsdtar (libarchive-tools), GNU tar and GNU time (and strace for a baseline).
set -eu
cd "$(dirname "$0")/.."
rounds=${BENCH_ROUNDS:-7}
baseline=${BENCH_BASELINE:-}
if [ -n "$baseline" ]; then
  baseline=$(cd "$baseline" && pwd)
  command -v strace >/dev/null || { echo "bench: strace is missing (apt-get install strace)"; exit 1; }
fi
scratch=${BENCH_SCRATCH:-build/bench}
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(tiny small mixed big game)
for tool in hyperfine bsdtar tar gzip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine libarchive-tools time)"; exit 1; }
done

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target one_extract one_pack raw_extract raw_pack no_fsync make_workload \
  lz11_optimal >/dev/null
bin=$(pwd)/build/default
here=$(pwd)/bench
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
echo "== file system of $scratch: $(stat -f -c %T "$scratch") (the packer and raw_pack wait for the disk; bsdtar does not)"

command_of() {  # tool workload folder
  case $1 in
    program | program_over) echo "$bin/one_extract $3/$2.one" ;;
    program_onz) echo "$bin/one_extract $3/$2.onz" ;;
    raw_onz) echo "$bin/bench/raw_extract $3/$2.onz $3/raw_onz_out" ;;
    packer_onz) echo "$bin/one_pack --onz $3/unpacked" ;;
    gzip) echo "gzip -6 -k -f $3/$2.one" ;;
    raw_over) echo "$bin/bench/raw_extract $3/$2.one $3/raw_over over" ;;
    packer_partial) echo "$bin/one_pack $3/partial" ;;
    raw_pack_partial) echo "$bin/bench/raw_pack $3/partial $3/raw_partial.one $3/$2.one" ;;
    baseline) echo "$baseline/one_extract $3/$2.one" ;;
    baseline_pack) echo "$baseline/one_pack $3/unpacked" ;;
    raw) echo "$bin/bench/raw_extract $3/$2.one $3/raw_out" ;;
    bsdtar) echo "bsdtar -xf $3/$2.tar -C $3/bsdtar_out" ;;
    tar) echo "tar -xf $3/$2.tar -C $3/tar_out" ;;
    packer) echo "$bin/one_pack $3/unpacked" ;;
    packer_env) echo "env $bin/one_pack $3/unpacked" ;;  # started as packer_nosync is, for a fair ratio
    packer_nosync) echo "env LD_PRELOAD=$bin/bench/libno_fsync.so $bin/one_pack $3/unpacked" ;;
    raw_pack) echo "$bin/bench/raw_pack $3/unpacked $3/raw_pack.one" ;;
    bsdtar_pack) echo "sh $here/peer_pack.sh bsdtar $3/bsdtar_pack.tar $3/unpacked" ;;
    tar_pack) echo "sh $here/peer_pack.sh tar $3/tar_pack.tar $3/unpacked" ;;
  esac
}
output_of() {  # tool workload folder
  case $1 in
    program | program_onz | baseline) echo "$3/$2" ;;
    packer_onz) echo "$3/unpacked.onz $3/unpacked.onz.bak" ;;
    gzip) echo "$3/$2.one.gz" ;;
    packer | packer_env | packer_nosync | baseline_pack) echo "$3/unpacked.one $3/unpacked.one.bak" ;;
    raw_pack) echo "$3/raw_pack.one" ;;
    raw_pack_partial) echo "$3/raw_partial.one" ;;
    bsdtar_pack) echo "$3/bsdtar_pack.tar" ;;
    tar_pack) echo "$3/tar_pack.tar" ;;
    *) echo "$3/$1_out" ;;
  esac
}
# Outside the timed part: an empty output place, and earlier writes on the disk, not in flight.
prepare_of() {
  local output
  output=$(output_of "$@")
  case $1 in
    program_over | raw_over) echo "sync" ;;  # over the folder the last run left
    packer_partial) echo "cp $3/$2.one $3/partial.one && rm -f $3/partial.one.bak && sync" ;;
    bsdtar | tar) echo "rm -rf $output && mkdir -p $output && sync" ;;
    *) echo "rm -rf $output && sync" ;;  # the packer's old archive and .bak go too
  esac
}

# Every file below a folder with its checksum, by relative path, in a fixed order; the extractor's
# record and the raw limit's stand-in for it (bookkeeping of each one's own) aside.
checksums() {
  (cd "$1" && find . -type f ! -name .one_extract-record ! -name .raw-record -print0 | sort -z | xargs -0 -r sha256sum)
}

median() { sort -g | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'; }

# Times the named tools (the first is ours, the second the raw limit) in balanced, interleaved rounds and
# prints their table and one line of ratios; keeps every timed run in SCRATCH/LABEL-times.txt.
time_tools() {  # label folder archive-bytes tool...
  local label=$1 folder=$2 size=$3
  shift 3
  local tools=("$@") orders
  case ${#tools[@]} in
    2) orders=(01 10) ;;
    3) orders=(012 120 201 021 102 210) ;;
    *) orders=(0132 1203 2310 3021) ;;
  esac
  local workload=${label%-baseline}
  workload=${workload%-rerun}
  workload=${workload%-partial}
  workload=${workload%-pack}
  workload=${workload%-fsync}
  workload=${workload%-onz}
  : >"$folder/times.txt"
  local workload_rounds=$rounds
  [ "$workload" = tiny ] && workload_rounds=$((rounds * 5))  # sub-millisecond runs need more samples
  for round in $(seq 0 $((workload_rounds - 1))); do
    # A balanced order: every tool runs right after each other one equally often. What ran before
    # matters: a run that follows one which freed a large image faults its own image in faster.
    for position in $(seq 0 $((${#tools[@]} - 1))); do
      local order=${orders[$((round % ${#orders[@]}))]}
      local tool=${tools[${order:$position:1}]}
      hyperfine -N --runs 1 --style none --prepare "sh -c '$(prepare_of "$tool" "$workload" "$folder")'" \
        --export-csv "$folder/run.csv" "$(command_of "$tool" "$workload" "$folder")" >/dev/null 2>&1
      echo "$tool $(awk -F, 'NR == 2 { print $2 }' "$folder/run.csv")" >>"$folder/times.txt"
    done
  done

  printf '\n%-16s %10s %10s %8s %12s %12s %10s\n' "$label" "median s" "fastest s" "spread" "median/raw" "fastest/raw" \
    "peak MiB"
  declare -A medians fastest spreads
  for tool in "${tools[@]}"; do
    medians[$tool]=$(awk -v tool="$tool" '$1 == tool { print $2 }' "$folder/times.txt" | median)
    fastest[$tool]=$(awk -v tool="$tool" '$1 == tool { print $2 }' "$folder/times.txt" | sort -g | head -n 1)
    # How steady the rounds were: the slowest over the fastest.
    spreads[$tool]=$(awk -v tool="$tool" -v fast="${fastest[$tool]}" '$1 == tool && $2 > slow { slow = $2 }
      END { printf "%.2f", slow / fast }' "$folder/times.txt")
  done
  local raw=${tools[1]} ratios=""
  for tool in "${tools[@]}"; do
    sh -c "$(prepare_of "$tool" "$workload" "$folder")"
    peak=$( { /usr/bin/time -f '%M' $(command_of "$tool" "$workload" "$folder") </dev/null >/dev/null; } 2>&1 | tail -n 1)
    awk -v tool="$tool" -v median="${medians[$tool]}" -v fast="${fastest[$tool]}" -v rawMedian="${medians[$raw]}" \
      -v rawFast="${fastest[$raw]}" -v peak="$peak" -v spread="${spreads[$tool]}" \
      'BEGIN { printf "%-16s %10.4f %10.4f %8.2f %12.3f %12.3f %10.1f\n", tool, median, fast, spread, median / rawMedian,
               fast / rawFast, peak / 1024 }'
    [ "$tool" = "${tools[0]}" ] && continue
    # A ratio of rounds that spread more than twofold says more of the machine than of the programs.
    ratios+=$(awk -v a="${tools[0]}" -v b="$tool" -v m="${medians[${tools[0]}]}" -v n="${medians[$tool]}" \
      -v f="${fastest[${tools[0]}]}" -v g="${fastest[$tool]}" -v s="${spreads[${tools[0]}]}" -v t="${spreads[$tool]}" \
      'BEGIN { printf "%s/%s %.3f (fastest %.3f%s), ", a, b, m / n, f / g, (s > 2 || t > 2) ? ", noise" : "" }')
  done
  awk -v label="$label" -v ratios="$ratios" -v size="$size" 'BEGIN { printf "%s: %sarchive %.1f MiB\n", label, ratios, size / 1048576 }'
  mv "$folder/times.txt" "$scratch/$label-times.txt"  # every timed run, for a closer look
}

# One untimed run of each tool, after its preparation: a warm-up, and output to check.
run_each_once() {  # workload folder tool...
  local workload=$1 folder=$2 tool
  shift 2
  for tool in "$@"; do
    sh -c "$(prepare_of "$tool" "$workload" "$folder")"
    $(command_of "$tool" "$workload" "$folder") </dev/null >/dev/null
  done
}
# Stops the benchmark unless each archive named is the workload's own, byte for byte.
expect_workload_archive() {  # workload folder archive...
  local workload=$1 folder=$2 packed
  shift 2
  for packed in "$@"; do
    cmp -s "$folder/$packed" "$folder/$workload.one" || { echo "bench: $packed differs from $workload.one"; exit 1; }
  done
}

# The system calls of one run of each tool, as strace -f -c counts them.
count_calls() {  # workload folder tool...
  local workload=$1 folder=$2 line=""
  shift 2
  for tool in "$@"; do
    sh -c "$(prepare_of "$tool" "$workload" "$folder")"
    strace -f -c -o "$folder/calls.txt" $(command_of "$tool" "$workload" "$folder") </dev/null >/dev/null
    line+="$tool $(awk '$NF == "total" { print $4 }' "$folder/calls.txt"), "
  done
  echo "$workload system calls: ${line%, }"
}

# The compressed form: the packer's stream of the workload's archive, its size against the shortest and
# gzip -6's, then the extractor on it and the packer making it, each against its yardstick.
time_compressed_form() {  # workload folder
  local workload=$1 folder=$2 size shortest ours gzipped
  echo "== $workload: the compressed form"
  size=$(stat -c %s "$folder/$workload.one")
  rm -f "$folder/unpacked.onz" "$folder/unpacked.onz.bak"
  "$bin/one_pack" --onz "$folder/unpacked" </dev/null >/dev/null
  cp "$folder/unpacked.onz" "$folder/$workload.onz"
  ours=$(stat -c %s "$folder/$workload.onz")
  shortest=$("$bin/bench/lz11_optimal" "$folder/$workload.one")
  gzipped=$(gzip -6 -c "$folder/$workload.one" | wc -c)
  awk -v ours="$ours" -v shortest="$shortest" -v gzipped="$gzipped" -v size="$size" -v label="$workload-onz" \
    'BEGIN { printf "%s size: stream %d bytes, %.4f of the shortest (%d)%s, %.3f of the archive; gzip -6 %.3f\n",
             label, ours, ours / shortest, shortest, (ours / shortest > 1.005 ? " OVER 1.005" : ""), ours / size,
             gzipped / size }'
  run_each_once "$workload" "$folder" program_onz raw_onz
  [ "$(checksums "$folder/$workload")" = "$(checksums "$folder/raw_onz_out")" ] ||
    { echo "bench: the extractor's output of $workload.onz differs from raw_extract's"; exit 1; }
  time_tools "$workload-onz" "$folder" "$ours" program_onz raw_onz
  time_tools "$workload-onz-pack" "$folder" "$size" packer_onz gzip
}

for workload in "${workloads[@]}"; do
  folder=$scratch/$workload
  rm -rf "$folder"
  mkdir -p "$folder"
  echo "== $workload: generating"
  "$bin/bench/make_workload" "$workload" "$folder/members" "$folder/$workload.one"
  tar -cf "$folder/$workload.tar" -C "$folder/members" .
  rm -rf "$folder/members"
  sync

  run_each_once "$workload" "$folder" program raw bsdtar tar  # then a check that every tool extracts everything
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

  time_tools "$workload" "$folder" "$(stat -c %s "$folder/$workload.one")" program raw bsdtar tar
  # Unpacking again over its own output, which holds every member as it is.
  "$bin/one_extract" "$folder/$workload.one" </dev/null >/dev/null
  "$bin/bench/raw_extract" "$folder/$workload.one" "$folder/raw_over"
  time_tools "$workload-rerun" "$folder" "$(stat -c %s "$folder/$workload.one")" program_over raw_over
  rm -rf "$folder/raw_over"
  if [ -n "$baseline" ]; then
    time_tools "$workload-baseline" "$folder" "$(stat -c %s "$folder/$workload.one")" program baseline
    count_calls "$workload" "$folder" program baseline
  fi

  echo "== $workload: packing the unpacked folder again"
  sh -c "$(prepare_of program "$workload" "$folder")"
  "$bin/one_extract" "$folder/$workload.one" </dev/null >/dev/null
  mv "$folder/$workload" "$folder/unpacked"
  run_each_once "$workload" "$folder" packer raw_pack bsdtar_pack tar_pack
  expect_workload_archive "$workload" "$folder" unpacked.one raw_pack.one
  time_tools "$workload-pack" "$folder" "$(stat -c %s "$folder/$workload.one")" packer raw_pack bsdtar_pack tar_pack
  # Half the files gone from the folder: the packer takes them from the archive it replaces. One file
  # of the rest grows by a byte, so that the archive is written anew (an unchanged one is left as it is).
  cp -a "$folder/unpacked" "$folder/partial"
  find "$folder/partial" -type f -name '*[13579].*' -delete
  printf '!' >>"$(find "$folder/partial" -type f ! -name 00_OrderList.txt | sort | head -n 1)"
  run_each_once "$workload" "$folder" packer_partial raw_pack_partial
  cmp -s "$folder/partial.one" "$folder/raw_partial.one" ||
    { echo "bench: the packer and raw_pack wrote different archives with files missing"; exit 1; }
  time_tools "$workload-partial" "$folder" "$(stat -c %s "$folder/$workload.one")" packer_partial raw_pack_partial
  rm -rf "$folder/partial" "$folder/partial.one" "$folder/partial.one.bak" "$folder/raw_partial.one"
  # What waiting for the disk costs: the packer against itself with fsync made a no-op.
  time_tools "$workload-fsync" "$folder" "$(stat -c %s "$folder/$workload.one")" packer_env packer_nosync
  if [ -n "$baseline" ]; then
    time_tools "$workload-pack-baseline" "$folder" "$(stat -c %s "$folder/$workload.one")" packer baseline_pack
    count_calls "$workload" "$folder" packer baseline_pack
  fi
  [ "$workload" = game ] && time_compressed_form "$workload" "$folder"
  rm -rf "$folder"
done
