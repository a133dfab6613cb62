#!/usr/bin/env bash
# Stops the server that start-mariadb.sh started and removes its folder.
#
#   stop-mariadb.sh <state-file>
set -uo pipefail

state=${1:?usage: stop-mariadb.sh <state-file>}
[ -f "$state" ] || exit 0
dir=$(sed -n 's/^dir=//p' "$state")
pid=$(sed -n 's/^pid=//p' "$state")

# The pid is only trusted while it still names a server on this folder.
if [ -n "$pid" ] && [ -n "$dir" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--datadir=$dir/data"; then
  kill "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
fi
# Only ever a folder that start-mariadb.sh made.
case "$dir" in
  */omnix-mdb.*) rm -rf "$dir" ;;
esac
rm -f "$state"
