#!/bin/sh
# Checks that the kernel's layers hold, in what compiles and in what ships.
#   layers-check.sh BUILD_DIR CLIENT SERVER
# 1. With only the workstation end's include directories, a file including the client connection
#    compiles and one including the database does not, for want of the header.
# 2. The workstation program carries no database, server request or server user connection, and
#    links no Qt Sql (the settings store's own SQLite stays); the server carries no workstation
#    client connection.
build=$1 client=$2 server=$3
status=0
fail() { echo "$1" >&2; status=1; }

compile() { cmake --build "$build" --target "$1" 2>&1; }
compile zrvlayer_station_own >/dev/null || fail "a file of the workstation end cannot include its client connection"
out=$(compile zrvlayer_station_database) && fail "a file of the workstation end can include the database"
echo "$out" | grep -q 'ZRVDataBase.h: No such file' ||
    fail "including the database from the workstation end failed for another reason: $out"

carries() { nm -C "$1" | grep -c "$2"; }
for symbol in TZRVCustomDataBase TZRVSvrTasks TZRVServerUserConnection; do
    n=$(carries "$client" "$symbol")
    [ "$n" -eq 0 ] || fail "$client carries $n symbols of $symbol"
done
ldd "$client" | grep -q libQt6Sql && fail "$client links Qt Sql"
n=$(carries "$server" TZRVCustomClientConnection)
[ "$n" -eq 0 ] || fail "$server carries $n symbols of TZRVCustomClientConnection"
exit $status
