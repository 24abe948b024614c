set terminal gif size 640,480
set output 'pie-gnuplot.gif'
set datafile separator ','
set style fill solid 1.0
set size ratio -1
unset border
unset tics
unset key
stats 'pie.csv' using 2 nooutput
total = STATS_sum
angle = 0
set xrange [-1:1]
set yrange [-1:1]
plot 'pie.csv' every ::1 using (0):(0):(1):(angle):(angle = angle + 360 * $2 / total):0 with circles lc variable
