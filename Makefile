# Thin wrapper over the CMake presets: `make run` and `make test` work on a fresh clone.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all build run test bench clean

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/tervok

test: build
	ctest --preset $(PRESET)

bench:
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/tervok_bench
	build/bench/bench/timing_fidelity

clean:
	rm -rf build
