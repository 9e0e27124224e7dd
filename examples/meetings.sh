#!/bin/sh
# Runs vadscan on every meeting of a list, each into a folder of its own: on
# this machine jobs=N meetings at once (xargs -P), or as one task of a cluster
# job array the meeting of one line (SLURM_ARRAY_TASK_ID, else index=).
#   examples/meetings.sh [bindir=build/bin] [workdir=examples-out/meetings] list=<file> [jobs=<cores>] [index=<line>]
# A list line is one meeting: a folder holding a vadscan.args (one argument a
# line, as meetgen writes it), or vadscan's arguments themselves, split at
# blanks and tabs and nothing else (no quotes, no $, no wildcards: nothing in
# a line runs; an argument with a blank needs the folder form). Empty lines
# and lines whose first word begins with # hold no meeting; lines count from
# 1, these included. Relative paths, on a line and in a vadscan.args alike,
# start from the list file's folder (vadscan runs there): meetgen called in
# that folder writes them so.
# The results of line <n> go to <workdir>/<n>/ under the file name of the
# outfile argument (its folder is not used), beside vadscan.args (the
# arguments run) and vadscan.stderr (vadscan's standard error and output).
# A line whose folder holds its whole results for the same arguments is not
# run again; a folder that holds other arguments fails its line, untouched.
set -eu
# sbatch runs a copy of the script from its spool folder; the original, beside
# its lib/, is the job's command (its path up to the first blank).
if [ ! -f "$(dirname "$0")/lib/args.sh" ] && [ -n "${SLURM_JOB_ID:-}" ]; then
  orig=$(scontrol show job "$SLURM_JOB_ID" | sed -n 's/^ *Command=\([^ ]*\).*/\1/p' | head -n 1)
  [ -f "$(dirname "$orig")/lib/args.sh" ] || { echo "examples/meetings.sh: cannot find the script beside its lib/ (job command '$orig')" >&2; exit 2; }
  exec sh "$orig" "$@"
fi
. "$(dirname "$0")/lib/args.sh"
LIST= JOBS= INDEX=
EXAMPLE_KEYS="list jobs index"
example_take() {
  case $1 in
    list) LIST=$2 ;;
    jobs) JOBS=$2 ;;
    index) INDEX=$2 ;;
    *) return 1 ;;
  esac
}
example_args meetings vadscan "$@"
me=examples/meetings.sh
refuse() { echo "$me: $*" >&2; exit 2; }
# A count as the shell's arithmetic reads it: digits without a leading zero
# (no octal), short enough for any shell.
whole() { case $1 in '' | 0* | *[!0-9]* | ??????????*) return 1 ;; esac; }

[ -n "$LIST" ] || refuse "no list given (list=<file>, one meeting a line)"
[ -f "$LIST" ] || refuse "no list file '$LIST'"
[ -z "$JOBS" ] || whole "$JOBS" || refuse "jobs '$JOBS' is not a whole number above 0"
INDEX=${INDEX:-${SLURM_ARRAY_TASK_ID:-}}
lines=$(awk 'END { print NR }' "$LIST")
if [ -n "$INDEX" ]; then
  whole "$INDEX" || refuse "index '$INDEX' is not a line number (lines count from 1)"
  [ "$INDEX" -le "$lines" ] || refuse "index $INDEX is past the last line ($lines) of '$LIST'"
fi
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
listdir=$(cd "$(dirname "$LIST")" && pwd)
LIST=$listdir/$(basename "$LIST")
cr=$(printf '\r')

# failed N STATUS TEXT: the line that says line N failed, on stderr.
failed() { echo "$me: line $1: status $2: $3" >&2; }

# all_there DIR BASE CHANNELS: every result vadscan names for its outfile
# DIR/BASE: the global transcript, the min/max report, the four intermediate
# transcripts and one transcript a channel (.trs, or .fwise in the FrameWise mode).
all_there() {
  for r in "" .log -BeforeMLThres.trs -AfterMLThresBeforeCorrel.trs -AfterPZMCorrel.trs -AfterCorrelAndPZMCorrel.trs; do
    [ -f "$1/$2$r" ] || return 1
  done
  i=0
  while [ "$i" -lt "$3" ]; do
    [ -f "$1/$2.$i.trs" ] || [ -f "$1/$2.$i.fwise" ] || return 1
    i=$((i + 1))
  done
}

# run_line N: the meeting of line N; one line on stdout when it ran, was
# there or is none, else the failed line on stderr and status 1.
run_line() {
  n=$1
  line=$(sed -n "${n}{p;q;}" "$LIST")
  line=${line%"$cr"}
  set -f
  # Deliberately unquoted: field splitting alone, the only reading a line gets.
  # shellcheck disable=SC2086
  set -- $line
  set +f
  case ${1:-#} in '#'*) echo "line $n: no meeting"; return 0 ;; esac
  cd "$listdir"
  if [ $# -eq 1 ]; then
    [ -d "$1" ] || { failed "$n" 2 "'$1' is not a folder (a line of one word names a folder holding vadscan.args)"; return 1; }
    [ -f "$1/vadscan.args" ] || { failed "$n" 2 "no vadscan.args in '$1'"; return 1; }
    args=$1/vadscan.args
    set --
    while IFS= read -r a || [ -n "$a" ]; do set -- "$@" "$a"; done < "$args"
  fi
  # vadscan's layout: 4 parameter files, the channels, the mix, the outfile,
  # M table microphones, M, and maybe skip=.
  prev= last=
  for a do prev=$last last=$a; done
  skip=0
  case $last in skip=*) skip=1 last=$prev ;; esac
  whole "$last" || { failed "$n" 2 "'$last' is not a table-microphone count (vadscan's last argument)"; return 1; }
  channels=$(($# - skip - last - 7))
  [ "$channels" -ge 1 ] || { failed "$n" 2 "$# arguments are too few for vadscan with $last table microphones"; return 1; }
  dir=$WORK/$n
  at=0
  for a do
    at=$((at + 1))
    if [ "$at" -eq $((channels + 6)) ]; then
      base=${a##*/}
      case $base in
        '' | . | .. | vadscan.args | vadscan.stderr)
          failed "$n" 2 "the outfile '$a' gives no file name of its own in $dir"
          return 1
          ;;
      esac
      a=$dir/$base
    fi
    set -- "$@" "$a"
    shift
  done
  mkdir -p "$dir"
  if [ -f "$dir/vadscan.args" ]; then
    printf '%s\n' "$@" | cmp -s - "$dir/vadscan.args" ||
      { failed "$n" 2 "$dir holds the results of other arguments (its vadscan.args); remove it to run this line"; return 1; }
    if all_there "$dir" "$base" "$channels"; then
      echo "line $n: results there, not run again"
      return 0
    fi
  fi
  printf '%s\n' "$@" > "$dir/vadscan.args"
  status=0
  "$BIN/vadscan" "$@" > "$dir/vadscan.stderr" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { failed "$n" "$status" "vadscan failed, see $dir/vadscan.stderr"; return 1; }
  all_there "$dir" "$base" "$channels" || { failed "$n" 0 "vadscan left results missing in $dir"; return 1; }
  echo "line $n: ran, results in $dir"
}

mkdir -p "$WORK" && cd "$WORK"
WORK=$(pwd)

# A task runs its line with the CPUs the scheduler gave it.
if [ -n "$INDEX" ]; then
  if [ -z "${VAD_THREADS:-}" ]; then
    cpus=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-}}
    if [ -n "$cpus" ] && whole "$cpus"; then export VAD_THREADS="$cpus"; fi
  fi
  run_line "$INDEX"
  exit
fi

# On this machine: jobs meetings at once, each vadscan on cores / jobs threads
# (at least one), or fewer when VAD_THREADS asks for fewer.
cores=$(nproc 2> /dev/null || getconf _NPROCESSORS_ONLN 2> /dev/null || echo 1)
JOBS=${JOBS:-$cores}
threads=$((cores / JOBS))
[ "$threads" -ge 1 ] || threads=1
if whole "${VAD_THREADS:-}" && [ "$VAD_THREADS" -lt "$threads" ]; then threads=$VAD_THREADS; fi
export VAD_THREADS="$threads"
fails=$WORK/.failed-$$
trap 'rm -f "$fails"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
: > "$fails"
status=0
awk 'NF && $1 !~ /^#/ { print NR }' "$LIST" |
  xargs -n 1 -P "$JOBS" sh -c 'sh "$0" bindir="$1" workdir="$2" list="$3" index="$5" 2>> "$4"' \
    "$self" "$BIN" "$WORK" "$LIST" "$fails" || status=$?
# xargs ends 123 when a line failed; any other status is its own.
[ "$status" -eq 0 ] || [ "$status" -eq 123 ] || echo "$me: xargs ended with status $status" >> "$fails"
sort -k 3,3n "$fails" >&2
echo "results of line <n> of $LIST: $WORK/<n>/ (vadscan.stderr: its standard error)"
[ ! -s "$fails" ] && [ "$status" -eq 0 ]
