#!/usr/bin/env bash
# Runs the window tests given as arguments while another X server holds :99, the first display
# their own server tries, as on a machine where someone's xvfb-run is already up.
set -u
Xvfb :99 -nolisten tcp > /dev/null 2>&1 &
holder=$!
trap 'kill "$holder" 2> /dev/null; wait "$holder" 2> /dev/null' EXIT

# Held by this server or by another one already there.
for _ in $(seq 200); do
    [ -S /tmp/.X11-unix/X99 ] && break
    sleep 0.05
done

env -u DISPLAY "$@"
