# The comparison's medians as bars: a group per command, one bar with files
# behind standard input and output, one with pipes. Called by compare.sh with
# the variables data and output.
set terminal svg size 760,420 dynamic font "sans,12" background rgb "white"
set output output
set title "xox and its peers on prose-like lines: median wall time (lower is better)"
set ylabel "seconds"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set key top left
plot data using 2:xtic(1) title "file to file" linecolor rgb "#4e79a7", \
     '' using 3 title "through pipes" linecolor rgb "#f28e2b", \
     '' using ($0 - 1.0/6):2:(sprintf("%.2f", $2)) with labels offset 0,0.7 notitle, \
     '' using ($0 + 1.0/6):3:(sprintf("%.2f", $3)) with labels offset 0,0.7 notitle
