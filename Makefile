# Wraps CMake and CTest. `make demo` and `make test` install what they need.

BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake make g++ libncurses-dev
TEST_PACKAGES  := $(BUILD_PACKAGES) libgtest-dev tmux procps strace clang libclang-rt-dev

# The fuzz targets run this long each in `make test`, FUZZ_SECONDS in `make fuzz`.
FUZZ_CHECK_SECONDS ?= 10
FUZZ_SECONDS       ?= 300
FUZZ_BUILD         := build-fuzz

CMAKE_EXTRA  ?=
# The compiler's progress, without the sub-makes' directory lines.
MAKEFLAGS += --no-print-directory
CMAKE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA)

.PHONY: all build test demo bench fuzz fuzz-run asan clean packages-build packages-test packages-bench

all: build

packages-build:
	@scripts/ensure-packages $(BUILD_PACKAGES)

packages-test:
	@scripts/ensure-packages $(TEST_PACKAGES)

packages-bench:
	@scripts/ensure-packages $(BUILD_PACKAGES) libbenchmark-dev

build: packages-build
	@$(CMAKE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vorquill vorquill-library

test: packages-test
	@$(CMAKE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_CHECK_SECONDS)

# Each fuzz target (libFuzzer, address and undefined sanitizers) for as
# long as asked: make fuzz FUZZ_SECONDS=3600
fuzz: packages-test
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_SECONDS)

fuzz-run:
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORQUILL_FUZZ=ON -DVORQUILL_TESTS=OFF -DVORQUILL_FUZZ_SECONDS=$(SECONDS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@cd $(FUZZ_BUILD) && ctest --output-on-failure -L fuzz -j $(JOBS)

demo: build
	@$(BUILD)/vorquill-library sample -o $(BUILD)/demo --force
	@cd $(BUILD)/demo && $(abspath $(BUILD))/vorquill --midi sim

# Speed and memory against their targets (see README, Performance).
bench: packages-bench
	@$(CMAKE) -DVORQUILL_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bench/run $(BUILD)

# Address and undefined-behaviour sanitizers, in a build folder of their own.
asan: packages-test
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DVORQUILL_SANITIZE=ON

clean:
	rm -rf $(BUILD) build-asan $(FUZZ_BUILD)
