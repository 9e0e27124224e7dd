#!/bin/sh
# check-meetings.sh <example> <bindir> <dir>: runs the corpus script on three
# small generated meetings listed with one broken line: locally with jobs=2
# (the other two meetings' results the same bytes as vadscan run by hand on
# each, the broken line named, status non-zero), again (nothing run), and as
# the tasks of a job array (SLURM_ARRAY_TASK_ID), which give the same results.
# A counting vadscan in front of the real one says what ran. A stand-in
# vadscan then checks the line reading, the threads, the refusals and the
# failures without running any.
set -eu
script=$1 real=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
me=examples/meetings.sh
# The names vadscan gives its results for outfile "meeting" and two channels.
results="meeting meeting-AfterCorrelAndPZMCorrel.trs meeting-AfterMLThresBeforeCorrel.trs meeting-AfterPZMCorrel.trs
meeting-BeforeMLThres.trs meeting.0.trs meeting.1.trs meeting.log"
calls=$dir/calls
: > "$calls"
mkdir "$dir/bin"
cat > "$dir/bin/vadscan" <<EOF
#!/bin/sh
echo "\$VAD_THREADS \$PWD \$*" >> "$calls"
exec "$real/vadscan" "\$@"
EOF
chmod +x "$dir/bin/vadscan"
ncalls() { wc -l < "$calls" | tr -d ' '; }

# The corpus: meetgen called in its folder, so that vadscan.args names the
# files from there; line 1 is a folder, line 3 the arguments themselves,
# line 2 m2's arguments without the table-microphone count.
mkdir "$dir/corpus"
cd "$dir/corpus"
for s in 1 2 3; do "$real/meetgen" m$s seconds=10 channels=2 seed=$s 2> /dev/null; done
{
  echo m1
  sed '$d' m2/vadscan.args | tr '\n' ' ' && echo
  tr '\n' '\t' < m3/vadscan.args && echo
} > meetings.lst
broken="$me: line 2: status 2: 'm2/pzmA.sph' is not a table-microphone count (vadscan's last argument)"
# By hand: each meeting's arguments as they stand, from the corpus folder.
for m in m1 m3; do
  set --
  while IFS= read -r a; do set -- "$@" "$a"; done < $m/vadscan.args
  "$real/vadscan" "$@" 2> $m/out/vadscan.stderr
done

# run <name> <args...>: the script from $dir/run with the list given from
# there; status, stdout and stderr in $dir/<name>.{status,out,err}.
mkdir "$dir/run"
run() {
  name=$1
  shift
  st=0
  (cd "$dir/run" && sh "$script" "$@" > "$dir/$name.out" 2> "$dir/$name.err") || st=$?
  echo "$st" > "$dir/$name.status"
}
# same <work>: lines 1 and 3 have m1's and m3's results, vadscan.args (the
# arguments with the outfile in the folder) and vadscan.stderr; line 2 none.
same() {
  w=$1
  for pair in 1:m1 3:m3; do
    n=${pair%%:*} m=${pair#*:}
    want=$(printf '%s\n' $results vadscan.args vadscan.stderr | sort)
    [ "$(ls -A "$w/$n" | sort)" = "$want" ] || bad "$w/$n holds: $(ls -A "$w/$n" | tr '\n' ' ')"
    for r in $results; do cmp "$w/$n/$r" "$dir/corpus/$m/out/$r" || bad "$w/$n/$r differs from vadscan's by hand"; done
    sed "s|^$m/out/meeting\$|$w/$n/meeting|" "$dir/corpus/$m/vadscan.args" | cmp - "$w/$n/vadscan.args" ||
      bad "$w/$n/vadscan.args is not $m's arguments with the outfile in $w/$n"
    cmp "$w/$n/vadscan.stderr" "$dir/corpus/$m/out/vadscan.stderr" || bad "$w/$n/vadscan.stderr differs from vadscan's by hand"
  done
  [ ! -e "$w/2" ] || bad "the broken line made $w/2"
}
# outcome <name> <status> <stderr> <calls> <stdout lines...>
outcome() {
  name=$1 st=$2 err=$3 want=$4
  shift 4
  [ "$(cat "$dir/$name.status")" = "$st" ] || bad "$name: status $(cat "$dir/$name.status"), not $st"
  [ "$(cat "$dir/$name.err")" = "$err" ] || bad "$name: stderr '$(cat "$dir/$name.err")', not '$err'"
  [ "$(ncalls)" = "$want" ] || bad "$name: vadscan ran $(ncalls) times in all, not $want"
  for l in "$@"; do grep -q -x -F -e "$l" "$dir/$name.out" || bad "$name: no line '$l' in $(cat "$dir/$name.out")"; done
}

# Locally, two at once; the work folder given relative to the caller.
run machine bindir="$dir/bin" workdir=work list=../corpus/meetings.lst jobs=2
outcome machine 1 "$broken" 2 "line 1: ran, results in $dir/run/work/1" "line 3: ran, results in $dir/run/work/3"
same "$dir/run/work"
# vadscan ran in the list's folder, on at most cores / 2 threads each.
cores=$(nproc)
awk -v d="$dir/corpus" -v c="$cores" '$2 != d || $1 < 1 || 2 * $1 > c && $1 > 1 { print "FAIL: call " $0; f = 1 } END { exit f }' \
  "$calls" >&2 || fail=1
# Again: nothing runs, the broken line is named again.
run again bindir="$dir/bin" workdir=work list=../corpus/meetings.lst jobs=2
outcome again 1 "$broken" 2 "line 1: results there, not run again" "line 3: results there, not run again"
same "$dir/run/work"

# As a job array: one task per line, each on the CPUs Slurm gave it.
task() {
  (export SLURM_ARRAY_TASK_ID=$1 SLURM_CPUS_ON_NODE=1 && unset VAD_THREADS &&
    run task$1 bindir="$dir/bin" workdir=tasks list="$dir/corpus/meetings.lst")
}
task 1 && outcome task1 0 "" 3 "line 1: ran, results in $dir/run/tasks/1"
task 2 && outcome task2 1 "$broken" 3
task 3 && outcome task3 0 "" 4 "line 3: ran, results in $dir/run/tasks/3"
same "$dir/run/tasks"
[ "$(tail -n 2 "$calls" | cut -d ' ' -f 1 | tr '\n' ' ')" = "1 1 " ] || bad "the tasks did not run on SLURM_CPUS_ON_NODE threads"
# A corpus stopped after line 1 (one task), then run locally: line 3 alone runs.
run resume1 bindir="$dir/bin" workdir=resume list=../corpus/meetings.lst index=1
run resume bindir="$dir/bin" workdir=resume list=../corpus/meetings.lst
outcome resume 1 "$broken" 6 "line 1: results there, not run again" "line 3: ran, results in $dir/run/resume/3"
same "$dir/run/resume"

# The README's two commands as written, from a folder that has the tree's
# examples/, the corpus and build/bin (the counting vadscan). The job array
# goes through stand-ins for sbatch and scontrol that do what Slurm 22.05 does:
# each task runs a copy of the script in a spool folder, from the folder
# sbatch was called in, and the job's Command is the script's absolute path
# and its arguments.
readme=$(dirname "$script")/../README.md
top=$dir/top
mkdir -p "$top/build" "$top/slurm/spool"
ln -s "$(cd "$(dirname "$script")" && pwd)" "$top/examples"
ln -s "$dir/corpus" "$top/corpus"
ln -s "$dir/bin" "$top/build/bin"
cat > "$top/slurm/sbatch" <<'STANDIN'
#!/bin/sh
range=${1#--array=} && shift
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
echo "Command=$script" > "$SPOOL/command"
shift
i=${range%-*}
while [ "$i" -le "${range#*-}" ]; do
  mkdir -p "$SPOOL/job$i" && cp "$script" "$SPOOL/job$i/slurm_script"
  SLURM_JOB_ID=$i SLURM_ARRAY_TASK_ID=$i sh "$SPOOL/job$i/slurm_script" "$@" > "slurm-1_$i.out" 2>&1 || true
  i=$((i + 1))
done
STANDIN
cat > "$top/slurm/scontrol" <<'STANDIN'
#!/bin/sh
echo "   JobId=$3 JobName=slurm_script"
echo "   $(cat "$SPOOL/command") $*"
STANDIN
chmod +x "$top/slurm/sbatch" "$top/slurm/scontrol"
local_cmd=$(grep -x '    examples/meetings.sh list=.*' "$readme" | sed 's/^ *//')
array_cmd=$(grep -x '    sbatch --array=.* examples/meetings.sh .*' "$readme" | sed 's/^ *//')
[ -n "$local_cmd" ] && [ -n "$array_cmd" ] || bad "the README shows no local or no job-array command"
st=0
(cd "$top" && sh -c "$local_cmd" > "$dir/readme.out" 2> "$dir/readme.err") || st=$?
[ "$st" -eq 1 ] && [ "$(cat "$dir/readme.err")" = "$broken" ] ||
  bad "$local_cmd: status $st, stderr $(cat "$dir/readme.err")"
same "$top/examples-out/meetings"
rm -rf "$top/examples-out"
(cd "$top" && PATH="$top/slurm:$PATH" SPOOL="$top/slurm/spool" sh -c "$array_cmd")
same "$top/examples-out/meetings"
[ "$(cat "$top/slurm-1_2.out")" = "$broken" ] || bad "task 2 of $array_cmd: $(cat "$top/slurm-1_2.out")"
[ "$(ncalls)" = 10 ] || bad "the README's commands ran vadscan $(($(ncalls) - 6)) times, not 4"

# The stand-in vadscan: records its working folder, VAD_THREADS and its
# arguments (one a line) in <outfile>.call and makes the results, all of them
# unless FAKE_PARTIAL is set, or none when FAKE_STATUS is not 0.
fake=$dir/fake
mkdir -p "$fake/bin" "$fake/list"
cat > "$fake/bin/vadscan" <<'STANDIN'
#!/bin/sh
i=0
for a; do i=$((i + 1)) && eval "arg$i=\$a"; done
n=$#
eval "m=\$arg$n"
case $m in skip=*) n=$((n - 1)) && eval "m=\$arg$n" ;; esac
eval "out=\$arg$((n - m - 1))"
# An interruption (Ctrl-C) of the whole run as it starts this outfile.
[ "${out##*/}" != "${FAKE_INTERRUPT:-}" ] || { kill -INT 0 && exit 130; }
{ echo "$PWD"; echo "${VAD_THREADS-unset}"; printf '%s\n' "$@"; } > "$out.call"
[ "${FAKE_STATUS:-0}" -eq 0 ] || exit "$FAKE_STATUS"
for r in "" .log -BeforeMLThres.trs -AfterMLThresBeforeCorrel.trs -AfterPZMCorrel.trs -AfterCorrelAndPZMCorrel.trs; do
  : > "$out$r"
done
c=0
while [ $c -lt $((n - m - 7)) ] && [ -z "${FAKE_PARTIAL:-}" ]; do : > "$out.$c.trs" && c=$((c + 1)); done
STANDIN
chmod +x "$fake/bin/vadscan"
# fake <list text> <args...>: the list in $fake/list/l, the script run from
# $fake with the environment changes of env $with.
fake() {
  printf '%s' "$1" > "$fake/list/l"
  shift
  st=0
  (cd "$fake" && env ${with:-} sh "$script" bindir=bin list=list/l "$@" > out 2> err) || st=$?
}
# call <file>: what the stand-in recorded, but the threads.
call() { sed 2d "$1" 2> /dev/null || true; }
ok="o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/res p.sph 1"

# Words are split at blanks and tabs only: quotes, $, wildcards, ; and \ stay
# as they are, and nothing runs; the outfile's folder becomes the line's.
fake "$(printf 'o.cfg\tv.cfg  v2.cfg m.cfg $(touch${IFS}ran) * mix.sph out/res `touch${IFS}ran` ;touch${IFS}ran "q" '"'"'s'"'"' a\\b 5\r')" \
  workdir=w1 index=1
want=$(printf '%s\n' "$fake/list" o.cfg v.cfg v2.cfg m.cfg '$(touch${IFS}ran)' '*' mix.sph "$fake/w1/1/res" \
  '`touch${IFS}ran`' ';touch${IFS}ran' '"q"' "'s'" 'a\b' 5)
[ "$st" -eq 0 ] && [ "$(call "$fake/w1/1/res.call")" = "$want" ] ||
  bad "a line of shell words: status $st, vadscan got $(call "$fake/w1/1/res.call")"
[ ! -e "$fake/ran" ] && [ ! -e "$fake/list/ran" ] || bad "a word of a list line ran a command"
# A folder's vadscan.args: one argument a line, blanks and all, relative to
# the list's folder, not to its own; comments and empty lines keep their numbers.
mkdir -p "$fake/list/mtg"
printf '%s\n' "a b/o.cfg" v.cfg v2.cfg m.cfg "a b/c 0.sph" mix.sph "a b/out/res" p.sph 1 > "$fake/list/mtg/vadscan.args"
fake "$(printf '# a comment\n\n  mtg\n')" workdir=w2
want=$(printf '%s\n' "$fake/list" "a b/o.cfg" v.cfg v2.cfg m.cfg "a b/c 0.sph" mix.sph "$fake/w2/3/res" p.sph 1)
[ "$st" -eq 0 ] && [ "$(call "$fake/w2/3/res.call")" = "$want" ] ||
  bad "a folder line: status $st, vadscan got $(call "$fake/w2/3/res.call")"
[ "$(ls "$fake/w2")" = 3 ] || bad "the comment and the empty line made $(ls "$fake/w2")"

# Lines that are no meeting fail alone, before vadscan: status 2 and why
# (FAKE: the stand-in's folder).
mkdir -p "$fake/list/empty"
while IFS='|' read -r line why; do
  fake "$line" workdir=w3 jobs=1
  why=$(echo "$why" | sed "s|FAKE/|$fake/|")
  [ "$st" -eq 1 ] && [ "$(cat "$fake/err")" = "$me: line 1: status 2: $why" ] ||
    bad "line '$line': status $st, stderr '$(cat "$fake/err")', not '$why'"
  [ ! -e "$fake/w3/1" ] || bad "line '$line' made $fake/w3/1"
done <<'EOF'
nosuch|'nosuch' is not a folder (a line of one word names a folder holding vadscan.args)
empty|no vadscan.args in 'empty'
o.cfg v.cfg v2.cfg m.cfg mix.sph out/res p.sph 1|8 arguments are too few for vadscan with 1 table microphones
o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/res p.sph one|'one' is not a table-microphone count (vadscan's last argument)
o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/res p.sph 01|'01' is not a table-microphone count (vadscan's last argument)
o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/ p.sph 1|the outfile 'out/' gives no file name of its own in FAKE/w3/1
o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph .. p.sph 1|the outfile '..' gives no file name of its own in FAKE/w3/1
o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph x/vadscan.args p.sph 1|the outfile 'x/vadscan.args' gives no file name of its own in FAKE/w3/1
EOF

# skip= after the count is vadscan's too.
fake "o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/res p.sph 1 skip=5" workdir=w4 index=1
[ "$st" -eq 0 ] && [ "$(tail -n 1 "$fake/w4/1/res.call")" = skip=5 ] || bad "skip=: status $st"

# Threads: cores / jobs, at least one, fewer when VAD_THREADS asks for fewer
# (nproc counts OMP_NUM_THREADS cores); jobs are the cores unless given.
while read -r jobs env want; do
  case $env in -) with="-u VAD_THREADS OMP_NUM_THREADS=8" ;; *) with="VAD_THREADS=$env OMP_NUM_THREADS=8" ;; esac
  case $jobs in -) fake "$ok" workdir=t$jobs$env ;; *) fake "$ok" workdir=t$jobs$env jobs=$jobs ;; esac
  got=$(sed -n 2p "$fake/t$jobs$env/1/res.call" 2> /dev/null || true)
  [ "$st" -eq 0 ] && [ "$got" = "$want" ] || bad "jobs=$jobs VAD_THREADS=$env on 8 cores: status $st, $got threads, not $want"
done <<'EOF'
1 - 8
2 - 4
3 - 2
8 - 1
20 - 1
- - 1
2 3 3
2 6 4
2 abc 4
2 0 4
EOF
with=

# Meetings vadscan fails: one line each with the status, in line order, the
# log beside; xargs goes on (it would stop at a status of 255); a rerun runs
# them again.
ok2="o.cfg v.cfg v2.cfg m.cfg c0.sph mix.sph out/res2 p.sph 1"
with=FAKE_STATUS=255
fake "$(printf '%s\n' "$ok" "$ok2")" workdir=w5 jobs=1
with=
want=$(printf '%s\n' "$me: line 1: status 255: vadscan failed, see $fake/w5/1/vadscan.stderr" \
  "$me: line 2: status 255: vadscan failed, see $fake/w5/2/vadscan.stderr")
[ "$st" -eq 1 ] && [ "$(cat "$fake/err")" = "$want" ] && [ -f "$fake/w5/1/vadscan.stderr" ] ||
  bad "failed meetings: status $st, stderr '$(cat "$fake/err")'"
fake "$(printf '%s\n' "$ok" "$ok2")" workdir=w5 jobs=1
[ "$st" -eq 0 ] && [ -f "$fake/w5/1/res.0.trs" ] && [ -f "$fake/w5/2/res2.0.trs" ] || bad "the failed lines were not run again"
# A run interrupted at line 2 (in a process group of its own, as from a
# terminal) ends by the interruption and leaves no list of failures; run
# again, it runs line 2 and not line 1.
st=0
(cd "$fake" && printf '%s\n' "$ok" "$ok2" > list/l &&
  FAKE_INTERRUPT=res2 setsid -w sh "$script" bindir=bin list=list/l workdir=w8 jobs=1 > out 2> err) || st=$?
[ "$st" -eq 130 ] && [ -f "$fake/w8/1/res.0.trs" ] && [ ! -e "$fake/w8/2/res2.call" ] &&
  [ "$(ls -A "$fake/w8")" = "$(printf '1\n2')" ] || bad "an interrupted run: status $st, made $(ls -A "$fake/w8" | tr '\n' ' ')"
fake "$(printf '%s\n' "$ok" "$ok2")" workdir=w8 jobs=1
[ "$st" -eq 0 ] && [ "$(grep '^line' "$fake/out")" = "$(printf '%s\n' "line 1: results there, not run again" "line 2: ran, results in $fake/w8/2")" ] ||
  bad "the interrupted run again: status $st, $(cat "$fake/out")"
# A folder of other arguments (the list changed) fails its line and keeps it.
fake "$ok2" workdir=w5 index=1
[ "$st" -eq 1 ] && [ "$(cat "$fake/err")" = "$me: line 1: status 2: $fake/w5/1 holds the results of other arguments (its vadscan.args); remove it to run this line" ] ||
  bad "other arguments: status $st, stderr '$(cat "$fake/err")'"
[ ! -e "$fake/w5/1/res2" ] && [ -f "$fake/w5/1/res" ] || bad "other arguments touched $fake/w5/1"
# Status 0 with a result missing is a failure, and a rerun runs the line.
with=FAKE_PARTIAL=1
fake "$ok" workdir=w6 index=1
with=
[ "$st" -eq 1 ] && [ "$(cat "$fake/err")" = "$me: line 1: status 0: vadscan left results missing in $fake/w6/1" ] ||
  bad "results missing: status $st, stderr '$(cat "$fake/err")'"
fake "$ok" workdir=w6 index=1
[ "$st" -eq 0 ] && [ "$(cat "$fake/out")" = "line 1: ran, results in $fake/w6/1" ] || bad "a line with a result missing was not run again"

# Refused arguments: status 2, one line, no work folder made.
while IFS='|' read -r args why; do
  printf '%s\n' "$ok" "$ok" > "$fake/list/two"
  st=0
  # shellcheck disable=SC2086
  (cd "$fake" && env ${args%% *} sh "$script" bindir=bin workdir=w7 ${args#* } > out 2> err) || st=$?
  [ "$st" -eq 2 ] && [ "$(cat "$fake/err")" = "$me: $why" ] && [ ! -e "$fake/w7" ] ||
    bad "$args: status $st, stderr '$(cat "$fake/err")', not '$why'"
done <<'EOF'
X=1 jobs=2|no list given (list=<file>, one meeting a line)
X=1 list=list/none|no list file 'list/none'
X=1 list=list/two jobs=0|jobs '0' is not a whole number above 0
X=1 list=list/two jobs=two|jobs 'two' is not a whole number above 0
X=1 list=list/two index=0|index '0' is not a line number (lines count from 1)
X=1 list=list/two index=3|index 3 is past the last line (2) of 'list/two'
SLURM_ARRAY_TASK_ID=x list=list/two|index 'x' is not a line number (lines count from 1)
SLURM_ARRAY_TASK_ID=7 list=list/two|index 7 is past the last line (2) of 'list/two'
EOF

[ "$fail" -eq 0 ] && cd / && rm -rf "$dir"
exit "$fail"
