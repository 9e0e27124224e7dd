# bench-args.sh: sourced by the bench scripts, which take their arguments as
# key=value or positionally in the order of their keys.
# bench_args SCRIPT "KEY ..." ARG...: hands every argument to the script's own
# take KEY VALUE (it returns non-zero for a key it does not know); a positional
# argument takes the first key not given yet. Ends the script with status 2 and
# one line on stderr for an unknown key or one argument too many.
bench_args() {
  local script=$1 k key val given=" "
  local -a keys
  read -r -a keys <<<"$2"
  shift 2
  for arg in "$@"; do
    case "$arg" in
      *=*) key=${arg%%=*} val=${arg#*=} ;;
      *)
        key=
        for k in "${keys[@]}"; do case "$given" in *" $k "*) ;; *) key=$k && break ;; esac; done
        [ -n "$key" ] || { echo "$script: too many arguments" >&2; exit 2; }
        val=$arg
        ;;
    esac
    given="$given$key "
    take "$key" "$val" || { echo "$script: unknown key '$key' (keys: ${keys[*]})" >&2; exit 2; }
  done
}
