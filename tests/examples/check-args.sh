#!/bin/sh
# check-args.sh <srcdir> <bindir> <dir>: the arguments of the example scripts:
# key=value and positional in any mix, an unknown key or one argument too many
# refused with status 2 and one line before anything is made; an empty bindir
# and a bin folder without one of the programs a script calls refused likewise;
# and a work folder among the sources (in the tree, outside examples-out/ and
# the build folders) refused likewise (checked on a copy of the scripts, so the
# real tree is never written). ovlfit.sh, the quickest, makes the runs that are
# not refused.
set -eu
src=$1 bin=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

# refused <cwd> <line> <script> <args...>: status 2, the one stderr line, nothing made in <cwd>.
refused() {
  cwd=$1 line=$2
  shift 2
  before=$(ls -A "$cwd")
  status=0
  (cd "$cwd" && sh "$@" > "$dir/out" 2> "$dir/err") || status=$?
  [ "$status" -eq 2 ] || bad "$*: status $status, not 2"
  [ "$(cat "$dir/err")" = "$line" ] || bad "$*: stderr '$(cat "$dir/err")', not '$line'"
  [ ! -s "$dir/out" ] || bad "$*: wrote to stdout"
  [ "$(ls -A "$cwd")" = "$before" ] || bad "$*: made files in $cwd"
}

# ran <cwd> <made> <script> <args...>: status 0 and the new parameter file in <cwd>/<made>.
ran() {
  cwd=$1 made=$2
  shift 2
  (cd "$cwd" && sh "$@" > /dev/null 2> "$dir/err") || bad "$*: status $? ($(cat "$dir/err"))"
  [ -s "$cwd/$made/new.cfg" ] || bad "$*: no $made/new.cfg in $cwd"
}

mkdir "$dir/cwd"
for f in "$src"/examples/*.sh; do
  name=examples/$(basename "$f")
  # The keys in the order of the script's synopsis: bindir, workdir and its own.
  keys=$(sed -n "s|^#   $name ||p" "$f" | tr -d '[]' | sed 's/=[^ ]*//g')
  refused "$dir/cwd" "$name: unknown key 'bogus' (keys: $keys)" "$f" bogus=1
  refused "$dir/cwd" "$name: unknown key 'workdir ' (keys: $keys)" "$f" "$bin" "workdir =x"
  set --
  for k in $keys; do set -- "$@" x; done
  shift
  refused "$dir/cwd" "$name: too many arguments" "$f" "$bin" "$@" extra
  set -- workdir=w bindir="$bin"
  for k in $keys; do case $k in bindir | workdir) ;; *) set -- "$@" "$k=x" ;; esac; done
  refused "$dir/cwd" "$name: too many arguments" "$f" "$@" extra
  refused "$dir/cwd" "$name: no bin directory '$dir/none'" "$f" bindir="$dir/none"
  # Empty, the bin folder would be the current one.
  refused "$dir/cwd" "$name: bindir is empty" "$f" bindir=
done
refused "$dir/cwd" "examples/ovlfit.sh: bindir is empty" "$src/examples/ovlfit.sh" "" w

# The programs each script calls, in the order of its calls (the README's
# table of the examples; recpump is the stand-in recorder vadlive starts).
programs_of() {
  case $1 in
    framedump) echo "meetgen framedump" ;;
    live) echo "meetgen vadlivefit vadlive recpump" ;;
    meetings) echo "vadscan" ;;
    ovlfit) echo "meetgen ovlfit" ;;
    train-and-detect) echo "meetgen vadfit vadone vadscan-c" ;;
    utilities) echo "meetgen netcheck lagestim refalign segconv scorecmp tagfill hdrfix" ;;
  esac
}
# missing <program>...: the line's list of them, "program 'a'" or "programs 'a' 'b'".
missing() {
  [ $# -eq 1 ] && printf program || printf programs
  printf " '%s'" "$@"
}
# An empty bin folder, and one as ./example.sh builds it: vadscan and meetgen alone.
mkdir -p "$dir/bins/empty" "$dir/bins/example"
ln -s "$bin/vadscan" "$bin/meetgen" "$dir/bins/example/"
for f in "$src"/examples/*.sh; do
  ex=$(basename "$f" .sh) name=examples/$(basename "$f")
  want=$(programs_of "$ex")
  [ -n "$want" ] || { bad "$name: no programs listed for it here"; continue; }
  for p in $(grep -o '"$BIN/[a-z-]*"' "$f" | sed 's|"$BIN/\(.*\)"|\1|' | sort -u); do
    case " $want " in *" $p "*) ;; *) bad "$name calls $p, not listed here" ;; esac
  done
  refused "$dir/cwd" "$name: no $(missing $want) in bin directory '$dir/bins/empty'" "$f" "$dir/bins/empty"
  # The example's folder holds meetgen and vadscan: what else the script calls is missing.
  set -- $(for p in $want; do case $p in meetgen | vadscan) ;; *) echo "$p" ;; esac; done)
  [ $# -eq 0 ] || refused "$dir/cwd" "$name: no $(missing "$@") in bin directory '$dir/bins/example'" "$f" bindir="$dir/bins/example"
done
# ovlfit a folder, then a file that may not be executed.
mkdir -p "$dir/bins/noexec/ovlfit"
ln -s "$bin/meetgen" "$dir/bins/noexec/"
refused "$dir/cwd" "examples/ovlfit.sh: no program 'ovlfit' in bin directory '$dir/bins/noexec'" \
  "$src/examples/ovlfit.sh" "$dir/bins/noexec"
rmdir "$dir/bins/noexec/ovlfit" && : > "$dir/bins/noexec/ovlfit" && chmod 644 "$dir/bins/noexec/ovlfit"
refused "$dir/cwd" "examples/ovlfit.sh: no program 'ovlfit' in bin directory '$dir/bins/noexec'" \
  "$src/examples/ovlfit.sh" "$dir/bins/noexec"

ovl=$src/examples/ovlfit.sh
ran "$dir/cwd" kv "$ovl" bindir="$bin" workdir=kv
ran "$dir/cwd" swapped "$ovl" workdir=swapped bindir="$bin"
ran "$dir/cwd" mixed "$ovl" workdir=mixed "$bin"
ran "$dir/cwd" pos "$ovl" "$bin" pos
ran "$dir/cwd" examples-out/ovlfit "$ovl" bindir="$bin"
[ "$(cd "$dir/cwd" && ls -A | tr '\n' ' ')" = "examples-out kv mixed pos swapped " ] ||
  bad "the runs made more than their work folders: $(ls -A "$dir/cwd")"
cmp "$dir/cwd/kv/new.cfg" "$dir/cwd/pos/new.cfg" || bad "key=value and positional runs differ"
# A work folder outside the tree, given as an absolute path (the tree here is $src).
ran "$dir/cwd" ../away/w "$ovl" "$bin" workdir="$dir/away/w"

# A copy of the scripts stands for the tree: work folders in it.
tree=$dir/tree
mkdir -p "$tree/tools" "$tree/programs"
cp -R "$src/examples" "$tree/"
cp "$src/tools/script-args.sh" "$tree/tools/"
ex=$tree/examples/ovlfit.sh
msg() { echo "examples/ovlfit.sh: workdir '$1' lies among the sources; give one below examples-out/ or a build folder of the tree, or outside it"; }
refused "$dir/cwd" "$(msg "$tree/programs/x")" "$ex" "$bin" workdir="$tree/programs/x"
refused "$dir/cwd" "$(msg "$tree")" "$ex" "$bin" workdir="$tree"
refused "$tree/examples" "$(msg examples-out/ovlfit)" "$ex" "$bin"
refused "$tree/programs" "$(msg examples-out/ovlfit)" "$ex" bindir="$bin"
ln -s "$tree/programs" "$dir/link"
refused "$dir/cwd" "$(msg "$dir/link/new")" "$ex" "$bin" workdir="$dir/link/new"
refused "$dir/cwd" "examples/ovlfit.sh: workdir '$tree/examples-out/../x' has '..' in the folders it would make" \
  "$ex" "$bin" workdir="$tree/examples-out/../x"
[ "$(ls -A "$tree" | tr '\n' ' ')" = "examples programs tools " ] || bad "the refused runs made files in the tree"
ran "$tree" examples-out/ovlfit "$ex" "$bin"
ran "$tree" build-x/w "$ex" "$bin" build-x/w
ran "$dir/cwd" ../tree/examples-out/given "$ex" workdir="$tree/examples-out/given" bindir="$bin"

[ "$fail" -eq 0 ] && rm -rf "$dir"
exit "$fail"
