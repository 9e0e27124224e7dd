# script-args.sh: sourced by the scripts of bench/ and examples/, which take
# their arguments as key=value or positionally in the order of their keys (the
# examples also check their bin folder here). Plain POSIX sh, so that sh and
# bash scripts share it.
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

# script_programs SCRIPT DIR PROGRAM...: ends the script with status 2 and one
# line on stderr, naming the folder as given and every PROGRAM that is not an
# executable file in it; called before anything is made, so that a folder
# without them (one built for other programs) leaves nothing behind and the
# script does not end on the first call it cannot make.
script_programs() {
  _sp_script=$1 _sp_dir=$2 _sp_missing= _sp_count=0
  shift 2
  for _sp_p in "$@"; do
    [ -f "$_sp_dir/$_sp_p" ] && [ -x "$_sp_dir/$_sp_p" ] && continue
    _sp_missing="$_sp_missing '$_sp_p'" _sp_count=$((_sp_count + 1))
  done
  [ "$_sp_count" -eq 0 ] && return 0
  [ "$_sp_count" -eq 1 ] && _sp_what=program || _sp_what=programs
  echo "$_sp_script: no $_sp_what$_sp_missing in bin directory '$_sp_dir'" >&2
  exit 2
}
