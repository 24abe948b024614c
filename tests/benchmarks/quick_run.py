"""Runs one benchmark script in its quick mode: it must end with 0 and print the table heading.
A script that says "skipped:" (a peer or test material it needs is absent) is reported as
skipped (exit 77)."""
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "benchmarks"))
from measure import heading  # noqa: E402

script = sys.argv[1]
env = {**os.environ, "QUARTET_BENCH_QUICK": "1"}
env.pop("QUARTET_BENCH_ROWS", None)
done = subprocess.run(["bash", script], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                      text=True, timeout=600)
print(done.stdout)
if done.returncode != 0:
    sys.exit(f"{script} exited with {done.returncode}")
lines = done.stdout.splitlines()
if heading() in lines:
    sys.exit(0)
if any(line.startswith("skipped:") for line in lines):
    sys.exit(77)
sys.exit(f"{script} printed no table heading")
