#!/usr/bin/env bash
# Endurance of the assembled player, under Xvfb with a private session bus, sound server and the
# local vendor site's streams, and the local stand-in of the station directory. Each cycle: play
# a station, switch to the other one, record 5 s with the Record button and stop (the recording
# is saved as MP3), open the advanced recorder, record 3 s there and close it, stop, search the
# directory in Find Stations, headlines on and off, change the skin, minimise and restore. The
# second station sends titles, four times as fast as it plays, with Record Songs on: its songs
# are saved as the cycle plays it, and the song cut off by the switch or the stop is saved marked
# incomplete. Every 50th cycle (the 25th, 75th, ...) also plans a recording of one minute in the
# Schedule window for the coming minute and waits for it to fire, record and name its MP3.
# Play, switch, stop and restore go through the desktop media controls (MPRIS); the rest presses
# the window's own controls and menu entries through the test control (ZORVITA_TEST_CONTROL, see
# docs/architecture.md), as a screen reader does. Every recording is checked: an MP3 of the
# expected length with the tone in it; every song an MP3; then they are removed, as a user would
# move them away.
# Every 10 cycles it samples the player's resident memory, open descriptors and threads, its
# sound-server clients and streams, and the files in the application, data and temporary folders;
# it prints them as a table, writes the table and a plot into the output folder, and ends with one
# line that runs can be compared by.
#   bench/soak/soak.sh [--faults] [cycles=500] [build folder=build] [output folder=docs]
# With --faults each cycle also meets one fault, in turn: the sound server killed and started
# again during the Record button's recording; the stream server killed and started again while a
# station plays; the disk filling up during the recording (a file-size limit set on the running
# player, as the kernel's limit makes writes fail as on a full disk); the settings store locked by
# another process for 5 s while the skin is changed; a slow, unreliable network (the second
# station and the vendor site's pages are reached through a local proxy, which for that cycle
# delays every answer by 2 s and resets 5 % of the connections, chosen by a generator seeded
# with the cycle's number) while the stations are switched a few times and the headlines
# fetched. The player's messages are answered and listed; recordings only have to be valid MP3s.
# After each fault it reads how long the player's window thread was kept from its events (the
# test control's Stall, from the fault until 2 s after the player has dealt with it) and prints
# the worst per kind of fault against the 100 ms a repaint may take. The table and plot go to
# soak-faults.*.
# Growth is measured from the sample after the warm-up (50 cycles; for runs under 100, a fifth) to
# the last one. "Left behind" counts, once the player has quit, the sound-server clients and
# streams still there and the files in the temporary folder and new files in the application and
# data folders since the warm-up.
set -Eeuo pipefail
# A command that fails where nothing expects it ends the run: say which.
trap 'echo "soak: ended by a failing command at line $LINENO: $BASH_COMMAND" >&2' ERR

faults=0
if [[ "${1:-}" == --faults ]]; then
    faults=1
    shift
fi
cycles=${1:-500}
build=$(cd "${2:-build}" && pwd)
out=$(mkdir -p "${3:-docs}" && cd "${3:-docs}" && pwd)
exe="$build/Zorvita/Zorvita"
site_exe="$build/tools/vendor-site/zorvita-vendor-site"
stations_exe="$build/tools/stationfile/make_station_file"
directory_exe="$build/tools/directory-standin/zorvita-directory-standin"
for tool in "$exe" "$build/Zorvita/Encoder.dll" "$build/Zorvita/Skins/Aurora" "$site_exe" "$stations_exe" \
    "$directory_exe"; do
    [[ -e "$tool" ]] || { echo "no $tool (build everything first)" >&2; exit 1; }
done
[[ "$cycles" =~ ^[0-9]+$ && "$cycles" -ge 10 ]] || { echo "cycles: a number of at least 10" >&2; exit 2; }
lock_helper="$build/tests/platform/platform_helper"
proxy_exe="$build/tools/slow-proxy/zorvita-slow-proxy"
if ((faults)) && [[ ! -x "$lock_helper" || ! -x "$proxy_exe" ]]; then
    echo "no $lock_helper or $proxy_exe (build platform_helper and zorvita-slow-proxy for --faults)" >&2
    exit 1
fi
name_of_run=soak
((faults)) && name_of_run=soak-faults

if [[ -z "${ZORVITA_SOAK_INSIDE:-}" ]]; then
    ZORVITA_SOAK_INSIDE=1 exec dbus-run-session -- \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$0" $( ((faults)) && echo --faults) "$cycles" "$build" "$out"
fi

work=$(mktemp -d)
echo "soak: process $$ (kill -USR1 $$ ends the run after the cycle under way)" >&2
sound_pid=""
site_pid=""
directory_pid=""
proxy_pid=""
player_pid=""
stop_pid() {
    [[ -n "$1" ]] || return 0
    kill "$1" 2>/dev/null || return 0
    # A process ended by its signal reports it; that is not the benchmark failing.
    wait "$1" 2>/dev/null || true
}
cleanup() {
    stop_pid "$player_pid"
    stop_pid "$site_pid"
    stop_pid "$directory_pid"
    stop_pid "$proxy_pid"
    stop_pid "$sound_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# Private folders for everything the player and the sound server keep.
mkdir -p "$work/home" "$work/run" "$work/config/Zorvita" "$work/data" "$work/tmp" "$work/site" \
    "$work/site-tmp"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
export PULSE_SERVER="unix:$work/native"

start_sound() {
    rm -f "$work/native"
    pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --use-pid-file=false \
        --load="module-null-sink sink_name=zv_soak" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" \
        >/dev/null 2>&1 &
    sound_pid=$!
    for ((w = 0; w < 200; w++)); do [[ -S "$work/native" ]] && pactl info >/dev/null 2>&1 && break; sleep 0.05; done
    [[ -S "$work/native" ]] || { echo "the sound server did not start" >&2; exit 1; }
}
start_sound

# The port a local server prints ("port N") into its output file, waiting up to the seconds given;
# empty when it did not say.
port_in() {
    for ((w = 0; w < $2 * 20; w++)); do grep -qs '^port ' "$1" && break; sleep 0.05; done
    sed -n 's/^port //p' "$1"
}
# The vendor site, on a free port or (started again) on the one it had.
start_site() {
    # The site keeps its encoded song programme in a temporary folder of its own: the player's
    # is watched for what the player leaves.
    TMPDIR="$work/site-tmp" "$site_exe" --root "$work/site" --port "$1" >"$work/site.out" 2>&1 &
    site_pid=$!
    # Its song programme is read from its cache, or encoded (seconds) the first time.
    port=$(port_in "$work/site.out" 60)
    [[ -n "$port" ]] || { echo "the vendor site did not start; it said:" >&2; cat "$work/site.out" >&2; exit 1; }
}
start_site 0
export ZORVITA_VENDOR_HOST="127.0.0.1:$port"
station_two_port=$port
# With --faults the second station and the site's pages go through the proxy: passing everything
# at once, but for the slow network's cycles: start_proxy DELAY_MS RESET_PERCENT SEED.
start_proxy() {
    stop_pid "$proxy_pid"
    "$proxy_exe" --to "$port" --port "${proxy_port:-0}" --delay-ms "$1" --reset-percent "$2" \
        --seed "$3" >"$work/proxy.out" 2>&1 &
    proxy_pid=$!
    proxy_port=$(port_in "$work/proxy.out" 10)
    [[ -n "$proxy_port" ]] || { echo "the proxy did not start" >&2; exit 1; }
}
if ((faults)); then
    start_proxy 0 0 1
    station_two_port=$proxy_port
    export ZORVITA_VENDOR_HOST="127.0.0.1:$proxy_port"
fi
# The station directory's stand-in, some of its stations playing the tone.
"$directory_exe" --stream "http://127.0.0.1:$port/stream.mp3" >"$work/directory.out" 2>&1 &
directory_pid=$!
directory_port=$(port_in "$work/directory.out" 30)
[[ -n "$directory_port" ]] || { echo "the directory's stand-in did not start" >&2; exit 1; }
export ZORVITA_DIRECTORY_URL="http://127.0.0.1:$directory_port"

# The application folder, writable, with two stations: the tone, and songs with their titles.
cp -r "$build/Zorvita" "$work/app"
printf 'builtin\tTone one\thttp://127.0.0.1:%s/stream.mp3?station=1\tlocal\t-\n' "$port" >"$work/stations.tsv"
printf 'builtin\tSong Radio\thttp://127.0.0.1:%s/songs/late.mp3?speed=4\tlocal\t-\n' "$station_two_port" >>"$work/stations.tsv"
"$stations_exe" "$work/stations.tsv" "$work/app/Player.dll" builtin
# The help window is already seen, as for a returning user.
cat >"$work/config/Zorvita/registry.json" <<'JSON'
{"format": 1, "keys": [{"path": "HKEY_CURRENT_USER\\Software\\Zorvita\\Message",
  "values": [{"name": "Show", "type": "REG_SZ", "data": "1"}]}]}
JSON

short_count() { pactl list short "$1" 2>/dev/null | wc -l; }
# pactl is itself a client while it lists them.
clients_now() { echo $(($(short_count clients) - 1)); }
base_clients=$(clients_now)
base_outputs=$(short_count source-outputs)
base_inputs=$(short_count sink-inputs)

# A file-size limit makes a write fail as on a full disk only where the signal it also raises is
# ignored (a full disk raises none); the player inherits that.
((faults)) && trap '' XFSZ
# SOAK_WRAP runs the player under a tool, e.g. SOAK_WRAP="heaptrack -o /tmp/zv" to see what grows.
# shellcheck disable=SC2086
ZORVITA_TEST_CONTROL=1 ${SOAK_WRAP:-} "$work/app/Zorvita" >"$work/player.log" 2>&1 &
player_pid=$!
if [[ -n "${SOAK_WRAP:-}" ]]; then
    # Measure the player, not the tool around it.
    wrapper_pid=$player_pid
    for ((w = 0; w < 300; w++)); do
        for p in $(pgrep -x Zorvita); do
            [[ "$(readlink "/proc/$p/exe")" == "$work/app/Zorvita" ]] && player_pid=$p
        done
        ((player_pid != wrapper_pid)) && break
        sleep 0.1
    done
fi

name=org.mpris.MediaPlayer2.zorvita
path=/org/mpris/MediaPlayer2
call() {
    dbus-send --session --print-reply --reply-timeout=10000 --dest=$name $path \
        "org.mpris.MediaPlayer2.Player.$1" >/dev/null
}
status() {
    dbus-send --session --print-reply --reply-timeout=10000 --dest=$name $path \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
        string:PlaybackStatus 2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p'
}
alive() { kill -0 "$player_pid" 2>/dev/null || { echo "the player ended; its output:" >&2; cat "$work/player.log" >&2; exit 1; }; }
# Waits up to 20 s for the player to report the status.
wait_status() {
    for ((w = 0; w < 200; w++)); do
        [[ "$(status)" == "$1" ]] && return 0
        alive
        sleep 0.1
    done
    echo "the player did not reach $1 (it says: $(status)); its output:" >&2
    cat "$work/player.log" >&2
    exit 1
}

fail() {
    local shown
    for program in Zorvita Encoder; do
        shown=$(control $program Message | sed -n '2,$p' | sed 's/^ *string "//; s/"$//') || true
        [[ -z "$shown" ]] || echo "$program shows: $shown" >&2
    done
    echo "$1; the player's output:" >&2
    cat "$work/player.log" >&2
    exit 1
}
has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}
# The test control of a program (Zorvita or Encoder): control PROGRAM METHOD [ARG...]
control() {
    dbus-send --session --print-reply --reply-timeout=10000 --dest="org.zorvita.TestControl.$1" \
        /TestControl "org.zorvita.TestControl.$2" "${@:3}" 2>/dev/null
}
press() {
    control "$1" Press string:"$2" | grep -q 'boolean true' || fail "could not press $2 in $1"
}
message() { control "${1:-Zorvita}" Message | sed -n '2,$p' | sed 's/^ *string "//; s/"$//'; }
text_of() { control "$1" Text string:"$2" | sed -n 's/^ *string "\(.*\)"$/\1/p'; }
# A message box means something went wrong that the cycle did not ask for.
no_message() {
    if control Zorvita Windows | grep -q '"QMessageBox"'; then
        fail "the player shows a message ($1)"
    fi
}
# Waits up to 20 s for a condition (a command).
wait_for() {
    local what=$1
    shift
    for ((w = 0; w < 200; w++)); do
        "$@" && return 0
        alive
        sleep 0.1
    done
    fail "waited 20 s for $what"
}
# Recordings by name: the picture drawn of the playing sound has a capture stream of its own.
recordings_now() { pactl list source-outputs 2>/dev/null | grep -c 'media.name = "Recording"' || true; }
recording_streams() { (($(recordings_now) > 0)); }
no_recording_streams() { (($(recordings_now) == 0)); }
# The recordings not yet checked (the application folder ships MP3s of its own).
mp3s() {
    find "$work/app" "$work/data" -maxdepth 1 -name '*.mp3' 2>/dev/null | sort |
        comm -13 "$work/mp3s.shipped" -
}
recorded=0
bad=0
songs=0
songs_incomplete=0
songs_bad=0
searches=0
found_total=0
scheduled=0
music="$HOME/Music"
injected=0
: >"$work/faults.log"
answered() { [[ -z "$(message)" ]]; }
# Answers the player's messages until it has said nothing for 2 s (30 s at most), noting the
# first line of each: No to the question after a recording, OK to anything else.
take_messages() {
    local text answer quiet=0
    for ((m = 0; m < 60 && quiet < 4; m++)); do
        text=$(message)
        if [[ -z "$text" ]]; then
            quiet=$((quiet + 1))
        else
            quiet=0
            echo "$text" | head -1 | tr -d '\r' >>"$work/faults.log"
            answer=OK
            [[ "$text" == "MP3 File created successfully."* ]] && answer=No
            control Zorvita Answer string:$answer | grep -q 'boolean true' || fail "could not answer $answer to: $text"
        fi
        alive
        sleep 0.5
    done
}
fault() { ((faults && c % 5 == $1)); }
# The worst stall of the player's window thread after each kind of fault, in ms.
declare -A worst_stall stall_count
stall_since() { control Zorvita Stall >/dev/null || true; }
stall_note() {
    local ms
    sleep 2
    ms=$(control Zorvita Stall | sed -n 's/^ *int32 \([0-9]*\)$/\1/p')
    [[ -n "$ms" ]] || return 0
    ((ms > ${worst_stall[$1]:-0})) && worst_stall[$1]=$ms
    stall_count[$1]=$((${stall_count[$1]:-0} + 1))
    return 0
}
# Playing after a switch on the slow network: a reset connection may have stopped the player,
# which must then have said so; Play starts it again.
settle_playing() {
    for ((w = 0; w < 300; w++)); do
        [[ "$(status)" == Playing ]] && return 0
        [[ -n "$(message)" ]] && break
        alive
        sleep 0.1
    done
    take_messages
    if [[ "$(status)" != Playing ]]; then
        call Play
        wait_status Playing
    fi
}
# Checks the recordings made since the last look: MP3, at least the seconds given, with the tone.
check_recordings() {
    local seconds=$1 file duration peak
    while read -r file; do
        [[ -n "$file" ]] || continue
        recorded=$((recorded + 1))
        # A file the tools cannot read is a bad recording, not the end of the run.
        duration=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name:format=duration \
            -of default=nw=1:nk=1 "$file" 2>/dev/null | tr '\n' ' ') || true
        peak=$(ffmpeg -nostdin -v info -i "$file" -af volumedetect -f null - 2>&1 |
            sed -n 's/.*max_volume: \(-\?[0-9.]*\) dB.*/\1/p') || true
        if ! awk -v d="$duration" -v p="${peak:--99}" -v s="$seconds" \
            'BEGIN { split(d, f, " "); exit !(f[1] == "mp3" && f[2] + 0 >= s - 0.5 && p + 0 > -30) }'; then
            bad=$((bad + 1))
            echo "a bad recording: ${file##*/} ($duration, peak ${peak:-none} dB)" >&2
        fi
        rm -f "$file"
    done
}

# Checks the songs saved since the last look (in the station's folder of the music folder, short
# ones in its "Short" folder): each an MP3 that plays. Cut at a title, a song can be very short.
# A song gets its loudness tags just after it is saved, so only songs older than the seconds
# given (3 by default) are looked at; the rest wait for the next look.
check_songs() {
    local file kind said
    while read -r file; do
        [[ -n "$file" ]] || continue
        songs=$((songs + 1))
        if [[ "$file" == *" (incomplete).mp3" ]]; then
            songs_incomplete=$((songs_incomplete + 1))
        fi
        said=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name \
            -of default=nw=1:nk=1 "$file" 2>&1) || true
        kind=$(head -1 <<<"$said")
        if [[ "$kind" != mp3 ]]; then
            songs_bad=$((songs_bad + 1))
            echo "a bad song: ${file#"$music/"} ($(tr '\n' ' ' <<<"${said:-no sound}"))" >&2
        fi
        rm -f "$file"
    done < <(find "$music" -type f -name '*.mp3' -not -newermt "-${1:-3} seconds" 2>/dev/null)
}
# Searches the station directory in Find Stations, opened from the main menu: the copy is
# downloaded the first time (a minute at most), each search after shows its stations at once.
search_terms=(rock jazz news tone folk blues pop "test tone" ambient talk)
search_directory() {
    local term=${search_terms[$((c % ${#search_terms[@]}))]} count=0
    control Zorvita Trigger string:"Find Stations…" | grep -q 'boolean true' || fail "no Find Stations… in the menu"
    finder() { control Zorvita Shown string:"Find Stations" | grep -q 'boolean true'; }
    wait_for "the Find Stations window" finder
    for ((w = 0; w < 600; w++)); do
        control Zorvita SetText string:Search string:"$term" | grep -q 'boolean true' &&
            count=$(control Zorvita Items string:"Stations found" | grep -c '^ *string ') &&
            ((count > 0)) && break
        alive
        sleep 0.1
    done
    ((count > 0)) || fail "the directory search for \"$term\" found nothing"
    searches=$((searches + 1))
    found_total=$((found_total + count))
    control Zorvita Close string:"Find Stations" | grep -q 'boolean true' || fail "could not close Find Stations"
    gone_finder() { ! finder; }
    wait_for "Find Stations to close" gone_finder
}
# Plans a recording of one minute of the first station in the Schedule window for the coming
# minute (at least 15 s away, so that the plan is stored before it), then waits for it to tune
# in, record and name its MP3, which is checked as the Record button's recordings are.
schedule_recording() {
    local at start today said mp3
    at=$(( ($(date +%s) + 15 + 59) / 60 * 60 ))
    start=$(date -d "@$at" +%H:%M)
    today=$(date -d "@$at" +%Y-%m-%d)
    control Zorvita Trigger string:"Schedule..." | grep -q 'boolean true' || fail "no Schedule... in the menu"
    schedule_shown() { control Zorvita Shown string:Add... | grep -q 'boolean true'; }
    wait_for "the Schedule window" schedule_shown
    press Zorvita Add...
    plan_shown() { control Zorvita Shown string:"Add a Recording" | grep -q 'boolean true'; }
    wait_for "the plan's dialog" plan_shown
    control Zorvita Select string:Station string:"Tone one" | grep -q 'boolean true' || fail "no Tone one to plan"
    control Zorvita SetText string:Date string:"$today" | grep -q 'boolean true' || fail "could not set the date"
    control Zorvita SetText string:Start string:"$start" | grep -q 'boolean true' || fail "could not set the start"
    control Zorvita SetText string:Duration string:1 | grep -q 'boolean true' || fail "could not set the duration"
    control Zorvita Select string:Record string:"Recording to MP3" | grep -q 'boolean true' || fail "no MP3 kind"
    press Zorvita OK
    plan_gone() { ! plan_shown; }
    wait_for "the plan to be stored" plan_gone
    control Zorvita Close string:Schedule | grep -q 'boolean true' || fail "could not close the Schedule window"
    schedule_gone() { ! schedule_shown; }
    wait_for "the Schedule window to close" schedule_gone
    no_message "after planning a recording at $start"
    # It fires at its minute, records for the rest of it and says where the MP3 is.
    while (($(date +%s) < at + 60)); do alive; sleep 1; done
    recorded_as() {
        said=$(text_of Zorvita LblMessage)
        [[ "$said" == "Recorded Tone one: "* ]]
    }
    wait_for "the scheduled recording to be named" recorded_as
    mp3=${said#"Recorded Tone one: "}
    [[ -f "$mp3" ]] || fail "the scheduled recording is not at $mp3"
    scheduled=$((scheduled + 1))
    check_recordings 30 <<<"$mp3"
    no_message "after the scheduled recording"
    wait_status Stopped
}

find "$work/app" "$work/data" -maxdepth 1 -name '*.mp3' 2>/dev/null | sort >"$work/mp3s.shipped"
for ((w = 0; w < 300; w++)); do
    has_owner $name && has_owner org.zorvita.TestControl.Zorvita && break
    alive
    sleep 0.1
done
wait_status Stopped

files_in() { find "$@" -type f 2>/dev/null | sort; }
folders=("$work/app" "$work/data" "$work/config" "$music")
table="$work/table"
printf '#%5s %9s %5s %7s %7s %7s %7s %6s %6s %9s %9s\n' cycle rss_kB fds threads clients src_out sink_in files tmp \
    anon_kB file_kB >"$table"
sample() {
    local c=$1
    # The player lets its sound output go a little after it stops: sample once that has happened
    # (or after 10 s, when the stream left open counts).
    for ((w = 0; w < 100; w++)); do
        (($(short_count sink-inputs) <= base_inputs)) && break
        sleep 0.1
    done
    local rss fds threads files tmp anon mapped
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$player_pid/status")
    # Heap and stacks apart from mapped files (libraries, fonts, pictures), which the system
    # shares and can drop: a leak shows in the first.
    anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$player_pid/status")
    mapped=$(awk '/^Rss(File|Shmem):/ {n += $2} END {print n}' "/proc/$player_pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$player_pid/status")
    fds=$(find "/proc/$player_pid/fd" -mindepth 1 2>/dev/null | wc -l)
    files=$(files_in "${folders[@]}" | wc -l)
    tmp=$(files_in "$work/tmp" | wc -l)
    printf '%6d %9d %5d %7d %7d %7d %7d %6d %6d %9d %9d\n' "$c" "$rss" "$fds" "$threads" \
        $(($(clients_now) - base_clients)) $(($(short_count source-outputs) - base_outputs)) \
        $(($(short_count sink-inputs) - base_inputs)) "$files" "$tmp" "$anon" "$mapped" | tee -a "$table"
}

warm=$((cycles >= 100 ? 50 : (cycles / 5 + 9) / 10 * 10))
# Play with no station chosen does nothing: choosing the first station plays it once. The second
# station gets Record Songs from the main menu, as a listener turns it on for a station.
call Next
wait_status Playing
call Next
wait_status Playing
songs_on() { control Zorvita Trigger string:"Record Songs" | grep -q 'boolean true'; }
wait_for "Record Songs to be offered" songs_on
call Previous
wait_status Playing
call Stop
wait_status Stopped
check_songs 0
songs=0
songs_incomplete=0
head -1 "$table"
sample 0
skin=Aurora
# SIGUSR1 ends the run after the cycle under way, with the table and summary of the cycles done
# (for a run that cannot finish in the time there is).
stop_early=0
trap 'stop_early=1' USR1
for ((c = 1; c <= cycles; c++)); do
    if fault 4; then
        injected=$((injected + 1))
        stall_since
        start_proxy 2000 5 "$c"
        call Play
        settle_playing
        # More connections through the slow network: the cycle's switch and back, three times.
        for _ in 1 2 3; do
            if ((c % 2)); then call Next; else call Previous; fi
            settle_playing
            if ((c % 2)); then call Previous; else call Next; fi
            settle_playing
        done
    else
        call Play
        wait_status Playing
    fi
    sleep 1
    # Alternating keeps both stations in use whichever one the player starts on.
    if ((c % 2)); then call Next; else call Previous; fi
    if fault 4; then settle_playing; else wait_status Playing; fi
    sleep 1
    fault 4 && stall_note "slow network"
    if fault 2; then
        # The stream server goes and comes back on its address a second later.
        injected=$((injected + 1))
        stall_since
        stop_pid "$site_pid"
        sleep 1
        start_site "$port"
        sleep 3
        take_messages
        if [[ "$(status)" != Playing ]]; then
            call Play
            wait_status Playing
        fi
        stall_note "stream server"
    fi

    # The Record button: 5 s, then Stop saves it.
    press Zorvita PicRecord
    wait_for "the recording to start" recording_streams
    if fault 1; then
        sleep 2
        injected=$((injected + 1))
        stall_since
        kill -9 "$sound_pid"
        wait "$sound_pid" 2>/dev/null || true
        start_sound
        sleep 3
    elif fault 3; then
        sleep 2
        injected=$((injected + 1))
        stall_since
        prlimit --pid "$player_pid" --fsize=300000:
        asked() { [[ -n "$(message)" ]]; }
        wait_for "the full disk to be reported" asked
        # The disk has room again, as once the user has made some.
        prlimit --pid "$player_pid" --fsize=unlimited:
    else
        sleep 5
    fi
    if ((faults)); then
        if control Zorvita Shown string:PicRecordStop | grep -q 'boolean true'; then
            press Zorvita PicRecordStop
        fi
        take_messages
        check_recordings 1 < <(mp3s)
        if fault 1; then
            echo "after the sound server came back: $(status), $(short_count sink-inputs) playing streams" >>"$work/faults.log"
        fi
        # A player that stopped with the sound server is started again.
        if [[ "$(status)" != Playing ]]; then
            call Play
            wait_status Playing
            sleep 1
        fi
        fault 1 && stall_note "sound server"
        fault 3 && stall_note "disk full"
    else
    press Zorvita PicRecordStop
    wait_for "the recording to end" no_recording_streams
    # Saved, the player asks whether to listen to it: no.
    asked() { [[ -n "$(message)" ]]; }
    wait_for "the recording to be saved" asked
    [[ "$(message)" == "MP3 File created successfully."* ]] || fail "the recording says: $(message)"
    control Zorvita Answer string:No | grep -q 'boolean true' || fail "could not answer No"
    wait_for "the question to close" answered
    check_recordings 4 < <(mp3s)
    fi

    # The advanced recorder: opened from the window, 3 s recorded, saved, closed.
    press Zorvita PicAdvanceRec
    wait_for "the advanced recorder" has_owner org.zorvita.TestControl.Encoder
    # The user chooses the player's output (the null output's monitor) as the device.
    monitor() { control Encoder Items string:cboDev | sed -n 's/^ *string "\(.*[Mm]onitor.*\)"$/\1/p' | head -1; }
    listed() { [[ -n "$(monitor)" ]]; }
    wait_for "the advanced recorder's devices" listed
    control Encoder Select string:cboDev string:"$(monitor)" | grep -q 'boolean true' || fail "could not choose $(monitor)"
    press Encoder cmdDo
    wait_for "the advanced recorder to record" recording_streams
    sleep 3
    press Encoder cmdDo
    wait_for "the advanced recording to end" no_recording_streams
    saved() { [[ -n "$(message Encoder)" ]]; }
    wait_for "the advanced recording to be saved" saved
    if ((faults)); then
        message Encoder | head -1 | tr -d '\r' | sed 's/^/advanced recorder: /' >>"$work/faults.log"
    else
        [[ "$(message Encoder)" == "Successfully saved the MP3 File"* ]] || fail "the advanced recorder says: $(message Encoder)"
    fi
    control Encoder Answer string:OK | grep -q 'boolean true' || fail "could not answer OK"
    idle() { [[ "$(text_of Encoder LblStatus)" == "File Size: 0 Bytes "*"Length: 0:00" ]]; }
    wait_for "the advanced recording to be saved" idle
    control Encoder Close string:FrmRecorder | grep -q 'boolean true' || fail "could not close the advanced recorder"
    gone() { ! has_owner org.zorvita.TestControl.Encoder; }
    wait_for "the advanced recorder to close" gone
    check_recordings 2 < <(mp3s)

    call Stop
    wait_status Stopped
    check_songs
    search_directory
    ((c % 50 == 25)) && schedule_recording

    # Headlines on, then off again, each through the settings panel and OK.
    fault 4 && stall_since
    for _ in on off; do
        press Zorvita PicSettings
        press Zorvita ChkNews
        press Zorvita PicOK
        sleep 0.3
    done
    fault 4 && stall_note "slow network"
    # Another skin, through the same panel: the window is reloaded.
    if fault 0; then
        # Another program holds the settings store for 5 s.
        injected=$((injected + 1))
        "$lock_helper" hold-store-lock "$XDG_CONFIG_HOME/Zorvita/registry.json" >"$work/lock.out" 2>&1 &
        lock_pid=$!
        locked() { grep -qs '^locked' "$work/lock.out"; }
        wait_for "the settings store to be locked" locked
        locked_at=$SECONDS
        stall_since
    fi
    press Zorvita PicSettings
    control Zorvita Select string:LstSkins string:"$skin" | grep -q 'boolean true' || fail "no skin $skin"
    press Zorvita PicOK
    if fault 0; then
        take_messages
        while ((SECONDS - locked_at < 5)); do sleep 0.2; done
        stop_pid "$lock_pid"
        # Ended by a signal, the other program leaves its lock file; the player would take over
        # a stale lock, but it is the benchmark's own leftover, not the player's.
        rm -f "$XDG_CONFIG_HOME/Zorvita/registry.json.lock"
        # OK stored nothing, so the window still shows the panel's choice unsaved: close it.
        control Zorvita Shown string:PicOK | grep -q 'boolean true' && press Zorvita PicSettings
    fi
    if [[ "$skin" == Aurora ]]; then skin="Spider Man"; else skin=Aurora; fi
    shown() { control Zorvita Windows | grep -q '"FrmFM"'; }
    wait_for "the window after the skin change" shown
    ((faults)) && take_messages
    fault 0 && stall_note "settings store"
    no_message "after a skin change"
    # Minimised to the notification area, then raised through the media controls.
    press Zorvita PicMin
    minimised() { control Zorvita Windows | grep -q '"FrmFM (minimised)"'; }
    wait_for "the window to be minimised" minimised
    dbus-send --session --print-reply --dest=$name $path org.mpris.MediaPlayer2.Raise >/dev/null
    wait_for "the window to come back" shown
    wait_status Stopped
    # The network is quick again for the next cycle.
    fault 4 && start_proxy 0 0 1

    if ((c % 10 == 0)); then
        sample "$c"
        ((c == warm)) && files_in "${folders[@]}" >"$work/files.warm"
    fi
    if ((stop_early && c < cycles)); then
        echo "stopped after $c of $cycles cycles" >&2
        ((c % 10 == 0)) || sample "$c"
        cycles=$c
        # A run shorter than its warm-up measures growth from its first sample.
        if ((c < warm)); then
            warm=0
            files_in "${folders[@]}" >"$work/files.warm"
        fi
        break
    fi
done

# A run that does not end on a tenth cycle is sampled at its end too.
if ((cycles % 10 != 0)) && [[ "$(tail -1 "$table" | awk '{print $1}')" != "$cycles" ]]; then
    sample "$cycles"
fi

# Quit, then count what outlived the player.
# The player ends at once, before it answers.
dbus-send --session --print-reply --dest=$name $path org.mpris.MediaPlayer2.Quit >/dev/null 2>&1 || true
for ((w = 0; w < 100; w++)); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$player_pid" 2>/dev/null; then
    echo "the player did not quit within 10 s" >&2
    left_player=1
else
    left_player=0
fi
wait "$player_pid" 2>/dev/null || true
[[ -z "${wrapper_pid:-}" ]] || wait "$wrapper_pid" 2>/dev/null || true
player_pid=""
# The songs saved last.
check_songs 0
left_sound=$(($(clients_now) - base_clients + $(short_count source-outputs) - base_outputs +
    $(short_count sink-inputs) - base_inputs))
left_tmp=$(files_in "$work/tmp" | wc -l)
left_new=$(files_in "${folders[@]}" | comm -13 "$work/files.warm" - | wc -l)
left=$((left_player + left_sound + left_tmp + left_new))
if ((left_tmp + left_new > 0)); then
    echo "files left behind:"
    { files_in "$work/tmp"; files_in "${folders[@]}" | comm -13 "$work/files.warm" -; } | sed "s|$work/||"
fi

cp "$table" "$out/$name_of_run.txt"
read -r _ first_rss first_fds first_threads _ < <(sed -n 2p "$table")
gnuplot <<GNUPLOT
set terminal pngcairo size 800,480 font "sans,10"
set output "$out/$name_of_run.png"
set title "$( ((faults)) && echo 'Soak with faults' || echo Soak): $cycles cycles (play, switch, songs, record, advanced recorder, directory, schedule, headlines, skin, minimise)" noenhanced
set xlabel "cycle"
set ylabel "% of the first sample"
set y2label "sound-server streams"
set y2tics
set y2range [0:*]
set ytics nomirror
set key bottom right
set grid
plot "$table" using 1:(\$2 / $first_rss * 100) with linespoints title "resident memory", \
     "" using 1:(\$3 / $first_fds * 100) with linespoints title "open descriptors", \
     "" using 1:(\$4 / $first_threads * 100) with linespoints title "threads", \
     "" using 1:(\$5 + \$6 + \$7) axes x1y2 with steps title "clients + streams"
GNUPLOT
if ((faults)); then
    echo "faults: $injected injected; the player said (times, first line):"
    sort "$work/faults.log" | uniq -c | sort -rn
    printf 'responsiveness after each fault (the longest the window thread was busy; a repaint may take 100 ms):'
    sep=" "
    for kind in "sound server" "stream server" "disk full" "settings store" "slow network"; do
        [[ -n "${worst_stall[$kind]:-}" ]] || continue
        ms=${worst_stall[$kind]}
        printf '%s%s %d ms of %d%s' "$sep" "$kind" "$ms" "${stall_count[$kind]}" \
            "$( ((ms > 100)) && echo ' (over)')"
        sep=", "
    done
    echo
fi
echo "recordings: $recorded made ($scheduled of them scheduled), $((recorded - bad)) valid MP3 with the tone"
echo "songs: $songs saved ($songs_incomplete marked incomplete), $((songs - songs_bad)) valid MP3"
echo "directory: $searches searches, $((searches ? found_total / searches : 0)) stations found on average"
awk -v warm="$warm" -v cycles="$cycles" -v left="$left" '
    NR == 1 { next }
    $1 == warm { r = $2; f = $3; t = $4; s = $5 + $6 + $7 }
    { lr = $2; lf = $3; lt = $4; ls = $5 + $6 + $7 }
    function pct(a, b) { return b > 0 ? sprintf("%.1f", (a - b) * 100 / b) : "n/a" }
    END {
        printf "soak: %d cycles; growth after warm-up: rss %s%%, fds %s%%, threads %s%%, streams %d; left behind: %d\n",
            cycles, pct(lr, r), pct(lf, f), pct(lt, t), ls - s, left
    }' "$table"
