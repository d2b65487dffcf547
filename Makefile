# Wraps CMake and CTest. `make demo` and `make test` install what they need.

BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake make g++ libncurses-dev
TEST_PACKAGES  := $(BUILD_PACKAGES) libgtest-dev tmux procps

CMAKE_EXTRA  ?=
CMAKE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA)

.PHONY: all build test demo bench asan clean packages-build packages-test packages-bench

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

demo: build
	@$(BUILD)/vorquill-library sample -o $(BUILD)/demo --force
	@cd $(BUILD)/demo && ../vorquill --midi sim

# Speed and memory against their targets (see README, Performance).
bench: packages-bench
	@$(CMAKE) -DVORQUILL_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bench/run $(BUILD)

# Address and undefined-behaviour sanitizers, in a build folder of their own.
asan: packages-test
	@$(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DVORQUILL_SANITIZE=ON

clean:
	rm -rf $(BUILD) build-asan
