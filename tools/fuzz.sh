#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 60) from a copy of the committed seed corpus: the VST 2.4
# dispatcher and block processing; the VST3 state reader (built where the VST3 interface
# headers are) for at most 10 s, which covers it; the CLAP state loader (built where the CLAP
# headers are) for a third of SECONDS.
# Usage: tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DLUSTRANA_FUZZ=ON \
  -DLUSTRANA_SANITIZE=address,undefined -DLUSTRANA_TESTS=OFF > /dev/null
targets=(dispatcher process)
grep -q '^LUSTRANA_VST3_INTERFACES:PATH=/' build-fuzz/CMakeCache.txt && targets+=(vst3_state)
# The CLAP state loader, where the CLAP headers are (Debian: dpf-source).
grep -q '^LUSTRANA_CLAP_INCLUDE_DIR:PATH=/' build-fuzz/CMakeCache.txt && targets+=(clap_state)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"
for target in "${targets[@]}"; do
  time="$seconds"
  [ "$target" = vst3_state ] && [ "$seconds" -gt 10 ] && time=10
  # The CLAP state loader reads 84 bytes, some hundred thousand inputs a second: a third will do.
  [ "$target" = clap_state ] && time=$(( (seconds + 2) / 3 ))
  corpus="build-fuzz/corpus-$target"
  rm -rf "$corpus" && mkdir -p "$corpus" && cp tests/fuzz/corpus/$target/* "$corpus"/
  echo "== fuzzing $target for $time s"
  log="build-fuzz/fuzz-$target.log"
  set +e
  "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$time" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus" > "$log" 2>&1
  rc=$?
  set -e
  grep -E 'stat::number_of_executed_units|^Done' "$log" || true
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzzing $target found a failing input (see build-fuzz/crash-*)" >&2
    exit 1
  fi
done
