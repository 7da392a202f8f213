#!/usr/bin/env bash
# Runs the libFuzzer harnesses of a sanitized build (scripts/sanitized.sh build DIR) for as long
# as asked, several at once, and prints the executions of each. New inputs go to a scratch folder;
# the tree's corpus (tests/fuzz/corpus/NAME) is only read. A crash, a sanitizer report or a failed
# check leaves its input in DIR/fuzz-findings and fails the run.
#   scripts/fuzz.sh [--seconds N] [--jobs J] DIR [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
jobs="$(nproc)"
while [ $# -gt 0 ]; do
  case "$1" in
  --seconds) seconds="$2"; shift 2 ;;
  --jobs) jobs="$2"; shift 2 ;;
  *) break ;;
  esac
done
dir="${1:?usage: $0 [--seconds N] [--jobs J] DIR [HARNESS...]}"
shift
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  mapfile -t harnesses < <(find tests/fuzz -maxdepth 1 -name '*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
fi

findings="$dir/fuzz-findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

run() {
  local name="$1"
  local binary="$dir/tests/fuzz/fuzz_$name"
  mkdir -p "$work/$name"
  local dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  "$binary" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work/$name" "tests/fuzz/corpus/$name" >"$work/$name.log" 2>&1
}

status=0
# What an earlier run found must still fail until it is mended: a repeated run draws new random
# inputs and could pass by luck. Each finding kept in DIR/fuzz-findings is tried first.
for name in "${harnesses[@]}"; do
  found=()
  for file in "$findings/$name"-crash-* "$findings/$name"-leak-* "$findings/$name"-timeout-* "$findings/$name"-oom-*; do
    [ -f "$file" ] && found+=("$file")
  done
  [ ${#found[@]} -gt 0 ] || continue
  if ! "$dir/tests/fuzz/fuzz_$name" -timeout=10 -rss_limit_mb=2048 "${found[@]}" >"$work/$name-earlier.log" 2>&1; then
    echo "$name: an earlier finding still fails:"
    grep -E 'ERROR|runtime error|check failed|SUMMARY' "$work/$name-earlier.log" | head -10 | sed 's/^/    /' || true
    status=1
  fi
done

pids=()
names=()
for name in "${harnesses[@]}"; do
  [ -x "$dir/tests/fuzz/fuzz_$name" ] || { echo "no harness $dir/tests/fuzz/fuzz_$name"; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  run "$name" &
  pids+=($!)
  names+=("$name")
done

printf '%-16s %14s %10s %8s  %s\n' harness executions "exec/s" "new" result
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  result=ok
  wait "${pids[$i]}" || { result=found; status=1; }
  log="$work/$name.log"
  runs="$(awk '/stat::number_of_executed_units/ { print $NF }' "$log")"
  rate="$(awk '/stat::average_exec_per_sec/ { print $NF }' "$log")"
  added="$(find "$work/$name" -type f | wc -l)"
  printf '%-16s %14s %10s %8s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "$added" "$result"
  if [ "$result" = found ]; then
    cp "$log" "$findings/$name.log"
    result="FOUND something: $findings/$name.log"
    grep -E 'ERROR|runtime error|check failed|SUMMARY|Test unit written' "$log" | head -20 | sed 's/^/    /' || true
  fi
done
exit $status
