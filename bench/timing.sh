# Sourced by the bench/run-*.sh scripts: one warm-up round, then RUNS rounds in which the tools take
# turns (a slow spell of the shared machine falls on all of them alike), then the median of each.
# The sourcing script defines run_tool TOOL, which runs TOOL once and adds its time to times[TOOL];
# root is the repository.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
declare -A times med

# require_built PROGRAM...: the programs (paths in build/linux) are there, else the command that
# builds them, and the script ends.
require_built() { require_built_in linux "$@"; }

# require_built_in BUILD PROGRAM...: the same for the programs of build/BUILD (linux or windows).
require_built_in() {
  local build=$1 program targets=()
  shift
  for program in "$@"; do targets+=("$(basename "${program%.exe}")"); done
  for program in "$@"; do
    [ -x "$root/build/$build/$program" ] || {
      echo "build first: cmake --build build/$build --target ${targets[*]}" >&2
      exit 1
    }
  done
}

# on_display COMMAND...: runs the command in place of the script, from the repository, on the display
# in DISPLAY or, when it is unset, on one of xvfb-run's own.
on_display() {
  cd "$root"
  if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
  fi
  exec xvfb-run -a "$@"
}

# Runs the command and adds its wall time in microseconds to times[TOOL].
time_us() {
  local tool=$1 start end
  shift
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  times[$tool]+="$(((end - start) / 1000)) "
}

# alternate_runs RUNS TOOL...: a warm-up round that is not kept, then RUNS rounds of every tool in turn.
alternate_runs() {
  local runs=$1 tool i
  shift
  for tool in "$@"; do
    run_tool "$tool"
    times[$tool]=""
  done
  for ((i = 0; i < runs; i++)); do
    for tool in "$@"; do run_tool "$tool"; done
  done
}

# The median of the blank-separated numbers on standard input.
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# take_medians TOOL...: med[TOOL] for every tool.
take_medians() {
  local tool
  for tool in "$@"; do med[$tool]=$(echo "${times[$tool]}" | median); done
}

# print_medians TOOL...: takes the medians, then a line for each tool: its median in ms and its runs.
print_medians() {
  local tool
  take_medians "$@"
  for tool in "$@"; do
    printf '%-14s median %7.1f ms   runs(us): %s\n' "$tool" "$(echo "${med[$tool]} / 1000" | bc -l)" "${times[$tool]}"
  done
}
