# Thin wrapper over the CMake presets: `make run` and `make test` work on a fresh clone.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
MAKEFLAGS += --no-print-directory
# make run and make package need no tests, and configure a new tree without them; a tree that
# make test configured keeps its tests, so that any order of run, test and package builds each
# thing once and a later ctest still finds the tests.
TESTS_KEPT = $$(if grep -q -s -x 'BUILD_TESTING:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt; then echo ON; else echo OFF; fi)

.PHONY: all build run test coverage coverage-probe coverage-gcc package vm-test bench bench-plot \
        clean

all: build

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# The program alone: running it needs neither GoogleTest nor the tests. The bare-metal and
# riscv-virt presets' images run on QEMU's virt boards in real time, on this terminal, and the
# mps3-an524 preset's on QEMU's mps3-an524 board.
# The program replaces the recipe's shell, so that Ctrl-C ends it as it ends any program, with
# make's one "Interrupt" line.
run:
	cmake --preset $(PRESET) -DBUILD_TESTING=$(TESTS_KEPT)
	cmake --build --preset $(PRESET) --target tervok
ifeq ($(PRESET),bare-metal)
	@echo "The board's image on QEMU's virt machine: Ctrl-A X leaves QEMU." >&2
	exec bash platform/host/bare_metal/qemu-virt.sh $(BUILD_DIR)/tervok
else ifeq ($(PRESET),riscv-virt)
	@echo "The RISC-V board's image on QEMU's riscv64 virt machine: Ctrl-A X leaves QEMU." >&2
	exec bash platform/host/riscv_virt/qemu-virt.sh $(BUILD_DIR)/tervok
else ifeq ($(PRESET),mps3-an524)
	@echo "The Cortex-M33 board's image on QEMU's mps3-an524 machine: Ctrl-A X leaves QEMU." >&2
	exec bash platform/host/mps3_an524/qemu-an524.sh $(BUILD_DIR)/tervok
else
	exec $(BUILD_DIR)/tervok
endif

ifeq ($(PRESET),bench)
test:
	@echo "The bench preset builds the benchmarks and has no tests: make bench runs them." >&2
	@false
else
# Each skipped test is listed with its reason after the summary, whatever the outcome.
test: build
	bash tests/ctest.sh $(PRESET) $(BUILD_DIR)
endif

# Line, branch and MC/DC coverage of the system's code with Clang 19 (the coverage preset), held
# at 100 %: the unit and end-to-end suites run, the HTML report goes to build/coverage/html, and
# each line, branch or condition missed, less tests/coverage/unreachable.txt, fails it by name.
coverage:
	cmake --preset coverage
	cmake --build --preset coverage
	bash tests/coverage/coverage.sh . build/coverage

# The gate's probe: a copy of the tree with an untested branch added must fail it, by name.
coverage-probe:
	bash tests/coverage/probe.sh .

# The same gate measured by GCC 14 or later (Debian 13's; tests/coverage/gcc.sh): the unit and
# end-to-end cases must reach every line, branch and condition of the system's code not excused
# in tests/coverage/unreachable.txt. The reports stay in build/coverage-gcc/gcov-reports.
coverage-gcc:
	bash tests/coverage/gcc.sh

# A Debian package of the preset's build, in build/<preset>: tervok_<version>_<arch>.deb. The
# tests are not built for it, so it needs neither GoogleTest nor qemu-user (unless make test
# configured the tree, whose tests are kept but not built).
package:
	cmake --preset $(PRESET) -DBUILD_TESTING=$(TESTS_KEPT)
	cmake --build --preset $(PRESET) --target tervok tervok_documents
	rm -f $(BUILD_DIR)/tervok_*.deb
	cd $(BUILD_DIR) && cpack -G DEB

# The preset's package through its life on a booted Debian 12 guest of its architecture, with a
# real systemd; the guest's root file system is kept in build/vm-cache for the next run. The
# forbidden-call check runs where make test has built its library.
vm-test: package
	bash tests/vm/boot.sh $(BUILD_DIR)/tervok_*.deb build/vm-cache \
	    $(wildcard $(BUILD_DIR)/tests/libtervok_forbidden_call.so)

# Every figure beside its floor; the contention plot goes to build/bench/contention.svg when
# gnuplot is installed (apt-get install gnuplot-nox). `make bench-plot` then refreshes the plot
# the documents show.
bench:
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/tervok_bench
	build/bench/bench/timing_fidelity
	mkdir -p build/bench/contention
	build/bench/bench/contention 200 build/bench/contention
	if command -v gnuplot > /dev/null; then \
	    gnuplot -e "data='build/bench/contention'" bench/contention.gp > build/bench/contention.svg; \
	else echo "gnuplot is not installed: no plot drawn"; fi
	bench/footprint build/bench/tervok build/bench/bench/c_loop
	if [ "$$(id -u)" -eq 0 ]; then bench/faults build/bench/tervok; else echo "bench/faults needs root"; fi
	@echo "A figure marked MISSED is above its target in this run. The benchmarks fail nothing for it:"
	@echo "a shared machine's load moves times, so a miss is read against the spread that"
	@echo "docs/performance.md gives, and the gated budgets are counts, in make test."

bench-plot:
	cp build/bench/contention.svg docs/contention.svg

clean:
	rm -rf build
