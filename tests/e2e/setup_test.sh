#!/usr/bin/env bash
# Setting the program up: -h is --help, an unknown option is an error; a TERM terminfo does not
# know, or TERM=dumb, is refused with what to try; `make run` needs only the build packages, so
# a user without the test tools (and without root) still builds and runs, and `cmake --install`
# after it puts the program, the recording tool, the manual and the examples in place; a build
# tree without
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

# ---- a terminal type that will not do -----------------------------------------------------------
# In a terminal (script's pty) whose TERM terminfo does not know, or that cannot place the
# cursor, the program says what is wrong and what to try, and exits with 2 at once.
for type in xterm-kitty dumb; do
  case $type in
    dumb) expected="morvanti: TERM dumb cannot place the cursor; try TERM=xterm-256color" ;;
    *) expected="morvanti: no terminfo entry for TERM $type; try TERM=xterm-256color" ;;
  esac
  said=$(TERM=$type timeout 10 script -qec "'$BIN'; echo \"exit \$?\"" /dev/null < /dev/null |
         tr -d '\r')
  [ "$said" = "$expected"$'\n'"exit 2" ] || fail "TERM=$type: $said"
done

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
grep -qF -- "--target morvanti morvanti-rtty" "$WORK/make-run.txt" ||
  fail "make run does not build the program and its recording tool alone"

# ---- make run, then cmake --install ------------------------------------------------------------
# As that user would: `make run` in a fresh tree (the program told only to say its version, so
# that it ends), then the README's install, which puts the program, the recording tool, the
# manual and the examples in place. Two jobs: other tests run meanwhile.
PATH="$WORK/stubs:$PATH" make -s -C "$SOURCE" run BUILD="$WORK/run-build" JOBS=2 ARGS=--version \
  > "$WORK/make-run.log" 2>&1 || { tail -n 30 "$WORK/make-run.log" >&2; fail "make run"; }
grep -q "^morvanti [0-9]" "$WORK/make-run.log" || fail "make run did not run the program"
cmake --install "$WORK/run-build" --prefix "$WORK/prefix" > "$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log" >&2; fail "cmake --install after make run"; }
for file in bin/morvanti bin/morvanti-rtty share/man/man1/morvanti.1 \
            share/doc/morvanti/examples/MORVANTI.CFG share/doc/morvanti/examples/RTTY1.TXT; do
  [ -e "$WORK/prefix/$file" ] || fail "not installed: $file"
done
[ -x "$WORK/prefix/bin/morvanti-rtty" ] || fail "morvanti-rtty not executable"
[ -e "$WORK/run-build/tests/fake_tu" ] && fail "make run built the test tools"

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
