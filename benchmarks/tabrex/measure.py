"""measure.py OUT -- COMMAND...: runs the command (standard output to OUT, or discarded for "-")
three times and prints the best wall time in seconds and the peak resident memory in KiB."""
import os
import resource
import subprocess
import sys
import time

out, command = sys.argv[1], sys.argv[3:]
best = None
for _ in range(3):
    start = time.perf_counter()
    with open(os.devnull if out == "-" else out, "wb") as sink:
        subprocess.run(command, stdout=sink, check=True)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{best:.3f} {peak}")
