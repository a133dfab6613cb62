#!/usr/bin/env bash
# Starts a private MariaDB server for the reference-data tests and loads the
# test fixture into its database "info".
#
#   start-mariadb.sh <state-file> [<pid to watch>]
#
# The server gets its own data folder under the temporary directory, listens
# on 127.0.0.1 at a free port (and on a socket in that folder) and reads no
# option file, so the machine's own MariaDB (its data, /etc/mysql, port 3306)
# stays untouched. A test account with a random password is made for the run.
# The state file receives, one "key=value" a line: dir, port, socket, user,
# password, pid. stop-mariadb.sh <state-file> stops the server and removes
# its folder. With a pid to watch, the server is also stopped once that
# process has gone (a test run that crashed leaves nothing behind).
set -euo pipefail

state=${1:?usage: start-mariadb.sh <state-file> [<pid to watch>]}
watch=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

for prog in mariadbd mariadb-install-db mariadb mariadb-admin python3; do
  command -v "$prog" >/dev/null 2>&1 || [ -x "/usr/sbin/$prog" ] || {
    echo "start-mariadb.sh: $prog not found (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)

# A short folder name: the socket path must stay below 108 bytes.
dir=$(mktemp -d "${TMPDIR:-/tmp}/omnix-mdb.XXXXXX")
chmod 700 "$dir"
sock="$dir/mysqld.sock"
me=$(id -un)

cleanup_on_failure() {
  if [ -f "$dir/mysqld.pid" ]; then kill "$(cat "$dir/mysqld.pid")" 2>/dev/null || true; fi
  [ -f "$dir/error.log" ] && tail -n 20 "$dir/error.log" >&2
  rm -rf "$dir"
}
trap cleanup_on_failure ERR

# A throw-away server: small InnoDB files and no syncing to disk keep it quick.
engine=(--innodb-buffer-pool-size=16M --innodb-log-file-size=8M --innodb-flush-method=nosync
  --innodb-flush-log-at-trx-commit=0 --skip-innodb-doublewrite)

# Its own temporary folder: two servers set up at once (the test programs run
# side by side) would otherwise share the temporary tables' names in /tmp.
mariadb-install-db --no-defaults --datadir="$dir/data" --user="$me" --tmpdir="$dir" \
  --auth-root-authentication-method=socket --skip-test-db "${engine[@]}" \
  >"$dir/install.log" 2>&1 ||
  { cat "$dir/install.log" >&2; false; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Another process may take the chosen port before the server binds it: try again then.
started=""
for attempt in 1 2 3; do
  port=$(free_port)
  "$mariadbd" --no-defaults --user="$me" --datadir="$dir/data" --socket="$sock" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --tmpdir="$dir" \
    --skip-log-bin "${engine[@]}" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    </dev/null >>"$dir/server.out" 2>&1 &
  server=$!
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
      started=1
      break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
done
[ -n "$started" ] || { echo "start-mariadb.sh: the server did not start" >&2; false; }

user=omnix_test
password=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE DATABASE info CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON info.* TO '$user'@'127.0.0.1';
SQL
mariadb --no-defaults --socket="$sock" -uroot info <"$here/fixture_info.sql"

umask 077
cat >"$state" <<STATE
dir=$dir
port=$port
socket=$sock
user=$user
password=$password
pid=$server
STATE

if [ -n "$watch" ]; then
  # Detached from this script's output so that the caller does not wait for it.
  ( while kill -0 "$watch" 2>/dev/null && kill -0 "$server" 2>/dev/null; do sleep 1; done
    kill "$server" 2>/dev/null || true ) >/dev/null 2>&1 </dev/null &
fi
trap - ERR
