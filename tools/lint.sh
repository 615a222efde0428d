#!/usr/bin/env bash
# make lint: shellcheck over every shell script in git, the clang-format check over every C++
# file in git, then clang-tidy (.clang-tidy) over the project's own sources, in parallel, using
# the build's compile_commands.json.
# Usage: tools/lint.sh BUILD_DIR [JOBS]. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?usage: tools/lint.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}

status=0
# The shell scripts: *.sh, and any other file whose first line starts it in a shell.
scripts=()
while IFS= read -r -d '' file; do
  if [[ $file == *.sh ]] || { [ -f "$file" ] && head -n1 -- "$file" | grep -qE '^#!.*\b(ba|da)?sh\b'; }; then
    scripts+=("$file")
  fi
done < <(git ls-files -z)
if ! shellcheck -- "${scripts[@]}"; then
  echo "lint: shellcheck found the problems above" >&2
  status=1
fi

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "lint: clang-format would change the files above (make format fixes them)" >&2
  status=1
fi

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "lint: no $build_dir/compile_commands.json; build first" >&2
  exit 1
fi
# The game's and the tools' sources the build compiles, with the game's headers checked through
# them. Not generated code, and not the tests or benchmarks: their frameworks' macros are most
# of the findings and most of the time.
root=$(pwd)
log="$build_dir/clang-tidy.log"
tidy_ok=1
run-clang-tidy -p "$build_dir" -quiet -j "$jobs" \
  "^$root/(app|ads|scenes|state|platform|tools)/" >"$log" 2>&1 || tidy_ok=0
# Any finding fails, not only the ones .clang-tidy would call errors.
if grep -qE "(warning|error):" "$log"; then tidy_ok=0; fi
if [ "$tidy_ok" -eq 0 ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "(warning|error):" -A3 >&2 || tail -20 "$log" >&2
  echo "lint: clang-tidy found the problems above (full log: $build_dir/clang-tidy.log)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "lint: shellcheck, clang-format and clang-tidy are clean" >&2
exit "$status"
