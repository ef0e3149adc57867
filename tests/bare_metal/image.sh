#!/usr/bin/env bash
# The board's image under QEMU in virtual time: image.sh IMAGE NM CASE
#   grid   the progress lines sit on the 50 ms grid from the real-time clock's base
#   range  a wall clock past 2106-02-07T06:28:15 ends the image with the range report, status 1
#   twice  two runs to the range report write the same bytes
#   links  nothing of a heap, of the C++ runtime library or of thread-local storage is linked
# The cases are tests/board_image.sh's. With -icount shift=0 every instruction takes 1 ns of
# virtual time and, with sleep=off, an idle processor jumps to its next timer: a run is the same
# on any machine, however loaded, and takes a fraction of a second. A fourth argument, hyp, starts the processor in Hyp mode (QEMU's virt
# machine with virtualization on), where a board's boot firmware often leaves it.
set -u
image=$1
nm=$2
case=$3
machine=virt
if [ "${4:-}" = hyp ]; then machine=virt,virtualization=on; fi
qemu_options=(-M "$machine")
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/bare_metal/qemu-virt.sh
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }
source "$here/../board_image.sh"

case "$case" in
grid) image_grid ;;
range)
    image_range
    echo "ok: the range report after $count lines, status 1"
    ;;
twice) image_twice ;;
links) image_links __aeabi_read_tp ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
