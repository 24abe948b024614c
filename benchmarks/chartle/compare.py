"""Times chartle and gnuplot on three charts and prints the ratios."""
import os
import random
import statistics
import subprocess
import sys
import time

CHARTLE = sys.argv[1]
RUNS = 30


def write_tables():
    random.seed(1)
    with open("line.csv", "w") as f:
        f.write("x,a,b,c,d,e\n")
        for i in range(1000):
            f.write(f"{i}," + ",".join(str(random.randint(0, 1000)) for _ in range(5)) + "\n")
    with open("bar.csv", "w") as f:
        f.write("m,a,b,c,d\n")
        for i in range(20):
            f.write(f"r{i}," + ",".join(str(random.randint(1, 100)) for _ in range(4)) + "\n")
    with open("pie.csv", "w") as f:
        f.write("k,v\n")
        for i in range(12):
            f.write(f"s{i},{random.randint(1, 100)}\n")


def seconds(command):
    """The median wall time of one whole run."""
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


CHARTS = [
    ("line, 1000 rows x 5 series", "line", ["/line"]),
    ("bar, 20 rows x 4 series", "bar", ["/bar"]),
    ("pie, 12 slices", "pie", ["/pie"]),
]


def main():
    write_tables()
    print(f"{'chart':28} {'chartle ms':>10} {'gnuplot ms':>10} {'speed-up':>9}"
          f" {'chartle B':>10} {'gnuplot B':>10} {'size':>6}")
    for title, name, options in CHARTS:
        ours = [CHARTLE, *options, "/size=640,480", f"/input={name}.csv",
                f"/output={name}-chartle.gif"]
        theirs = ["gnuplot", f"{name}.gp"]
        t_ours, t_theirs = seconds(ours), seconds(theirs)
        s_ours = os.path.getsize(f"{name}-chartle.gif")
        s_theirs = os.path.getsize(f"{name}-gnuplot.gif")
        print(f"{title:28} {t_ours * 1000:10.2f} {t_theirs * 1000:10.2f} {t_theirs / t_ours:8.1f}x"
              f" {s_ours:10} {s_theirs:10} {s_ours / s_theirs:6.2f}")


main()
