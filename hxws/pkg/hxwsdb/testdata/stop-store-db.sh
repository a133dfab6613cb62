#!/usr/bin/env bash
# Stops the server of start-store-db.sh.
exec "$(cd "$(dirname "$0")/../../../.." && pwd)/lib/information/testdata/stop-mariadb.sh" "$@"
