# Draws the lateness distributions that bench/contention wrote:
#   gnuplot -e "data='DIR'" bench/contention.gp > build/bench/contention.svg
set terminal svg size 760,440 dynamic font "sans,12" background "white"
set title "Pass-start lateness with 3 busy processes on the same CPU"
set xlabel "lateness against the grid point (µs, logarithmic)"
set ylabel "fraction of passes at or below"
set logscale x
set xrange [10:*]
set yrange [0:1.02]
set grid xtics mxtics ytics
set key right bottom
plot data."/executive_real_time.dat" using 1:2 with steps lw 2 title "executive, real-time setting", \
     data."/executive_ordinary.dat" using 1:2 with steps lw 2 title "executive, ordinary scheduler", \
     data."/floor_ordinary.dat" using 1:2 with steps lw 2 title "floor: bare sleep, ordinary scheduler"
