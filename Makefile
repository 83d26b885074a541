# Marrowquill: `make run` builds and starts the program, `make test` builds and runs every test,
# `make install` installs it under PREFIX (DESTDIR honoured), `make package` builds a Debian package.
BUILD ?= build
# How many compilers and tests run at once: the cores this process may use (taskset counts).
JOBS ?= $(shell nproc)
export JOBS

.PHONY: all deps build program run install package test test-under-load test-asan test-tsan bench fuzz clean

all: build

deps:
	@scripts/deps.sh

# After deps, so that `make -j` never configures before the libraries are installed.
$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DMQ_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the program (its pages come with it); the tests and benchmarks wait for `make test`.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target marrowquill

run: program
	$(BUILD)/marrowquill

PREFIX ?= /usr/local
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

package: program
	cd $(BUILD) && cpack -G DEB

test: build
	@scripts/test.sh $(BUILD)

# make test while stress-ng keeps every core busy.
test-under-load: deps
	@scripts/test-under-load.sh $(BUILD)

# The scripted-platform tests under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, each in a build folder of its own.
test-asan: deps
	@scripts/sanitized-tests.sh address $(BUILD)-asan

test-tsan: deps
	@scripts/sanitized-tests.sh thread $(BUILD)-tsan

bench: build
	@scripts/bench.sh $(BUILD)

# Fuzz targets in a clang build of their own, each run for FUZZ_SECONDS (or to FUZZ_RUNS
# executions when set), FUZZ_JOBS at a time; FUZZ_TARGETS names a few of them.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10
FUZZ_JOBS ?= 2
FUZZ_RUNS ?=
FUZZ_TARGETS ?=
fuzz:
	@scripts/deps.sh --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DMQ_WERROR=ON -DMQ_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target mq_fuzz
	@FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_TARGETS="$(FUZZ_TARGETS)" fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(FUZZ_BUILD)
