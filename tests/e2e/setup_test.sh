#!/usr/bin/env bash
# Setting the program up: -h is --help, an unknown option is an error; `cmake --install` puts the program, the recording tool,
# the manual and the examples in place; `make run` needs only the build packages, so a user
# without the test tools (and without root) still builds and runs, and a build tree without
# GoogleTest is the program alone.
set -euo pipefail
BIN=$(realpath "$1")
BUILD=$(dirname "$BIN")
SOURCE=$(realpath "$(dirname "$0")/../..")
WORK=$(mktemp -d /tmp/morvanti-setup-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- -h ----------------------------------------------------------------------------------------
diff <("$BIN" -h) <("$BIN" --help) >/dev/null || fail "-h is not --help"
"$BIN" -h | grep -qF "Esc stops a message" || fail "--help does not say how to stop a message"
"$BIN" -h | grep -qF "call Ctrl+Z queued" || fail "--help does not say Esc stops Ctrl+Z's call"

# ---- an unknown option is no settings-file name ------------------------------------------------
for args in "-x" "--speed=45" "a.cfg b.cfg"; do
  # shellcheck disable=SC2086 # the arguments are meant to split
  status=0; "$BIN" $args >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
  [ "$status" = 2 ] || fail "morvanti $args exits $status, not 2"
  grep -qF "Usage: morvanti [SETTINGS-FILE]" "$WORK/err" || fail "morvanti $args: no usage"
  [ ! -s "$WORK/out" ] || fail "morvanti $args wrote to the standard output"
done

# ---- cmake --install ---------------------------------------------------------------------------
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null || fail "cmake --install"
for file in bin/morvanti bin/morvanti-rtty share/man/man1/morvanti.1 \
            share/doc/morvanti/examples/MORVANTI.CFG share/doc/morvanti/examples/RTTY1.TXT; do
  [ -e "$WORK/prefix/$file" ] || fail "not installed: $file"
done
[ -x "$WORK/prefix/bin/morvanti-rtty" ] || fail "morvanti-rtty not executable"

# ---- the packages: a non-root user who has the build packages but no test tools ----------------
mkdir "$WORK/stubs"
# Every package counts as installed but the test tools; the user is not root.
cat > "$WORK/stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case "$package" in
  libgtest-dev|tmux|minimodem|clang|libclang-rt-dev|strace) exit 1 ;;
  *) echo "install ok installed" ;;
esac
STUB
printf '#!/bin/sh\necho 1000\n' > "$WORK/stubs/id"
chmod +x "$WORK/stubs/dpkg-query" "$WORK/stubs/id"
PATH="$WORK/stubs:$PATH" "$SOURCE/scripts/install-deps.sh" run 2> "$WORK/run.err" ||
  fail "building and running ask for more: $(cat "$WORK/run.err")"
if PATH="$WORK/stubs:$PATH" "$SOURCE/scripts/install-deps.sh" test 2> "$WORK/test.err"; then
  fail "the test tools were not asked for"
fi
test_tools="libgtest-dev tmux minimodem clang libclang-rt-dev strace"
grep -qF "sudo apt-get update && sudo apt-get install -y $test_tools" "$WORK/test.err" ||
  fail "the test packages not named: $(cat "$WORK/test.err")"
# What `make run` would do: the build packages and the program, nothing of the tests.
make -s -C "$SOURCE" -n run BUILD="$WORK/run-build" > "$WORK/make-run.txt" 2>&1 ||
  fail "make -n run: $(cat "$WORK/make-run.txt")"
grep -qF "install-deps.sh run" "$WORK/make-run.txt" || fail "make run installs no build packages"
grep -qF "install-deps.sh test" "$WORK/make-run.txt" && fail "make run installs the test tools"
grep -qF -- "--target morvanti" "$WORK/make-run.txt" || fail "make run builds more than the program"

# ---- a build tree without GoogleTest -----------------------------------------------------------
cmake -S "$SOURCE" -B "$WORK/build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  > "$WORK/configure.log" 2>&1 ||
  { cat "$WORK/configure.log" >&2; fail "configure without GoogleTest"; }
# grep reads the whole list: one that stops at the first match can cut ninja off (pipefail).
ninja -C "$WORK/build" -t targets all | grep "^morvanti:" >/dev/null || fail "no program to build"
if ninja -C "$WORK/build" -t targets all | grep "unit_tests" >/dev/null; then
  fail "tests in a build without GoogleTest"
fi
echo "setup_test: ok"
