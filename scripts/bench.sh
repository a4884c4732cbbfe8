#!/usr/bin/env bash
# Checks the vector tanh against std::tanh on every float (ceilora-tanh-check, a few minutes),
# measures what an open editor costs a host playing in real time and what instances with closed
# editors cost an idle host (both under xvfb-run), runs the benchmarks (medians of repeated,
# interleaved runs, then the engine's ratio to its floor and to the previous engine), and times
# ceilora-render on a 10-minute stereo 48 kHz file: wall-clock time and peak memory, the cost of
# its loudness report, its speed-up with --jobs, the cost of a loudness target, of delivering an
# MP3 and of holding a target on the decoded MP3. Further
# arguments go to the benchmark executable (for example --benchmark_filter=Engine). Last, a day of
# audio through the processor with random automation (ceilora_long_run, a few minutes): its time,
# largest output, finiteness and hourly speed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

[ -f "$build/CMakeCache.txt" ] || bash "$root/scripts/build.sh"
cmake --build "$build" --target ceilora_tanh_check ceilora_editor_load ceilora_idle_cost ceilora_benchmarks ceilora-render ceilora_long_run
"$build/tools/ceilora-tanh-check"
xvfb-run -a "$build/benchmarks/ceilora_editor_load"
xvfb-run -a "$build/benchmarks/ceilora_idle_cost"
"$build/benchmarks/ceilora_benchmarks" --benchmark_repetitions=9 --benchmark_min_time=0.3 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten minutes of 16-bit stereo PCM: ten different seconds of a tone under decaying noise hits,
# repeated. Arguments: file, seed, tone level, tone frequency, hit level, hit period and decay (in
# samples), and how much louder each of the ten seconds' hits get.
write_test_file() {
    python3 - "$@" <<'PYTHON'
import array, math, random, sys, wave
path, seed, tone, frequency, hit, period, decay, growth = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:])
rate, seconds = 48000, 600
random.seed(seed)
pieces = []
for piece in range(10):
    samples = array.array("h")
    for n in range(rate):
        level = hit * math.exp(-(n % int(period)) / decay) * (1.0 + piece * growth)
        for channel in range(2):
            value = tone * math.sin(2 * math.pi * frequency * (2 + channel) / 2 * n / rate) + level * random.uniform(-1, 1)
            samples.append(max(-32767, min(32767, int(value * 32767))))
    pieces.append(samples.tobytes())
with wave.open(path, "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    for second in range(seconds):
        out.writeframes(pieces[second % 10])
PYTHON
}

# A tone under loud noise bursts.
write_test_file "$work/ten-minutes.wav" 1 0.25 220 0.8 12000 1500 0.111111111

echo
echo "ceilora-render on 10 minutes of stereo 48 kHz audio (three runs):"
for run in 1 2 3; do
    /usr/bin/time -v "$build/ceilora-render" "$work/ten-minutes.wav" "$work/rendered.wav" > /dev/null 2> "$work/time.txt"
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    memory=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "  run $run: $wall wall clock, peak memory $((memory / 1024)) MiB"
done

# The delivery figures: what the loudness report costs, what --jobs gains, and what a loudness
# target costs, each as a ratio of wall-clock times of the same machine's runs.
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

echo
plain=$(seconds "$build/ceilora-render" "$work/ten-minutes.wav" "$work/rendered.wav" --no-loudness)
measured=$(seconds "$build/ceilora-render" "$work/ten-minutes.wav" "$work/rendered.wav")
echo "Loudness and true peak of input and output: ${measured} s against ${plain} s without (--no-loudness), $(ratio "$measured" "$plain")x"

mkdir -p "$work/batch"
python3 - "$work/ten-minutes.wav" "$work/batch" <<'PYTHON'
import sys, wave
with wave.open(sys.argv[1]) as source:
    parameters = source.getparams()
    for index in range(8):
        with wave.open(f"{sys.argv[2]}/take{index}.wav", "wb") as take:
            take.setparams(parameters)
            take.writeframes(source.readframes(48000 * 60))
PYTHON
one=$(seconds "$build/ceilora-render" "$work"/batch/take*.wav --output-dir "$work/batch-out" --jobs 1)
two=$(seconds "$build/ceilora-render" "$work"/batch/take*.wav --output-dir "$work/batch-out" --jobs 2)
echo "8 one-minute files: ${one} s with --jobs 1, ${two} s with --jobs 2, $(ratio "$one" "$two")x faster"

# A target that takes limiting: short, sharp hits over a quiet tone, peaks far over the loudness.
write_test_file "$work/dynamic.wav" 2 0.06 196 0.54 8000 400 0.066666667
one_render=$(seconds "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.wav")
/usr/bin/time -f %e -o "$work/target-time.txt" "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.wav" \
    --target-lufs -14 --ceiling -1 > "$work/target.txt"
target=$(tail -n 1 "$work/target-time.txt")
sed -n -e 's/^Target *//p' -e 's/^Loudness *//p' -e 's/^ *output  /output  /p' "$work/target.txt"
echo "A 10-minute file to -14 LUFS under -1 dBTP: ${target} s against ${one_render} s for one render, $(ratio "$target" "$one_render")x"

# Delivery: the same render to MP3 and to WAV, and a loudness target held on the decoded MP3
# against the same target on WAV; the MP3 target may take at most the WAV target's search plus
# three encodes and decodes (each at most one render to MP3, measured as decoded).
wav_render=$(seconds "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.wav")
mp3_render=$(seconds "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.mp3")
echo "A 10-minute file to MP3 (128 kbps, read back and measured): ${mp3_render} s against ${wav_render} s to WAV, $(ratio "$mp3_render" "$wav_render")x"
pcm_target=$(seconds "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.wav" --target streaming)
/usr/bin/time -f %e -o "$work/target-time.txt" "$build/ceilora-render" "$work/dynamic.wav" "$work/rendered.mp3" \
    --target streaming > "$work/target.txt"
mp3_target=$(tail -n 1 "$work/target-time.txt")
sed -n -e 's/^Target *//p' -e 's/^ *output  /output  /p' "$work/target.txt"
allowed=$(python3 -c "import sys; print(f'{float(sys.argv[1]) + 3 * float(sys.argv[2]):.2f}')" "$pcm_target" "$mp3_render")
echo "--target streaming: ${mp3_target} s to MP3 against ${pcm_target} s to WAV; at most ${allowed} s allowed (WAV target plus three MP3 renders)"

echo
"$build/benchmarks/ceilora_long_run"
