set terminal gif size 640,480
set output 'line-gnuplot.gif'
set datafile separator ','
set key autotitle columnhead
plot for [i=2:6] 'line.csv' using 1:i with lines
