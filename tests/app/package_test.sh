#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, makes its application folder
# read-only and runs it as the unprivileged user "nobody" with a home and XDG folders of its own:
# the player's window opens and copies the station list to the user, an added station is saved
# in the user's list and is there at the next start, the station list's update from the local
# vendor site downloads into the user's folder and adds the site's further stations to the
# user's list, a recording of the local test stream lands in the user's music folder as an MP3 of
# the tone (from the Record button and from the advanced recorder with the packaged converter),
# the packaged advanced recorder opens its window, and a recording cut off by a kill is recovered
# into the user's data folder at the next start. Every file the build ships in its application
# folder is in the package; the unpacked menu entry, AppStream data and the package itself
# (lintian, when installed) are checked too.
#
#   package_test.sh <build folder> <package_helper> <vendor site program>
set -euo pipefail
build=$1
helper=$2
site_program=$3
fail() {
    echo "package_test: $*" >&2
    exit 1
}
if [ "$(id -u)" -ne 0 ]; then
    echo "package_test: needs root to run the program as another user; skipped" >&2
    exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# The package, as the README builds it.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
deb=$(ls "$work"/out/zorvita_*_amd64.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"
app="$root/usr/lib/zorvita"
[ -L "$root/usr/bin/zorvita" ] || fail "no zorvita command"
[ "$(readlink -f "$root/usr/bin/zorvita")" = "$app/Zorvita" ] || fail "zorvita names another program"
for file in Zorvita Encoder.dll Skin.dll Zorvita.dll lame_enc.dll Process.dll Alarm.mp3 Player.dll \
    Skins/Aurora/Settings.ini; do
    [ -f "$app/$file" ] || fail "no $file in the application folder"
done
# A file added to the build's application folder and forgotten in the package fails here; what
# the programs write there (recordings, the downloaded update; the hidden capture files are not
# matched) is no shipped file.
for file in "$build"/Zorvita/*; do
    name=${file##*/}
    case $name in Recorded_* | Update.dll) continue ;; esac
    [ -e "$app/$name" ] || fail "the build's application folder has $name, the package has not"
done
desktop-file-validate "$root/usr/share/applications/zorvita.desktop" || fail "the desktop entry"
grep -qxF "Exec=zorvita" "$root/usr/share/applications/zorvita.desktop" || fail "Exec is not zorvita"
appstreamcli validate --no-net "$root/usr/share/metainfo/fm.zorvita.Zorvita.metainfo.xml" >&2 ||
    fail "the AppStream data"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/zorvita.svg" ] || fail "no icon"
[ -f "$root/usr/share/doc/zorvita/copyright" ] || fail "no copyright file"
if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log" >&2
    ! grep -q '^E:' "$work/lintian.log" || fail "lintian reports errors"
fi
chmod -R a-w "$app"

# The user: nobody, with every folder of its own.
user="$work/user"
home="$user/home"
mkdir -p "$home" "$user/data" "$user/config" "$user/run" "$user/pulse" "$work/bin"
chmod 700 "$user/run"
chown -R nobody:nogroup "$user"
cp "$helper" "$work/bin/package_helper"
chmod 755 "$work/bin" "$work/bin/package_helper"
# The prefix that runs a command as the user (setpriv and env exec it, so $! is the command).
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -i PATH=/usr/bin:/bin
    HOME="$home" XDG_DATA_HOME="$user/data" XDG_CONFIG_HOME="$user/config"
    XDG_RUNTIME_DIR="$user/run" PULSE_SERVER="unix:$user/pulse/native"
    PULSE_RUNTIME_PATH="$user/pulse" PULSE_STATE_PATH="$user/pulse" QT_QPA_PLATFORM=offscreen)
data="$user/data/Zorvita"
music="$home/Music/Zorvita"

# wait_for <seconds> <command...>: polls the command every tenth of a second.
wait_for() {
    local tries=$(($1 * 10))
    shift
    while ! "$@" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# A private X server and sound server for the user, and the local vendor site's test stream.
# Another X server starting at the same moment can take the display this one picked; then this
# one ends, and a new one picks again.
start_x() {
    : >"$work/display"
    "${as_user[@]}" Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" \
        2>>"$work/xvfb.log" &
    xvfb=$!
    pids+=("$xvfb")
    wait_for 20 test -s "$work/display" || return 1
    display=":$(head -1 "$work/display")"
    wait_for 20 "${as_user[@]}" xwininfo -display "$display" -root >/dev/null
}
for attempt in 1 2 3; do
    start_x && break
    kill "$xvfb" 2>/dev/null || true
    [ "$attempt" -lt 3 ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
done
"${as_user[@]}" pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=false \
    --disallow-exit "--load=module-null-sink sink_name=zv_null" \
    "--load=module-native-protocol-unix auth-anonymous=1 socket=$user/pulse/native" \
    >"$work/pulse.log" 2>&1 &
pids+=($!)
wait_for 20 "${as_user[@]}" pactl info >/dev/null || fail "the sound server did not start"
mkdir -p "$work/site"
# The build's vendor folder holds the site's station file for the update.
"$site_program" --root "$work/site" --root "$build/vendor-site" --port 0 >"$work/site.out" &
pids+=($!)
wait_for 20 grep -q '^port ' "$work/site.out" || fail "the vendor site did not start"
host="127.0.0.1:$(sed -n 's/^port //p' "$work/site.out")"
stream="http://$host/stream.mp3"

# start_player: the packaged command under the X server; its pid in $player.
start_player() {
    "${as_user[@]}" QT_QPA_PLATFORM=xcb DISPLAY="$display" "$root/usr/bin/zorvita" \
        >>"$work/player.log" 2>&1 &
    player=$!
    pids+=("$player")
}
window_shown() {
    xwininfo -display "$display" -name Zorvita | grep -q IsViewable
}

# The window opens, and the user's station list is the shipped one.
start_player
wait_for 60 window_shown || fail "the player's window did not open: $(cat "$work/player.log")"
wait_for 10 test -f "$data/Player.dll" || fail "no station list in the user's folder"
cmp -s "$data/Player.dll" "$app/Player.dll" || fail "the user's station list is not the shipped one"
kill "$player"
wait "$player" 2>/dev/null || true

# An added station is saved in the user's list and is there at the next start.
"${as_user[@]}" "$work/bin/package_helper" add "$app" "Tone FM" "$stream" || fail "adding a station"
cmp -s "$data/Player.dll" "$app/Player.dll" && fail "the station was not saved in the user's list"
# The update downloads into the user's folder (the application folder would refuse it) and
# leaves no download behind.
"${as_user[@]}" ZORVITA_VENDOR_HOST="$host" "$work/bin/package_helper" update "$app" ||
    fail "the station list's update added no station"
[ ! -e "$data/Update.dll" ] || fail "the update's download was left in the user's folder"
"${as_user[@]}" "$work/bin/package_helper" list "$app" >"$work/stations" || fail "listing the stations"
grep -qxF "Tone FM" "$work/stations" || fail "the added station is gone after a restart"
grep -qxF "Radio Fiji Two" "$work/stations" || fail "the updated stations are gone after a restart"

# A recording lands in the user's music folder as an MP3 of the tone.
mp3=$("${as_user[@]}" "$work/bin/package_helper" record "$app" "Tone FM") || fail "recording: $mp3"
[[ "$mp3" == "$music"/Recorded_*.mp3 ]] || fail "the recording went to $mp3"
[ -f "$mp3" ] || fail "no $mp3"

# So does one of the advanced recorder, converted by the packaged converter.
mp3=$("${as_user[@]}" "$work/bin/package_helper" advanced "$app" "Tone FM") ||
    fail "recording with the advanced recorder: $mp3"
[[ "$mp3" == "$music"/Recorded_*.mp3 ]] || fail "the advanced recorder's recording went to $mp3"
[ -f "$mp3" ] || fail "no $mp3"

# The packaged advanced recorder, which the player starts as a program of its own, opens its
# window from the read-only folder too.
"${as_user[@]}" QT_QPA_PLATFORM=xcb DISPLAY="$display" "$app/Encoder.dll" >>"$work/encoder.log" 2>&1 &
encoder=$!
pids+=("$encoder")
recorder_shown() {
    xwininfo -display "$display" -name " Velmo's Advance Recorder" | grep -q IsViewable
}
wait_for 60 recorder_shown ||
    fail "the advanced recorder's window did not open: $(cat "$work/encoder.log")"
kill "$encoder"
wait "$encoder" 2>/dev/null || true

# A recording cut off by a kill is recovered into the user's folder at the next start.
"${as_user[@]}" "$work/bin/package_helper" hang "$app" "Tone FM" >"$work/hang.out" \
    2>"$work/hang.log" &
hang=$!
pids+=("$hang")
wait_for 60 grep -qx capturing "$work/hang.out" ||
    fail "the recording did not start: $(cat "$work/hang.log")"
kill -KILL "$hang"
wait "$hang" 2>/dev/null || true
ls -A "$data" | grep -q '^\.recording-' || fail "no capture file was left by the kill"
start_player
recovered() { compgen -G "$data/Recorded_*.wav" >/dev/null; }
wait_for 60 recovered || fail "the cut-off recording was not recovered: $(ls -A "$data")"
kill "$player"
wait "$player" 2>/dev/null || true
! ls -A "$data" | grep -q '^\.recording-' || fail "the capture file is still there"
echo "package_test: the package installs, and runs read-only for an unprivileged user"
