#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building and running need (`run`, the default), or
# those and what the tests and fuzzing need as well (`test`).
# As root it runs apt-get; otherwise it prints the command to run.
set -euo pipefail

# hamlib, the rig's CAT and PTT, to build and run; rigctld and node (with an independent ADIF
# reader) to test against.
run_packages=(build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev libhamlib-dev)
test_packages=(libgtest-dev tmux minimodem clang libclang-rt-dev strace pulseaudio libasound2-plugins
               libhamlib-utils nodejs)

case "${1:-run}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# Node's own package manager comes with some nodejs packages and is a package of its own in others.
if [ "${1:-run}" = test ] && ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

# The ADIF reader of the tests, an npm package, goes into the tests' own folder.
install_adif_reader() {
  [ "${1:-run}" = test ] || return 0
  local folder
  folder="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/adif_reader"
  [ -d "$folder/node_modules/adif-parser-ts" ] && return 0
  npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error
}

if [ ${#missing[@]} -eq 0 ]; then
  install_adif_reader "${1:-run}"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
  install_adif_reader "${1:-run}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
