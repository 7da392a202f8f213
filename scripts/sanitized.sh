#!/usr/bin/env bash
# The Kit and its fast tests under AddressSanitizer and UndefinedBehaviorSanitizer, built with
# clang in a build folder of their own, together with the libFuzzer harnesses (tests/fuzz).
#   scripts/sanitized.sh build DIR   configure and build what the fast tests need
#   scripts/sanitized.sh test DIR    run the fast tests (each fuzz corpus among them) once each;
#                                    any sanitizer report fails the run
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:?build or test}"
dir="${2:?build folder}"

case "$what" in
build)
  # -O1 with line tables: quick to build, quick enough to run, and stack traces that name lines.
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
  cmake --build "$dir" --target fast_tests
  ;;
test)
  log="$dir/sanitized-tests.log"
  # Qt and the system libraries are not instrumented; what they keep until exit is not ours.
  export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"
  export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1"
  status=0
  ctest --test-dir "$dir" -L fast --output-on-failure -j"$(nproc)" 2>&1 | tee "$log" \
    || status=$?
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
    echo "sanitizer reports above (also in $log)"
    exit 1
  fi
  exit $status
  ;;
*)
  echo "usage: $0 build|test DIR" >&2
  exit 2
  ;;
esac
