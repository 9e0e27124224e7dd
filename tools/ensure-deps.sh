# Sourced by the top-level scripts: installs the Debian packages the build needs,
# only those that are missing.
# A caller may ask for more in VAD_EXTRA_DEPS (tools/fuzz.sh: clang and its libFuzzer runtime).
vad_needed="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev ${VAD_EXTRA_DEPS:-}"
vad_missing=""
for p in $vad_needed; do
  dpkg -s "$p" >/dev/null 2>&1 || vad_missing="$vad_missing $p"
done
if [ -n "$vad_missing" ]; then
  echo "installing:$vad_missing"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq $vad_missing >/dev/null
fi
