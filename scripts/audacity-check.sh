#!/usr/bin/env bash
# Renders a file through Ceilora.lv2 in Debian's Audacity, as a user of that editor does, and
# compares each result with ceilora-render --no-align at the same settings, sample for sample:
# the defaults, a factory preset from the effect's preset menu, and a user preset with three
# settings of its own (Audacity's scripting applies an LV2 effect's settings only as presets).
# Audacity runs on a private X server (xvfb-run) with a fresh configuration, driven through its
# scripting pipe (mod-script-pipe); only the built bundle is on its LV2 path. Needs a full build
# (scripts/build.sh). Not part of the test suite: it takes a minute and drives a whole editor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bundles="$root/build/Ceilora_artefacts/Release/LV2"
render="$root/build/ceilora-render"
module=/usr/lib/audacity/modules/mod-script-pipe.so
to_pipe="/tmp/audacity_script_pipe.to.$(id -u)"
from_pipe="/tmp/audacity_script_pipe.from.$(id -u)"

# The editor is no dependency of the build or the tests, so it is installed here, on first use.
if [ ! -e "$module" ]; then
    as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends audacity
fi

for needed in "$bundles/Ceilora.lv2/libCeilora.so" "$render" "$module"; do
    [ -e "$needed" ] || { echo "error: $needed is missing; run scripts/build.sh (and scripts/setup.sh) first" >&2; exit 1; }
done

# Its scripting pipes have fixed names, one pair per user.
if pgrep -u "$(id -u)" -x audacity > /dev/null; then
    echo "error: Audacity is running, and would hold the scripting pipe; close it first" >&2
    exit 1
fi

rm -f "$to_pipe" "$from_pipe"

work=$(mktemp -d)
audacity_group=""

finish() {
    [ -z "$audacity_group" ] || stop_audacity
    rm -rf "$work"
}
trap finish EXIT

# Audacity keeps an effect's settings under the base64 of its identifier, with '=' escaped.
effect_key=$(printf 'Effect_LV2_Pelmar_Ceilora' | base64 | sed 's/=/\\=/g')
config="$work/config/audacity"
mkdir -p "$config"

# The scripting module on, without the question a new module raises; WAV exports in 32-bit float
# (libsndfile's WAV major format 0x10000, float subtype 6), so that nothing is dithered.
cat > "$config/audacity.cfg" <<EOF
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF

# A user preset as the effect dialog's "Save Preset..." stores it: each input port by its name,
# with spaces and "/\:=" turned into "_".
cat > "$config/pluginsettings.cfg" <<EOF
[pluginsettings/base64\\:$effect_key/private/UserPresets/Three Settings]
Parameters=Enabled="1" Free_Wheeling="0" LookAhead_(ms)="3" Output_Trim_(dB)="1.5" Release_(ms)="20" SoftClip_(0..1)="0.15" Threshold_(dBFS)="-6"
EOF

# Three seconds of a loud and quiet stereo tone with noise, at 48 kHz in 32-bit float.
python3 - "$work/input.wav" <<'EOF'
import math, random, struct, sys
random.seed(25)
frames = bytearray()
for i in range(3 * 48000):
    level = 1.8 if (i // 4000) % 2 == 0 else 0.3
    for channel in range(2):
        frames += struct.pack('<f', level * math.sin(0.03 * i * (channel + 1)) + 0.1 * (random.random() - 0.5))
header = b'RIFF' + struct.pack('<I', 36 + len(frames)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 3, 2, 48000, 48000 * 8, 8, 32)
open(sys.argv[1], 'wb').write(header + b'data' + struct.pack('<I', len(frames)) + frames)
EOF

start_audacity() {
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LV2_PATH="$bundles" \
        setsid xvfb-run -a -s "-screen 0 1280x1024x24" audacity > "$work/audacity.log" 2>&1 &
    audacity_group=$!
}

stop_audacity() {
    kill -TERM -- "-$audacity_group" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$audacity_group" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$audacity_group" 2>/dev/null || true
    audacity_group=""
    rm -f "$to_pipe" "$from_pipe"
}

# A first start registers the plug-ins it finds (Ceilora among them, or the scan found it
# incompatible) and answers no script until then; the second one runs the cases.
start_audacity
for _ in $(seq 600); do grep -qs "urn:pelmar:ceilora" "$config/pluginregistry.cfg" && break; sleep 0.1; done
sleep 2
stop_audacity
grep -A12 "urn:pelmar:ceilora" "$config/pluginregistry.cfg" | grep -q "^Valid=1" \
    || { echo "error: Audacity did not register Ceilora.lv2 as a valid effect" >&2; exit 1; }
echo "Audacity registered Ceilora.lv2 as a valid effect"
start_audacity

for _ in $(seq 600); do [ -p "$from_pipe" ] && break; sleep 0.1; done
[ -p "$from_pipe" ] || { echo "error: Audacity opened no scripting pipe; its output:" >&2; cat "$work/audacity.log" >&2; exit 1; }

# Each case: a name, the effect command's preset argument (empty: the settings as they are) and
# ceilora-render's options for the same settings.
python3 - "$work" "$render" "$to_pipe" "$from_pipe" <<'EOF'
import struct, subprocess, sys
import time
work, render, to_pipe, from_pipe = sys.argv[1:]

def exchange(text):
    """The reply to a command, or None when Audacity closed the pipe (while it still starts up)."""
    to_audacity.write(text + '\n')
    to_audacity.flush()
    reply = ''
    while not reply.endswith('\n\n'):
        line = from_audacity.readline()
        if line == '':
            return None
        reply += line
    return reply

# Audacity opens its pipes before it has finished starting; a harmless command tells when it listens.
for attempt in range(60):
    to_audacity, from_audacity = open(to_pipe, 'w'), open(from_pipe, 'r')
    if exchange('GetInfo: Type=Tracks') is not None:
        break
    time.sleep(1)
else:
    raise SystemExit('Audacity never answered on its scripting pipe')

def command(text):
    reply = exchange(text)
    if reply is None or 'BatchCommand finished: OK' not in reply:
        raise SystemExit('Audacity failed "' + text + '":\n' + (reply or '(it closed the pipe)'))

def samples(path):
    data, at = open(path, 'rb').read(), 12
    while at < len(data):
        chunk, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if chunk == b'fmt ':
            bits = struct.unpack('<H', data[at + 22:at + 24])[0]
        if chunk == b'data':
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if bits != 32:
        raise SystemExit(path + ' holds ' + str(bits) + '-bit samples, not 32-bit float')
    return struct.unpack('<%df' % (len(body) // 4), body)

cases = [('defaults', '', []),
         ('factory preset "Brick Wall"', 'Factory Preset:Brick Wall', ['--preset', 'Brick Wall']),
         ('user preset: threshold -6, release 20, trim 1.5', 'User Preset:Three Settings',
          ['--set', 'threshold=-6', '--set', 'release=20', '--set', 'trim=1.5'])]
failures = 0

for name, preset, options in cases:
    exported, expected = work + '/audacity.wav', work + '/expected.wav'
    command('RemoveTracks:')
    command('Import2: Filename="' + work + '/input.wav"')
    command('SelectAll:')
    command('Ceilora:' + (' Use_Preset="' + preset + '"' if preset else ''))
    command('Export2: Filename="' + exported + '" NumChannels=2')
    subprocess.run([render, work + '/input.wav', expected, '--no-align', '--bits', '32'] + options,
                   check=True, stdout=subprocess.DEVNULL)
    a, b = samples(exported), samples(expected)
    differing = sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))
    print('%-50s %d of %d samples differ' % (name, differing, max(len(a), len(b))))
    failures += differing != 0

sys.exit(1 if failures else 0)
EOF
