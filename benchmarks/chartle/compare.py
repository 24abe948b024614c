"""Times chartle and gnuplot on three charts (time, peak memory), as GIF with gnuplot's gif
terminal and as SVG with its svg terminal, and compares the file sizes."""
import os
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from measure import heading, row, run  # noqa: E402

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


CHARTS = [
    ("line, 1000 rows x 5 series", "line", ["/line"]),
    ("bar, 20 rows x 4 series", "bar", ["/bar"]),
    ("pie, 12 slices", "pie", ["/pie"]),
]


def svg_script(name):
    """The chart's gnuplot script with the svg terminal in place of the gif one."""
    text = open(f"{name}.gp").read()
    text = text.replace("set terminal gif", "set terminal svg")
    text = text.replace(f"'{name}-gnuplot.gif'", f"'{name}-gnuplot.svg'")
    with open(f"{name}-svg.gp", "w") as out:
        out.write(text)
    return f"{name}-svg.gp"


def main():
    write_tables()
    print(heading())
    sizes = []
    for extension in ("gif", "svg"):
        for title, name, options in CHARTS:
            script = f"{name}.gp" if extension == "gif" else svg_script(name)
            ours = [CHARTLE, *options, "/size=640,480", f"/input={name}.csv",
                    f"/output={name}-chartle.{extension}"]
            theirs = ["gnuplot", script]
            case = f"{title}, {extension.upper()}"
            print(row(case, run(ours, RUNS), f"gnuplot {extension}", run(theirs, RUNS)))
            sizes.append((case, os.path.getsize(f"{name}-chartle.{extension}"),
                          os.path.getsize(f"{name}-gnuplot.{extension}")))
    print(f"\n{'file size':40} {'chartle B':>10} {'gnuplot B':>10} {'chartle/gnuplot':>16}")
    for title, ours, theirs in sizes:
        print(f"{title:40} {ours:10} {theirs:10} {ours / theirs:16.2f}")


main()
