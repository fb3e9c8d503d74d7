#!/usr/bin/env bash
# Set up (see setup.sh), then run every test (all labels) and print ctest's summary; then the
# tests that play and record (label "sound") once more against PipeWire with its pulse server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd "${ZORVITA_BUILD_DIR:-build}"
status=0
ctest --output-on-failure --timeout 600 -j2 "$@" || status=$?
echo "The sound tests on PipeWire:"
ZORVITA_TEST_SOUND_SERVER=pipewire ctest --output-on-failure --timeout 600 -j2 -L sound "$@" ||
    status=$?
exit "$status"
