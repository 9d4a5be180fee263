#!/bin/sh
# with_processors.sh N COMMAND...: runs COMMAND in a private mount namespace
# whose /sys/devices/system/cpu/online lists processors 0 to N-1, the list
# that Wine counts for GetSystemInfo. Needs root (unshare -m).
set -eu
n="$1"
shift
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
echo "0-$((n - 1))" >"$list"
unshare -m sh -c 'mount --bind "$0" /sys/devices/system/cpu/online && exec "$@"' "$list" "$@"
