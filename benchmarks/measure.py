"""The one way every benchmark script measures and reports.

  measure.py run [--runs N] [--out FILE] -- COMMAND...
      runs COMMAND N times (default 3), standard output to FILE or discarded, and prints
      "SECONDS KIB": the best wall time and the peak resident memory of the command's own
      process tree, taken by /usr/bin/time from outside (never the Python that starts it).
  measure.py heading
  measure.py row CASE "SECONDS KIB" PEER "SECONDS KIB"
      the table every script prints; quartet/peer is Quartet's time over the peer's, so lower
      is better. A PEER of "-" marks a figure that has no peer.
  measure.py gbench PROGRAM
      runs a Google Benchmark program once and prints a row for each of its benchmarks (the
      time of one iteration; its peer, if any, is in the script that runs it).
  measure.py summary FILE
      the rows that scripts/bench.sh collected in FILE, as one table.

Under scripts/bench.sh every row is also appended to $QUARTET_BENCH_ROWS, tagged with the
benchmark's name ($QUARTET_BENCH_NAME). With $QUARTET_BENCH_QUICK set, each command runs once
and quick_size() gives the small input: the quick mode only shows that a benchmark still runs.
"""
import os
import subprocess
import sys
import tempfile
import time

RATIO = "quartet/peer"
ROW = "{:<40} {:>10} {:>12}   {:<28} {:>10} {:>12}   {:>12}"


def quick():
    return bool(os.environ.get("QUARTET_BENCH_QUICK"))


def quick_size(normal, small):
    return small if quick() else normal


def run(command, runs=3, out=None, env=None):
    """(best wall seconds, peak KiB) of `runs` runs of `command`."""
    if quick():
        runs = 1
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
    """The table's line for one case, also kept for the summary when bench.sh runs."""
    record(case, ours, peer, theirs)
    t1, m1 = ours[0], ours[1] or ""
    if peer is None:
        return ROW.format(case, f"{t1:.3f}", m1, "(no peer)", "", "", "").rstrip()
    t2, m2 = theirs[0], theirs[1] or ""
    return ROW.format(case, f"{t1:.3f}", m1, peer, f"{t2:.3f}", m2, f"{t1 / t2:.2f}")


def record(case, ours, peer, theirs):
    rows = os.environ.get("QUARTET_BENCH_ROWS")
    if not rows:
        return
    name = os.environ.get("QUARTET_BENCH_NAME", "?")
    fields = [name, case, f"{ours[0]:.6g}", str(ours[1] or "")]
    if peer is not None:
        fields += [peer, f"{theirs[0]:.6g}", str(theirs[1] or "")]
    with open(rows, "a") as out:
        out.write("\t".join(field.replace("\t", " ") for field in fields) + "\n")


SUMMARY = "{:<16} {:<44} {:>10} {:<30} {:>10} {:>12} {:>12} {:>12}"


def summary(path):
    """Every collected row under one heading: ratio is Quartet's time over the peer's."""
    lines = [SUMMARY.format("benchmark", "work", "quartet s", "peer", "peer s", RATIO,
                            "quartet KiB", "peer KiB")]
    with open(path) as rows:
        for line in rows:
            fields = line.rstrip("\n").split("\t")
            name, case, seconds, kib = fields[:4]
            if len(fields) == 7:
                peer, peer_seconds, peer_kib = fields[4:]
                ratio = f"{float(seconds) / float(peer_seconds):.2f}" if float(peer_seconds) else ""
                lines.append(SUMMARY.format(name, case, f"{float(seconds):.4g}", peer,
                                            f"{float(peer_seconds):.4g}", ratio, kib, peer_kib))
            else:
                lines.append(SUMMARY.format(name, case, f"{float(seconds):.4g}", "(no peer)", "",
                                            "", kib, "").rstrip())
    return "\n".join(lines)


def gbench(program):
    """(name, seconds of one iteration) of every benchmark of the program, and its peak KiB."""
    import json
    min_time = "0.01" if quick() else "0.5"
    with tempfile.NamedTemporaryFile("r") as out:
        _, kib = run([program, "--benchmark_format=json", f"--benchmark_min_time={min_time}"],
                     1, out.name)
        results = json.load(open(out.name))["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return [(b["name"], b["real_time"] * scale[b["time_unit"]]) for b in results], kib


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
    elif args[0] == "gbench":
        results, kib = gbench(args[1])
        print(heading())
        for name, seconds in results:
            print(row(name, (seconds, kib)))
    elif args[0] == "summary":
        print(summary(args[1]))


if __name__ == "__main__":
    main(sys.argv[1:])
