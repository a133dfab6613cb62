#!/usr/bin/env bash
# Starts a private MariaDB server for the store's tests (the reference data's
# start script, lib/information/testdata/start-mariadb.sh) and makes the
# database "hxws_test" with the store's tables for its test account. The
# server's lock wait is 1 s, so that a test can meet a lock wait time-out
# quickly. The server starts without its time-zone tables; time-zones.sh
# loads them.
#
#   start-store-db.sh <state-file> [<pid to watch>]
set -euo pipefail

state=${1:?usage: start-store-db.sh <state-file> [<pid to watch>]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)

"$root/lib/information/testdata/start-mariadb.sh" "$@"
sock=$(sed -n 's/^socket=//p' "$state")
user=$(sed -n 's/^user=//p' "$state")

mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE DATABASE hxws_test CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
GRANT ALL PRIVILEGES ON hxws_test.* TO '$user'@'127.0.0.1';
SET GLOBAL innodb_lock_wait_timeout = 1;
SQL
mariadb --no-defaults --socket="$sock" -uroot hxws_test <"$here/../tables.sql"
