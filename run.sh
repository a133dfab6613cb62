#!/usr/bin/env bash
# Builds a release build and starts the event server on a demo event file.
#
# The server runs in a folder of its own (RUN_DIR, default "run" here): its
# log file lies there, and its event folder is RUN_DIR/events. On the first
# run the demo event file "demo.omnix" is created there through the server's
# own job protocol. Flags after ./run.sh go to the server (./run.sh -port=1024);
# OmnixServer2 -help lists them.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMNIX_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target OmnixServer2

RUN_DIR=${RUN_DIR:-run}
PORT=${PORT:-1023}
mkdir -p "$RUN_DIR/events"
RUN_DIR=$(cd "$RUN_DIR" && pwd)
# The reference data lies in the working folder, as beside an installed server.
for f in "$ROOT"/data/information/*.csv; do
  [ -f "$RUN_DIR/$(basename "$f")" ] || cp "$f" "$RUN_DIR/"
done
cd "$RUN_DIR"

"$ROOT/$BUILD_DIR/OmnixServer2" -port="$PORT" -eventDir="$RUN_DIR/events" \
  -workingDir="$RUN_DIR" "$@" &
server=$!
trap 'kill -TERM $server 2>/dev/null; wait $server' INT TERM

# Wait until the job port answers.
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
  if ! kill -0 $server 2>/dev/null; then wait $server; exit $?; fi
  sleep 0.1
done

if [ ! -f "$RUN_DIR/events/demo.omnix" ]; then
  # A new-file job (category 1, sub-category 8): file name, overwrite "0".
  # It answers result 0 with the new event's ID as its body.
  exec 3<>"/dev/tcp/127.0.0.1/$PORT"
  printf 'GET /1/8 HTTP/1.1\r\nJobID:1\r\nParam0:demo.omnix\r\nParam1:0\r\n\r\n' >&3
  result=""
  length=0
  while IFS= read -r -t 10 line <&3; do
    line=${line%$'\r'}
    case $line in
      Result:*) result=${line#Result:} ;;
      Content-Length:*) length=${line#Content-Length:} ;;
      "") break ;;
    esac
  done
  body=""
  if [ "$length" -gt 0 ] 2>/dev/null; then
    IFS= read -r -t 10 -N "$length" body <&3 || true
  fi
  exec 3>&-
  if [ "$result" = 0 ] && [ -n "$body" ]; then
    echo "Created the demo event $RUN_DIR/events/demo.omnix (event ID $body)"
  else
    echo "Could not create the demo event (result $result${body:+: $body}); see the log file." >&2
  fi
fi

echo "OmnixServer2 listens on port $PORT (job protocol); event folder $RUN_DIR/events;"
echo "log file $RUN_DIR/logfile$( [ "$PORT" = 1023 ] && echo "" || echo "$PORT").txt. Ctrl-C stops it."
wait $server
