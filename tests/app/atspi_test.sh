#!/bin/bash
# The player's window as a screen reader meets it: on a private session bus with its own
# accessibility bus (at-spi-bus-launcher, the registry it starts), under Xvfb, a pyatspi script
# reads the tree and presses About and Play through their accessible actions; the player must then
# play. Skips (77) only when the accessibility bus cannot start.
#
# Usage: atspi_test.sh <app_helper> <atspi_tree.py>
set -u

helper=$1
script=$2

if [ -z "${ZORVITA_ATSPI_INNER:-}" ]; then
    for tool in xvfb-run dbus-run-session; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed, so no private accessibility bus can start"
            exit 77
        fi
    done
    unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
    exec env ZORVITA_ATSPI_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" \
        dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
launcher_pid=
helper_pid=
cleanup() {
    if [ -n "$helper_pid" ]; then kill "$helper_pid" 2>/dev/null; wait "$helper_pid" 2>/dev/null; fi
    if [ -n "$launcher_pid" ]; then
        kill "$launcher_pid" 2>/dev/null
        wait "$launcher_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/app"
chmod 700 "$XDG_RUNTIME_DIR"

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; ++i)); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    if [ -x "$candidate" ]; then launcher=$candidate; break; fi
done
if [ -z "$launcher" ]; then
    echo "SKIP: at-spi-bus-launcher (at-spi2-core) is not installed"
    exit 77
fi
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=$!

bus_owned() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true
}
if ! wait_for 200 bus_owned; then
    echo "SKIP: the accessibility bus did not start:"
    cat "$work/launcher.log"
    exit 77
fi
address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
registry_up() {
    dbus-send --bus="$address" --print-reply --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/accessible/root org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
}
if [ -z "$address" ] || ! wait_for 200 registry_up; then
    echo "SKIP: the accessibility bus (${address:-no address}) has no registry"
    cat "$work/launcher.log"
    exit 77
fi

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$helper" a11y "$work/app" \
    >"$work/helper.out" 2>"$work/helper.err" &
helper_pid=$!
if ! wait_for 600 grep -qs '^ready$' "$work/helper.out"; then
    echo "FAIL: the player did not start"
    cat "$work/helper.out" "$work/helper.err"
    exit 1
fi

/usr/bin/python3 "$script" "$(basename "$helper")"
status=$?
if [ $status -ne 0 ]; then
    echo "--- player's output"
    cat "$work/helper.out" "$work/helper.err"
    exit $status
fi
if ! wait_for 300 grep -qs '^playing Silent FM$' "$work/helper.out"; then
    echo "FAIL: Play's accessible action started no play"
    cat "$work/helper.out" "$work/helper.err"
    exit 1
fi
echo "the tree, the names, the links and Play's action as a screen reader meets them"
