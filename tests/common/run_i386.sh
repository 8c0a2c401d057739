#!/bin/sh
# Runs a test whose cases start 32-bit (i386) children. Some kernels run no i386 programs (their
# IA-32 emulation is off: execve fails with "Exec format error"); there the test runs in a user
# and mount namespace of its own, with a private binfmt_misc that hands i386 programs to
# qemu-i386. Shared memory in /dev/shm and futexes work across that boundary.
#
#   run_i386.sh [--force] [--probe <i386 program>] <test program> [arguments]
#
# The probe is a small i386 program of the build, run once without arguments. --force (or
# TINDERBOLT_I386_VIA_QEMU=1) takes the qemu way even where i386 runs natively.
# Where neither way works the test fails: its 32-bit cases are never skipped quietly.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
force="${TINDERBOLT_I386_VIA_QEMU:-0}"
probe=""
while [ $# -gt 0 ]; do
    case "$1" in
        --force) force=1; shift ;;
        --probe) probe="$2"; shift 2 ;;
        *) break ;;
    esac
done

if [ "$force" != 1 ]; then
    # 126 is the shell's "cannot execute": the kernel refused the program's format.
    if [ -n "$probe" ] && [ -x "$probe" ]; then
        set +e
        "$probe" >/dev/null 2>&1
        rc=$?
        set -e
        [ "$rc" -ne 126 ] && exec "$@"
        echo "run_i386.sh: this kernel does not run i386 programs; running through qemu-i386" >&2
    else
        exec "$@"
    fi
fi

qemu="$(command -v qemu-i386 || true)"
if [ -z "$qemu" ]; then
    echo "run_i386.sh: i386 programs need qemu-i386 (package qemu-user), which is not installed" >&2
    exit 1
fi
exec unshare --user --map-root-user --mount --propagation private \
    sh "$here/run_i386_inside.sh" "$qemu" "$@"
