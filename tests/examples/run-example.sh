# Sourced by the check-<name>.sh scripts. run_example <example> <bindir> <dir>
# runs the example as a user does, with the bin directory as its only argument,
# from the fresh folder <dir>; fails unless the example wrote into its default
# work folder examples-out/<name> there and nothing else; then enters that folder.
run_example() {
  name=$(basename "$1" .sh)
  rm -rf "$3"
  mkdir -p "$3"
  (cd "$3" && sh "$1" "$2")
  made=$(cd "$3" && ls -A && ls -A examples-out)
  [ "$made" = "examples-out
$name" ] || { echo "$1 wrote into $3 more than examples-out/$name:" $made >&2; exit 1; }
  cd "$3/examples-out/$name"
}
