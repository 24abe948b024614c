"""The one way every benchmark script measures and reports.

  measure.py run [--runs N] [--out FILE] -- COMMAND...
      runs COMMAND N times (default 3), standard output to FILE or discarded, and prints
      "SECONDS KIB": the best wall time and the peak resident memory of the command's own
      process tree, taken by /usr/bin/time from outside (never the Python that starts it).
  measure.py heading
  measure.py row CASE "SECONDS KIB" PEER "SECONDS KIB"
      the table every script prints; quartet/peer is Quartet's time over the peer's, so lower
      is better. A PEER of "-" marks a figure that has no peer.
"""
import os
import subprocess
import sys
import tempfile
import time

RATIO = "quartet/peer"
ROW = "{:<40} {:>10} {:>12}   {:<28} {:>10} {:>12}   {:>12}"


def run(command, runs=3, out=None, env=None):
    """(best wall seconds, peak KiB) of `runs` runs of `command`."""
    best, peak = None, 0
    with tempfile.NamedTemporaryFile("r") as report:
        for _ in range(runs):
            with open(out or os.devnull, "wb") as sink:
                start = time.perf_counter()
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                               stdout=sink, env=env, check=True)
                elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
            report.seek(0)
            peak = max(peak, int(report.read().split()[-1]))
    return best, peak


def heading():
    return ROW.format("case", "quartet s", "quartet KiB", "peer", "peer s", "peer KiB", RATIO)


def row(case, ours, peer=None, theirs=None):
    t1, m1 = ours
    if peer is None:
        return ROW.format(case, f"{t1:.3f}", m1, "(no peer)", "", "", "").rstrip()
    t2, m2 = theirs
    return ROW.format(case, f"{t1:.3f}", m1, peer, f"{t2:.3f}", m2, f"{t1 / t2:.2f}")


def main(args):
    if args[0] == "run":
        runs, out = 3, None
        options, command = args[1:args.index("--")], args[args.index("--") + 1:]
        for name, value in zip(options[::2], options[1::2]):
            if name == "--runs":
                runs = int(value)
            elif name == "--out":
                out = value
        seconds, kib = run(command, runs, out)
        print(f"{seconds:.6f} {kib}")
    elif args[0] == "heading":
        print(heading())
    elif args[0] == "row":
        parse = lambda text: (float(text.split()[0]), int(text.split()[1]))  # noqa: E731
        if args[3] == "-":
            print(row(args[1], parse(args[2])))
        else:
            print(row(args[1], parse(args[2]), args[3], parse(args[4])))


if __name__ == "__main__":
    main(sys.argv[1:])
