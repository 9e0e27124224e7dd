# Sourced by the top-level scripts: installs the Debian packages the build needs,
# only those that are missing, with apt-get from the machine's package archive
# (so over the network), as root or through sudo.
# VAD_DEPS: the packages (default: the compiler, make and CMake plus GoogleTest,
#   GoogleMock and Google Benchmark for the tests and benchmarks);
# VAD_EXTRA_DEPS: more of them;
# VAD_WANT_CLANG=1: clang as well and the libFuzzer/sanitizer runtime of that
#   very clang (libclang-rt-<major>-dev), clang installed first when missing.
vad_missing_of() {
  local p missing=""
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  echo "$missing"
}
vad_install() {
  [ -n "$*" ] || return 0
  echo "installing (apt-get):$*"
  local sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "ensure-deps: these Debian packages are missing and installing them needs root or sudo:$*" >&2
      return 1
    fi
    sudo_cmd="sudo"
  fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$@" >/dev/null
}
vad_needed="${VAD_DEPS:-cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev} ${VAD_EXTRA_DEPS:-}"
[ "${VAD_WANT_CLANG:-0}" = 1 ] && vad_needed="$vad_needed clang"
# shellcheck disable=SC2086
vad_install $(vad_missing_of $vad_needed)
if [ "${VAD_WANT_CLANG:-0}" = 1 ]; then
  # The runtime must be the installed clang's own: another major version's does not link.
  vad_clang_major=$(clang++ -dumpversion | cut -d. -f1)
  vad_install $(vad_missing_of "libclang-rt-$vad_clang_major-dev")
fi
