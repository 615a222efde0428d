#!/usr/bin/env bash
# The game beside the floor program (bench/floor.cpp) in real windows under a virtual X display:
# start-up to the first presented frame, peak memory there, the question-screen frame; over one
# whole game in a real window the frames in every result screen's slide, the longest frame in
# any transition and the peak memory beside the first frame's, with the floor's cross-fade from
# the start screen run just before and after each game for its longest frame; a static screen's
# cost, and the stripped binary and baked assets. Prints Markdown tables on stdout; progress on
# stderr.
#
#   bench/run.sh BUILD_DIR        (make bench builds BUILD_DIR in release mode first)
# Environment: BENCH_RUNS (interleaved runs per figure, default 7), BENCH_CPUS (cores the
# measured programs are pinned to, default 0,1), BENCH_GAME=0 to skip the whole-game runs
# (one game at each size and renderer, about 100 s each, and two floor fade runs of about 6 s).
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
game="$build/zorna-quiz"
floor="$build/bench/zq_floor"
assets="$build/assets"
runs=${BENCH_RUNS:-7}
cpus=${BENCH_CPUS:-0,1}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb taskset /usr/bin/time strip; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

# A display of our own: -displayfd picks a free number, so parallel test runs are left alone.
Xvfb -displayfd 3 -screen 0 1400x2200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
# A sound device that always opens, so the game's sound path is part of every figure.
export SDL_AUDIODRIVER=dummy

data="$work/data"
mkdir -p "$data"
game_args=(--data-dir "$data" --asset-dir "$assets" --seed 1)

# median, min and max of the numbers on stdin: "MEDIAN MIN MAX"
stats() { sort -g | awk '{v[NR]=$1} END {if (NR==0) {print "- - -"; exit}
  m = NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; print m, v[1], v[NR]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

# One timed run: wall milliseconds and peak KiB of the whole process, appended to FILE.
timed() {
  local out=$1; shift
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/peak" taskset -c "$cpus" "$@" >/dev/null 2>>"$work/stderr.log"
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(tail -n 1 "$work/peak")" >>"$out"
}

# Interleaved first-frame runs of the game and the floor: "ms KiB" lines in two files.
first_frame() {
  local renderer=$1 screen=$2 tag="$1-$2"
  for _ in $(seq "$runs"); do
    timed "$work/ff-game-$tag" "$game" "${game_args[@]}" --screen "$screen" --renderer "$renderer" \
      --exit-after-first-frame
    timed "$work/ff-floor-$tag" "$floor" --asset-dir "$assets" --screen "$screen" \
      --renderer "$renderer" --exit-after-first-frame
  done
}

bench_ms() { sed -n 's/^bench-frames: .* median \([0-9.]*\) ms.*/\1/p'; }

# Interleaved forced-redraw runs of the question screen; each run's median frame is kept.
frames() {
  local renderer=$1 screen=$2 tag="$1-$2"
  for _ in $(seq "$runs"); do
    taskset -c "$cpus" "$game" "${game_args[@]}" --screen "$screen" --renderer "$renderer" \
      --tap startButton --bench-frames 60 2>&1 >/dev/null | bench_ms >>"$work/fr-game-$tag"
    taskset -c "$cpus" "$floor" --asset-dir "$assets" --screen "$screen" --renderer "$renderer" \
      --bench-frames 60 2>&1 >/dev/null | bench_ms >>"$work/fr-floor-$tag"
  done
}

# The correct answer of every question, in order.
mapfile -t correct < <(sed -n 's/.*"correctAnswer": *\([0-9]\).*/\1/p' "$assets/questions.json")

# One whole game in a real window, every answer right: the start screen, 50 questions, the five
# ads after questions 8 to 40, and the final panels. Its frame log goes to FILE, its peak
# resident KiB to FILE.peak.
whole_game() {
  local renderer=$1 screen=$2 log=$3 taps=(--tap startButton)
  local q=0
  for c in "${correct[@]}"; do
    q=$((q + 1))
    taps+=(--tap "answer$c")
    # The result screens after questions 8, 16, 24, 32 and 40 show an ad over the slide.
    if [ $((q % 8)) -eq 0 ] && [ "$q" -le 40 ]; then taps+=(--tap adCloseButton); fi
    taps+=(--tap nextButton)
  done
  /usr/bin/time -f %M -o "$log.peak" taskset -c "$cpus" "$game" "${game_args[@]}" \
    --screen "$screen" --renderer "$renderer" "${taps[@]}" --bench-frames 1 --frame-log \
    2>"$log" >/dev/null
}

# Frames presented in each result screen's slide: those in the 1000 ms after the first frame
# that follows a tap on an answer. Frames keep a beat of 30 a second, so that is 30 when none
# is missed, whatever the phase of the tap. A frame is logged at the time its pass woke, which
# can be a millisecond or two after its beat (the wait counts whole milliseconds), so the 30th
# frame, due at 1000 ms, counts up to 1002 ms; the 31st is due at 1034 ms (a slide whose first
# frame was late for the beat before, just ahead of the next, holds 31 beats and shows 31). Prints "SLIDES MIN MAX FULL": the slides seen, the
# fewest and most frames in one, and how many held all 30.
slide_counts() {
  awk '/^tap answer/ {if (open) counts[++k] = n; open = 1; have = 0; n = 0; next}
       /^tap / {next}
       /^frame/ && open {t = substr($2, 3) + 0
         if (!have) {first = t; have = 1} else if (t <= first + 1002) n++
         else {counts[++k] = n; open = 0}}
       END {if (open) counts[++k] = n
         min = 1e9; max = 0; full = 0
         for (i = 1; i <= k; i++) {if (counts[i] < min) min = counts[i]
           if (counts[i] > max) max = counts[i]; if (counts[i] >= 30) full++}
         print k, (k ? min : 0), max, full}' "$1"
}

# The longest frame after the first tap (every frame from there is part of a fade, the slide,
# an overlay or the final panels' entrance) and the tap it followed; then how many frames took
# longer than one 33 ms beat, of how many. Reads the game's frame log and the floor's fade log
# alike. Prints "MS TAP OVER FRAMES".
longest_transition_frame() {
  awk '/^tap / {if (started) last = $2; else if ($2 == "startButton") {started = 1; last = $2}; next}
       /^frame/ && started {d = substr($3, 6) + 0; n++; if (d > max) {max = d; at = last}
         if (d > 33.3) over++}
       END {printf "%.1f %s %d %d\n", max, at, over, n}' "$@"
}

# The floor's five cross-fades from the start screen to question 1, 15 beats each; its frame
# log is appended to FILE.
floor_fades() {
  local renderer=$1 screen=$2 log=$3
  taskset -c "$cpus" "$floor" --asset-dir "$assets" --screen "$screen" --renderer "$renderer" \
    --fade-frames 15 2>>"$log" >/dev/null
}

# A static start screen over 5 s: frames presented, CPU and thread wake-ups.
static_screen() {
  local renderer=$1 screen=$2 log="$work/static.log"
  taskset -c "$cpus" "$game" "${game_args[@]}" --screen "$screen" --renderer "$renderer" \
    --frame-log >/dev/null 2>"$log" &
  local pid=$!
  # Past start-up and the sound device closing after its first silent seconds.
  sleep 3
  local ticks0 switches0 frames0
  ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  switches0=$(cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}')
  frames0=$(grep -c '^frame' "$log" || true)
  sleep 5
  local ticks1 switches1 frames1
  ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  switches1=$(cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}')
  frames1=$(grep -c '^frame' "$log" || true)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  local hz
  hz=$(getconf CLK_TCK)
  echo "$((frames1 - frames0)) $(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" 'BEGIN {printf "%.1f", 100 * t / hz / 5}') $((switches1 - switches0))"
}

row_ms() {  # label, game file, floor file, column (1: ms, 2: KiB), divisor, unit
  local label=$1 gf=$2 ff=$3 col=$4 div=$5 unit=$6
  read -r gm gmin gmax < <(awk -v c="$col" -v d="$div" '{print $c / d}' "$gf" | stats)
  read -r fm fmin fmax < <(awk -v c="$col" -v d="$div" '{print $c / d}' "$ff" | stats)
  local r
  r=$(paste -d' ' <(awk -v c="$col" '{print $c}' "$gf") <(awk -v c="$col" '{print $c}' "$ff") |
      awk '$2 > 0 {print $1 / $2}' | stats | cut -d' ' -f1)
  printf '| %s | %.1f %s (%.1f–%.1f) | %.1f %s (%.1f–%.1f) | **%.2f×** |\n' \
    "$label" "$gm" "$unit" "$gmin" "$gmax" "$fm" "$unit" "$fmin" "$fmax" "$r"
}

echo "bench: $runs interleaved runs per figure, pinned to cores $cpus, display $DISPLAY" >&2
for renderer in accelerated software; do
  for screen in 800x1200 1080x1920; do
    echo "bench: first frame and question frame, $renderer, $screen" >&2
    first_frame "$renderer" "$screen"
    frames "$renderer" "$screen"
  done
done

echo "| figure | game | floor | game ÷ floor |"
echo "|---|---|---|---|"
for renderer in accelerated software; do
  for screen in 800x1200 1080x1920; do
    tag="$renderer-$screen"
    row_ms "first presented frame, $renderer, $screen" "$work/ff-game-$tag" "$work/ff-floor-$tag" 1 1000 ms
  done
done
for renderer in accelerated software; do
  for screen in 800x1200 1080x1920; do
    tag="$renderer-$screen"
    row_ms "peak RSS at the first frame, $renderer, $screen" "$work/ff-game-$tag" "$work/ff-floor-$tag" 2 1024 MiB
  done
done
for renderer in accelerated software; do
  for screen in 800x1200 1080x1920; do
    tag="$renderer-$screen"
    paste -d' ' "$work/fr-game-$tag" "$work/fr-floor-$tag" >"$work/fr-$tag"
    awk '{print $1}' "$work/fr-$tag" >"$work/fr-g"
    awk '{print $2}' "$work/fr-$tag" >"$work/fr-f"
    row_ms "question-screen frame, $renderer, $screen" "$work/fr-g" "$work/fr-f" 1 1 ms
  done
done

echo
echo "| figure | game |"
echo "|---|---|"
transitions=()
if [ "${BENCH_GAME:-1}" != 0 ]; then
  for renderer in accelerated software; do
    for screen in 800x1200 1080x1920; do
      echo "bench: whole game beside the floor's fades, $renderer, $screen" >&2
      log="$work/game-$renderer-$screen.log"
      fades="$work/fades-$renderer-$screen.log"
      floor_fades "$renderer" "$screen" "$fades"
      whole_game "$renderer" "$screen" "$log"
      floor_fades "$renderer" "$screen" "$fades"
      read -r slides smin smax sfull < <(slide_counts "$log")
      echo "| frames in each of the $slides slides of a whole game, $renderer, $screen | $smin–$smax of 30 ($sfull slides with all 30) |"
      read -r lms ltap lover lframes < <(longest_transition_frame "$log")
      read -r fms _ fover fframes < <(longest_transition_frame "$fades")
      transitions+=("| longest frame in any transition, $renderer, $screen | $lms ms (after the tap on $ltap); $lover of $lframes frames over 33 ms | $fms ms; $fover of $fframes frames over 33 ms | **$(ratio "$lms" "$fms")×** |")
      ff="$work/ff-game-$renderer-$screen"
      first_peak=$(awk '{print $2 / 1024}' "$ff" | stats | cut -d' ' -f1)
      awk -v a="$first_peak" -v b="$(cat "$log.peak")" -v r="$renderer" -v s="$screen" 'BEGIN {
        printf "| peak RSS over a whole game (at the first frame), %s, %s | %.1f MiB (%.1f MiB, %+.1f MiB) |\n",
          r, s, b / 1024, a, b / 1024 - a}'
      rss_q1=$(awk '/^tap nextButton/ {print substr($4, 5) / 1024; exit}' "$log")
      rss_q50=$(awk '/^tap nextButton/ {r = substr($4, 5) / 1024} END {print r}' "$log")
      awk -v a="$rss_q1" -v b="$rss_q50" -v r="$renderer" -v s="$screen" 'BEGIN {
        printf "| RSS after question 1 → after question 50, %s, %s | %.0f → %.0f MiB (%+.1f MiB) |\n",
          r, s, a, b, b - a}'
    done
  done
fi
echo "bench: static screen" >&2
read -r sframes scpu swakes < <(static_screen software 800x1200)
echo "| static start screen over 5 s (software, 800x1200) | $sframes frames, $scpu % CPU, $swakes thread wake-ups |"

cp "$game" "$work/stripped"
strip "$work/stripped"
echo "| stripped binary | $(stat -c %s "$work/stripped" | awk '{printf "%.2f MiB", $1 / 1048576}') |"
largest=$(find "$assets" -type f -printf '%s %P\n' | sort -rn | head -4 |
  awk '{s = s (NR > 1 ? ", " : "") $2 " " int($1 / 1024 + 0.5) " KiB"} END {print s}')
echo "| baked assets | $(du -sb "$assets" | awk '{printf "%.2f MiB", $1 / 1048576}'); largest: $largest |"
if [ "${#transitions[@]}" -gt 0 ]; then
  echo
  echo "| figure | game | floor (its cross-fade from the start screen, before and after the game) | game ÷ floor |"
  echo "|---|---|---|---|"
  printf '%s\n' "${transitions[@]}"
fi
echo
echo "$(date -u +%Y-%m-%d), $(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)), Xvfb, no GPU, pinned to cores $cpus; median of $runs interleaved runs (min–max)"
