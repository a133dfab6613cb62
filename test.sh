#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test through CTest, then the concurrency tests once more under
# ThreadSanitizer. Works on a fresh Debian 12 machine: the packages come from
# scripts/install-deps.sh. Prints each stage's duration and the compiler cache's
# hit rate at the end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/asan}
TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

# The compiler cache is shared by every checkout on this machine: paths are
# hashed relative to the checkout and the checkout's folder is left out of the
# hash, so a fresh clone elsewhere hits what a developer's build filled. The
# compile flags below are the ones developers build with (see the README).
# Each stage logs its own cache statistics, so that concurrent builds of other
# checkouts do not blur the hit rate printed at the end.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-25G}
export CCACHE_STATSLOG=$PWD/build/ccache-stats.log
mkdir -p build
rm -f "$CCACHE_STATSLOG"

# Debug info is limited to line tables: enough for sanitizer reports and stack
# traces, and a third cheaper to produce than full debug info.
DEBUG_FLAGS="-O1 -g1"

cache_rate() {
  if command -v ccache >/dev/null && [ -f "$CCACHE_STATSLOG" ]; then
    ccache --show-log-stats | awk '/^ *Hits:/ {print $2, "of", $4, $5; exit}'
  else
    echo "no cache"
  fi
}

t0=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMNIX_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_DEBUG="$DEBUG_FLAGS" >/dev/null
# Benchmarks are compiled so that they keep building; they are never run here.
cmake --build "$BUILD_DIR" -j "$JOBS" --target all bench
t1=$(date +%s)
asan_cache=$(cache_rate)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 \
  | tee "$BUILD_DIR/ctest.log" || status=$?
t2=$(date +%s)
# "N% tests passed, F tests failed out of T"
read -r failed total < <(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' \
  "$BUILD_DIR/ctest.log" | tail -n 1) || true

# Concurrency tests (marked with omnix_tsan_test in their folder) run once more
# under ThreadSanitizer, in a tree of its own (it cannot be combined with ASan).
# Only these test programs and what they link are built there.
rm -f "$CCACHE_STATSLOG"
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMNIX_TSAN=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_DEBUG="$DEBUG_FLAGS" >/dev/null
cmake --build "$TSAN_DIR" -j "$JOBS" --target tsan_tests
t3=$(date +%s)
tsan_cache=$(cache_rate)
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The programs run side by side; each one's output is kept and shown in full
# only when it fails.
mapfile -t tsan_tests < <(grep -v '^$' "$TSAN_DIR/tsan_tests.txt")
pids=()
for t in "${tsan_tests[@]}"; do
  ( TZ=UTC "$t" --gtest_brief=1 >"$t.tsan.log" 2>&1 ) &
  pids+=("$!")
done
for i in "${!pids[@]}"; do
  t=${tsan_tests[$i]}
  if wait "${pids[$i]}"; then
    echo "ThreadSanitizer: $(basename "$t") passed"
  else
    echo "ThreadSanitizer: $(basename "$t") FAILED"
    cat "$t.tsan.log"
    status=1
  fi
done
t4=$(date +%s)

echo "build: $((t1 - t0)) s (compiler cache hits: $asan_cache)"
echo "tests: $((t2 - t1)) s"
echo "thread-sanitizer build: $((t3 - t2)) s (compiler cache hits: $tsan_cache), run: $((t4 - t3)) s"
echo "total: $((t4 - t0)) s"
if [ -n "${total:-}" ]; then
  echo "ctest: $((total - failed)) passed, $failed failed"
fi
exit $status
