set terminal gif size 640,480
set output 'bar-gnuplot.gif'
set datafile separator ','
set key autotitle columnhead
set style data histograms
set style fill solid
plot for [i=2:5] 'bar.csv' using i:xtic(1)
