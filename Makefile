# Thin wrapper over the CMake presets: `make run` and `make test` work on a fresh clone.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all build run test package bench clean

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/tervok

test: build
	ctest --preset $(PRESET)

# A Debian package of the preset's build, in build/<preset>: tervok_<version>_<arch>.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The contention plot is redrawn when gnuplot is installed (apt-get install gnuplot-nox).
bench:
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/tervok_bench
	build/bench/bench/timing_fidelity
	mkdir -p build/bench/contention
	build/bench/bench/contention 200 build/bench/contention
	if command -v gnuplot > /dev/null; then \
	    gnuplot -e "data='build/bench/contention'" bench/contention.gp > bench/contention.svg; \
	else echo "gnuplot is not installed: bench/contention.svg left as it is"; fi
	bench/footprint build/bench/tervok build/bench/bench/c_loop

clean:
	rm -rf build
