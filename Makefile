# Thin wrapper over CMake and CTest; the scripts do the work.
JOBS ?= $(shell nproc)

.PHONY: all demo test bench format fuzz install package clean

PREFIX ?= /usr/local

all:
	scripts/build.sh release

demo:
	scripts/setup.sh
	scripts/build.sh release
	scripts/demo.sh

test:
	scripts/setup.sh test
	scripts/test.sh

bench:
	scripts/setup.sh test
	scripts/build.sh release
	scripts/bench.sh $(NAME)

format:
	scripts/format.sh

# make fuzz builds the fuzz targets; make fuzz NAME=target [TIME=seconds] also runs one.
fuzz:
	scripts/setup.sh test
	scripts/build.sh sanitize
	$(if $(NAME),scripts/fuzz.sh --time $(or $(TIME),600) $(NAME))

install: all
	cmake --install build/release --prefix $(PREFIX)

package: all
	cd build/release && cpack -G DEB

clean:
	rm -rf build
