# Sourced by tests/board_image.sh, the boards' image tests' shared part:
#   check_grid OUT BASE     the first 41 progress lines a board wrote to OUT, its real-time clock
#                           started at BASE, each whole, the first at BASE and each 50 ms after
#                           the one before within 2 us
# A line's time is off its grid point only by the instructions between the timer's wake-up and
# the clock read, about a hundred at 1 ns each (a few hundred in the first pass, which follows
# start-up), and by the counter's tick (16 ns on the ARM board, 100 ns on the RISC-V one).
# The caller defines fail and work.
progress_line_pattern='^ [0-9]+: [0-9]+ computed\.\.\.   $'

check_grid() {
    local out=$1 base=$2 bad
    [ "$(tr -d -c '\r' < "$out" | wc -c)" -ge 41 ] || fail "fewer than 41 progress lines in 60 s"
    [ "$(tr -d -c '\n' < "$out" | wc -c)" -eq 0 ] || fail "a line feed in the output"
    # Complete lines only: the last may have been cut by the kill.
    tr '\r' '\n' < "$out" | head -n 41 > "$work/lines"
    bad=$(grep -c -v -E "$progress_line_pattern" "$work/lines")
    [ "$bad" -eq 0 ] || fail "$bad malformed progress lines: $(grep -v -E "$progress_line_pattern" "$work/lines" | head -3)"
    awk -v base="$(date -u -d "$base" +%s)" '
        { sub(":", ""); t = $1 * 1e9 + $2 }
        NR == 1 && ($1 != base || $2 >= 1e6) { print "FAIL: the first line, " $1 " s " $2 " ns, is not at the clock base " base; bad = 1 }
        NR > 1 { d = t - last; if (d < 50e6 - 2000 || d > 50e6 + 2000) { print "FAIL: line " NR " is " d " ns after the one before"; bad = 1 } }
        { last = t }
        END { exit bad }' "$work/lines" || exit 1
    echo "ok: 41 progress lines, 50 ms apart on the grid from $base"
}
