#!/usr/bin/env bash
# Builds a release build and starts the system's main program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMNIX_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

if [ -x "$BUILD_DIR/OmnixServer2" ]; then
  exec "$BUILD_DIR/OmnixServer2" "$@"
fi
echo "The event server is not built yet: there is no program to run."
echo "The libraries built so far are tested with ./test.sh."
