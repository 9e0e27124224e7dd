#!/bin/sh
# check-readme.sh <README.md> <bindir>: every code block of the README (lines
# indented four spaces or more after a blank line) is checked:
# - a block of several commands is the recipe of the example script that the
#   text before it names last (`examples/<name>.sh`): its command lines, the
#   configuration files written with "<<" included, are those of the script
#   from its `mkdir -p "$WORK" && cd "$WORK"` up to its first `echo "`, one for
#   one and in order, with "$BIN/<program>" read as <program> and "$WORK" as
#   the script's default work folder;
# - a block of one command that calls a script of the tree names a script
#   that exists; the examples/<name>.sh synopsis is each example's own (a
#   script with keys of its own shows them after these);
# - a block of one command that begins with a built program is its synopsis;
#   a find command is run on a folder of hidden result names (those a killed
#   run leaves, ".<name>.tmp-<pid>-<n>") and other files, and must remove
#   those alone; the others (a cmake call, an export) are single shell commands.
# Comment lines and blank lines count for nothing; continuation lines are
# joined and runs of blanks taken as one.
set -eu
readme=$1
bin=$2
top=$(cd "$(dirname "$readme")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/check-readme.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Logical command lines of a shell text on standard input: comments and blank
# lines dropped, continuations joined, blanks collapsed; the lines of a
# here-document (up to its end word) kept as they are.
logical='
  doc != "" { print; if ($0 == doc) doc = ""; next }
  line == "" && /^[ \t]*(#|$)/ { next }
  { sub(/^[ \t]+/, ""); line = line $0 }
  line ~ /\\$/ { sub(/\\$/, "", line); next }
  { gsub(/[ \t]+/, " ", line); print line
    if (match(line, /<<-?'"'"'?[A-Za-z_]+'"'"'?$/)) { doc = substr(line, RSTART, RLENGTH); gsub(/[<'"'"'-]/, "", doc) }
    line = "" }'

# Splits the README into numbered blocks: $tmp/block.<n> (indent removed)
# and $tmp/before.<n> (the text since the previous block).
awk -v tmp="$tmp" '
  function flush() { if (inb) { close(out); inb = 0 } }
  !inb && prevBlank && /^    / {
    n++; inb = 1; match($0, /^ +/); ind = RLENGTH; out = tmp "/block." n
    printf "%s", text > (tmp "/before." n); close(tmp "/before." n); text = "" }
  inb && /^$/ { held = held "\n"; next }
  inb && substr($0, 1, ind) ~ /^ +$/ { printf "%s%s\n", held, substr($0, ind + 1) > out; held = ""; next }
  inb { flush(); held = "" }
  { text = text $0 "\n"; prevBlank = ($0 == "") }
  END { flush(); print n > (tmp "/count") }' "$readme"

fail=0
n=$(cat "$tmp/count")
[ "$n" -gt 0 ] || { echo "no code block found in $readme" >&2; exit 1; }
i=1
while [ "$i" -le "$n" ]; do
  awk "$logical" "$tmp/block.$i" > "$tmp/cmds.$i"
  lines=$(wc -l < "$tmp/cmds.$i")
  first=$(head -n 1 "$tmp/cmds.$i")
  word=${first%% *}
  if [ "$lines" -gt 1 ]; then
    script=$(grep -o 'examples/[a-z-]*\.sh' "$tmp/before.$i" | tail -n 1 || true)
    if [ -z "$script" ] || [ ! -f "$top/$script" ]; then
      echo "README block $i ($first ...): several commands, but no example script named before it runs them" >&2
      fail=1
    else
      work=examples-out/$(basename "$script" .sh)  # the default work folder of examples/lib/args.sh
      awk -v work="$work" '
        /^mkdir -p "\$WORK" && cd "\$WORK"$/ { on = 1 } on && /^echo "/ { exit }
        on { gsub(/"\$WORK"/, work); while (match($0, /"\$BIN\/[a-z-]+"/)) $0 = substr($0, 1, RSTART - 1) substr($0, RSTART + 6, RLENGTH - 7) substr($0, RSTART + RLENGTH); print }' \
          "$top/$script" | awk "$logical" > "$tmp/script.$i"
      if [ ! -s "$tmp/script.$i" ]; then
        echo "README block $i: $script has no commands after mkdir -p \"\$WORK\" && cd \"\$WORK\"" >&2
        fail=1
      elif ! diff "$tmp/cmds.$i" "$tmp/script.$i" > "$tmp/diff.$i"; then
        echo "README block $i is not the recipe of $script (< README, > script):" >&2
        cat "$tmp/diff.$i" >&2
        fail=1
      else
        echo "README block $i: the $lines command lines of $script"
      fi
    fi
  elif [ "$lines" -eq 1 ]; then
    case $word in
      examples/\<name\>.sh)
        count=0
        for f in "$top"/examples/*.sh; do
          name=$(basename "$f" .sh)
          want="#   $(echo "$first" | sed "s/<name>/$name/g")"
          awk -v w="$want" 'index($0, w) == 1 && (length($0) == length(w) || substr($0, length(w) + 1, 1) == " ") { found = 1 }
                            END { exit !found }' "$f" ||
            { echo "README block $i: examples/$name.sh does not show: $want" >&2; fail=1; }
          grep -q -F -e "| \`examples/$name.sh\` |" "$readme" || { echo "README: no table row for examples/$name.sh" >&2; fail=1; }
          count=$((count + 1))
        done
        [ "$count" -gt 0 ] || { echo "README block $i: no script in examples/" >&2; fail=1; }
        for row in $(grep -o '^| `examples/[a-z-]*\.sh` |' "$readme" | sed 's/^| `\(.*\)` |$/\1/'); do
          [ -f "$top/$row" ] || { echo "README: table row for a missing script: $row" >&2; fail=1; }
        done
        echo "README block $i: the synopsis of every example script" ;;
      ./*.sh | */*.sh)
        if [ -f "$top/${word#./}" ]; then echo "README block $i: script $word"
        else echo "README block $i: no script $word in the tree" >&2; fail=1; fi ;;
      find)
        # The folder the command names, below a scratch folder of its own.
        where=$(echo "$first" | cut -d' ' -f2)
        f=$tmp/find.$i/$where
        mkdir -p "$f/sub"
        for name in meeting .meeting.0.trs.tmp-4242-0 .meeting.tmp-4242-3 sub/.meeting.log.tmp-17-12 .hidden \
          .meeting.tmp-x-1 meeting.tmp-1-2 .meeting.tmp-1-; do : > "$f/$name"; done
        (cd "$tmp/find.$i" && sh -c "$first") || { echo "README block $i: $first failed" >&2; fail=1; }
        left=$(cd "$f" && find . -type f | sort | tr '\n' ' ')
        if [ "$left" = "./.hidden ./.meeting.tmp-1- ./.meeting.tmp-x-1 ./meeting ./meeting.tmp-1-2 " ]; then
          echo "README block $i: $first removes the hidden result files alone"
        else echo "README block $i: $first leaves $left" >&2; fail=1; fi ;;
      *)
        if [ -x "$bin/$word" ]; then echo "README block $i: synopsis of $word"
        else echo "README block $i: a shell command ($word)"; fi ;;
    esac
  fi
  i=$((i + 1))
done
exit $fail
