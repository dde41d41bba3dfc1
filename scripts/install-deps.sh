#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building and running need (`run`, the default), or
# those and what the tests and fuzzing need as well (`test`).
# As root it runs apt-get; otherwise it prints the command to run.
set -euo pipefail

run_packages=(build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev)
test_packages=(libgtest-dev tmux minimodem clang libclang-rt-dev strace pulseaudio libasound2-plugins)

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
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
