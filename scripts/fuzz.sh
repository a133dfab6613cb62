#!/usr/bin/env bash
# Fuzzes one fuzz target of the project with libFuzzer, by hand:
#
#   scripts/fuzz.sh <target> [seconds]      e.g. scripts/fuzz.sh job 600
#
# A target is a <target>_fuzz.cpp beside the code it feeds (records, job,
# eventfile, image, ...); without arguments the script lists them. It builds
# the targets with Clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a tree of their own (OMNIX_FUZZ=ON in
# build/fuzz) and fuzzes for the given seconds (default 60), starting from the
# target's seed and crash corpora. Inputs found on the way gather in
# build/fuzz/corpus/<target>, findings in build/fuzz/findings/<target>/. After
# a finding is mended, copy it into the target's fuzz/<target>/crash/ folder:
# the test build replays that folder (CTest test <target>_fuzz_replay).
set -euo pipefail
cd "$(dirname "$0")/.."

targets() {
  find . -path ./build -prune -o -name '*_fuzz.cpp' -print | sed 's|.*/||; s|_fuzz\.cpp$||' | sort
}

if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh <target> [seconds]; targets: $(targets | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
source=$(find . -path ./build -prune -o -name "${target}_fuzz.cpp" -print | head -n 1)
if [ -z "$source" ]; then
  echo "no fuzz target $target; targets: $(targets | tr '\n' ' ')" >&2
  exit 2
fi
folder=$(dirname "${source#./}")

# Clang 15 or later: libstdc++ 12 offers std::source_location (used by the
# log library) only to compilers with __builtin_source_location, which
# Clang 14, Debian 12's default clang, lacks.
clang_version() { "$1" -dumpversion 2>/dev/null | cut -d. -f1; }
CXX_FUZZ=""
for candidate in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15; do
  if command -v "$candidate" >/dev/null && [ "$(clang_version "$candidate")" -ge 15 ]; then
    CXX_FUZZ=$candidate
    break
  fi
done
if [ -z "$CXX_FUZZ" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing clang-16 with its libFuzzer"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev
  CXX_FUZZ=clang++-16
fi
CC_FUZZ=${CXX_FUZZ/clang++/clang}

BUILD_DIR=${BUILD_DIR:-build/fuzz}
JOBS=${JOBS:-4}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
CC=$CC_FUZZ CXX=$CXX_FUZZ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DOMNIX_FUZZ=ON -DOMNIX_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${target}_fuzz"

corpus=$BUILD_DIR/corpus/$target
findings=$BUILD_DIR/findings/$target
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TZ=${TZ:-UTC}
# Every input runs within 10 s; past that libFuzzer reports a timeout finding.
"$BUILD_DIR/$folder/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  "$corpus" "$folder/fuzz/$target/seed" "$folder/fuzz/$target/crash"
