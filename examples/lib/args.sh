# args.sh: sourced by the example scripts. example_args NAME "PROGRAM ..." ARG...
# takes bindir (default $BIN, else build/bin) and workdir (default
# examples-out/NAME), as key=value or positionally in that order
# (tools/script-args.sh), and sets BIN (absolute) and WORK. The bin folder
# must hold every PROGRAM the script calls, as an executable file. A work folder
# inside the source tree must lie in its examples-out/ or a build folder
# (build*/, where ctest runs the examples; git ignores both), so that an
# example writes nowhere among the sources; any other is refused like an
# unknown key (status 2, one line on stderr), before anything is made.
# A script with keys of its own lists them in EXAMPLE_KEYS (they follow
# bindir and workdir) and takes them in its example_take KEY VALUE, defined
# after this file is sourced (it returns non-zero for a key it does not know).
example_take() { return 1; }
example_args() {
  _ex_name=$1 _ex_programs=$2
  shift 2
  _ex_script=examples/$_ex_name.sh
  BIN=${BIN:-build/bin} WORK=examples-out/$_ex_name
  take() {
    case $1 in
      bindir) BIN=$2 ;;
      workdir) WORK=$2 ;;
      *) example_take "$1" "$2" ;;
    esac
  }
  . "$_ex_lib/../../tools/script-args.sh"
  script_args "$_ex_script" "bindir workdir${EXAMPLE_KEYS:+ $EXAMPLE_KEYS}" "$@"
  [ -n "$WORK" ] || { echo "$_ex_script: workdir is empty" >&2; exit 2; }
  # An empty bindir= would be the current folder.
  [ -n "$BIN" ] || { echo "$_ex_script: bindir is empty" >&2; exit 2; }
  _ex_bin=$(cd "$BIN" 2>/dev/null && pwd) || { echo "$_ex_script: no bin directory '$BIN'" >&2; exit 2; }
  script_programs "$_ex_script" "$BIN" $_ex_programs
  BIN=$_ex_bin
  _ex_tree=$(cd "$_ex_lib/../.." && pwd -P)
  # The folder WORK will be: its nearest existing folder, resolved, and the
  # names below it that mkdir -p makes.
  _ex_have=$WORK _ex_rest=
  while [ ! -d "$_ex_have" ]; do
    _ex_rest=/$(basename "$_ex_have")$_ex_rest
    _ex_have=$(dirname "$_ex_have")
  done
  case "$_ex_rest/" in */../*) echo "$_ex_script: workdir '$WORK' has '..' in the folders it would make" >&2; exit 2 ;; esac
  _ex_dest=$(cd "$_ex_have" && pwd -P)$_ex_rest
  case "$_ex_dest/" in
    "$_ex_tree"/examples-out/* | "$_ex_tree"/build*/*) ;;
    "$_ex_tree"/*)
      echo "$_ex_script: workdir '$WORK' lies among the sources; give one below examples-out/ or a build folder of the tree, or outside it" >&2
      exit 2
      ;;
  esac
}
_ex_lib=$(dirname "$0")/lib
