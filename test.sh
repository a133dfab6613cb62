#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test through CTest. Works on a fresh Debian 12 machine: the packages come
# from scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/asan}
JOBS=${JOBS:-$(nproc)}

t0=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMNIX_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# Benchmarks are compiled so that they keep building; they are never run here.
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench
t1=$(date +%s)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 || status=$?
t2=$(date +%s)

# The concurrency of the in-memory tables and the engine is checked once more under
# ThreadSanitizer, in a tree of its own (it cannot be combined with ASan).
TSAN_DIR=${TSAN_DIR:-build/tsan}
TSAN_TESTS=(
  omnixserver/pkg/events/memdb/gen/locked/omnix_memdb_locked_test
  omnixserver/pkg/events/memdb/gen/omnix_omnixserver_pkg_events_memdb_gen_test
  omnixserver/pkg/events/memdb/participants/omnix_memdb_participants_test
  omnixserver/pkg/events/memdb/participants/learners/omnix_memdb_participants_learners_test
  omnixserver/pkg/events/memdb/invoices/omnix_memdb_invoices_test
  omnixserver/pkg/events/engine/fields/omnix_engine_fields_test
  omnixserver/pkg/events/engine/times/omnix_engine_times_test
)
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMNIX_TSAN=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
targets=()
for t in "${TSAN_TESTS[@]}"; do targets+=("$(basename "$t")"); done
cmake --build "$TSAN_DIR" -j "$JOBS" --target "${targets[@]}"
t3=$(date +%s)
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
for t in "${TSAN_TESTS[@]}"; do
  echo "ThreadSanitizer: $(basename "$t")"
  "$TSAN_DIR/$t" --gtest_brief=1 || status=1
done
t4=$(date +%s)

echo "build: $((t1 - t0)) s, tests: $((t2 - t1)) s, thread-sanitizer build: $((t3 - t2)) s, run: $((t4 - t3)) s"
exit $status
