#!/usr/bin/env bash
# Takes docs/screenshots/main-menu.png from the real program: Zorvita under its own Xvfb, with a
# private bus and empty per-user folders, its first-start help window closed with Esc, and the
# main menu opened with Shift+F10, as a user opens it.
#   tools/screenshots/main_menu.sh [build dir] [out.png]
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screenshots/main-menu.png}")
work=$(mktemp -d)
trap 'kill "${zpid:-}" "${xpid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run XDG_MUSIC_DIR=$work/home/Music
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xpid=$!
export DISPLAY=$display
sleep 1
cp -r "$build/Zorvita" "$work/app"
dbus-run-session -- "$work/app/Zorvita" >"$work/zorvita.log" 2>&1 &
zpid=$!
sleep 6
help=$(xdotool search --onlyvisible --name "How to record" | head -1)
if [[ -n "$help" ]]; then
    xdotool windowfocus "$help" key Escape
    sleep 1
fi
xdotool windowfocus "$(xdotool search --onlyvisible --name Zorvita | head -1)"
sleep 0.5
xdotool key shift+F10
sleep 1.5
ffmpeg -loglevel error -y -f x11grab -video_size 1024x768 -i "$display" -frames:v 1 \
    -vf crop=470:582:0:0 "$out"
echo "$out"
