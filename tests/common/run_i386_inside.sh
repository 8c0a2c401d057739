#!/bin/sh
# The inside of run_i386.sh's namespace: a binfmt_misc of its own, where i386 ELF executables
# go to qemu-i386 (flag F: the interpreter is opened now, so it is found from any mount), then
# the test.
#
#   run_i386_inside.sh <qemu-i386> <test program> [arguments]
set -eu
qemu="$1"
shift
binfmt=/proc/sys/fs/binfmt_misc
if ! mount -t binfmt_misc binfmt_misc "$binfmt"; then
    echo "run_i386.sh: cannot mount a binfmt_misc of our own (a kernel before 6.7?)" >&2
    exit 1
fi
# The ELF header of an i386 executable or shared-object program: class 32, little-endian,
# version 1, machine 3; the mask lets the OS/ABI byte and the type's low bit vary.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf ':tinderbolt-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" > "$binfmt/register"
exec "$@"
