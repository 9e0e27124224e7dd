# script-args.sh: sourced by the scripts of bench/ and examples/, which take
# their arguments as key=value or positionally in the order of their keys.
# Plain POSIX sh, so that sh and bash scripts share it.
# script_args SCRIPT "KEY ..." ARG...: hands every argument to the script's own
# take KEY VALUE (it returns non-zero for a key it does not know); a positional
# argument takes the first key not given yet. Ends the script with status 2 and
# one line on stderr for an unknown key or one argument too many.
script_args() {
  _sa_script=$1 _sa_keys=$2 _sa_given=" "
  shift 2
  for _sa_arg in "$@"; do
    case $_sa_arg in
      *=*) _sa_key=${_sa_arg%%=*} _sa_val=${_sa_arg#*=} ;;
      *)
        _sa_key=
        for _sa_k in $_sa_keys; do
          case $_sa_given in *" $_sa_k "*) ;; *) _sa_key=$_sa_k && break ;; esac
        done
        [ -n "$_sa_key" ] || { echo "$_sa_script: too many arguments" >&2; exit 2; }
        _sa_val=$_sa_arg
        ;;
    esac
    _sa_given="$_sa_given$_sa_key "
    take "$_sa_key" "$_sa_val" || { echo "$_sa_script: unknown key '$_sa_key' (keys: $_sa_keys)" >&2; exit 2; }
  done
}
