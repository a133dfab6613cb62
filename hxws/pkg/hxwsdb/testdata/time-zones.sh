#!/usr/bin/env bash
# Loads the zone "UTC" into the time-zone tables of the server of a state
# file, with MariaDB's own tool.
#
#   time-zones.sh <state-file>
set -euo pipefail
state=${1:?usage: time-zones.sh <state-file>}
sock=$(sed -n 's/^socket=//p' "$state")
mariadb-tzinfo-to-sql /usr/share/zoneinfo/UTC UTC 2>/dev/null |
  mariadb --no-defaults --socket="$sock" -uroot mysql
