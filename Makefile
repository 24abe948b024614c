# Thin wrapper over CMake and CTest; the scripts do the work.
JOBS ?= $(shell nproc)

.PHONY: all demo test bench format fuzz clean

all:
	scripts/build.sh release

demo:
	scripts/setup.sh
	scripts/build.sh release
	scripts/demo.sh

test:
	scripts/setup.sh
	scripts/test.sh

bench:
	scripts/setup.sh
	scripts/build.sh release
	scripts/bench.sh

format:
	scripts/format.sh

fuzz:
	scripts/setup.sh
	scripts/build.sh sanitize

clean:
	rm -rf build
