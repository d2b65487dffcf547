# Wraps CMake and CTest. `make demo`, `make test` and `make windows` install what they need.
# `make install` (PREFIX, DESTDIR), `make uninstall` and `make deb` put it
# on a system.

BUILD        ?= build
BUILD_TYPE   ?= RelWithDebInfo
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
# A wine test is a few processes of many threads each: however many cores,
# no more than 8 at a time (more saves no time: the installer's test, about
# 20 s, is the longest, and the rest are done before it).
WINE_JOBS    ?= $(shell n=$(JOBS); [ "$$n" -gt 8 ] 2>/dev/null && n=8; echo $$n)

BUILD_PACKAGES := cmake make g++ libncurses-dev
DEB_PACKAGES   := $(BUILD_PACKAGES) dpkg-dev file
# The Windows build: mingw-w64 (posix threads), GoogleTest's source, wine
# to run the tests, NSIS for the installer.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 nsis
# The formatting of the sources, as .clang-format says.
FORMAT_PACKAGES  := clang-format
# man-db and groff check the manual pages, bash-completion runs the
# completion, and the package test builds, lints and installs a package.
LINUX_TEST_PACKAGES := $(DEB_PACKAGES) $(FORMAT_PACKAGES) libgtest-dev tmux procps strace clang libclang-rt-dev \
                       man-db groff-base bash-completion lintian fakeroot
TEST_PACKAGES       := $(LINUX_TEST_PACKAGES) $(WINDOWS_PACKAGES)

WINDOWS_BUILD    := build-windows
WINDOWS_CMAKE    := cmake -S . -B $(WINDOWS_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake \
                    -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORQUILL_LINUX_BUILD=$(abspath $(BUILD))

# What is installed is built first; `make install PREFIX=/usr DESTDIR=/tmp/stage`.
PROGRAMS     := vorquill vorquill-library vorquill_docs
PREFIX       ?= /usr/local
DESTDIR      ?=
# The package is built on its own, with Debian's build flags, every
# hardening one included.
DEB_BUILD    := build-deb
BUILD_FLAGS  := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

# The fuzz targets run this long each in `make test`, FUZZ_SECONDS in `make fuzz`.
FUZZ_CHECK_SECONDS ?= 10
FUZZ_SECONDS       ?= 300
FUZZ_BUILD         := build-fuzz

CMAKE_EXTRA  ?=
# The compiler's progress, without the sub-makes' directory lines.
MAKEFLAGS += --no-print-directory
CMAKE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA)

.PHONY: all build test test-linux linux-stage format-stage format demo bench bench-windows fuzz fuzz-run asan clean \
        install uninstall deb windows windows-test packages-build packages-test packages-test-linux packages-bench \
        packages-deb packages-windows packages-format

all: build

packages-build:
	@scripts/ensure-packages $(BUILD_PACKAGES)

packages-test:
	@scripts/ensure-packages $(TEST_PACKAGES)

packages-test-linux:
	@scripts/ensure-packages $(LINUX_TEST_PACKAGES)

packages-bench:
	@scripts/ensure-packages $(BUILD_PACKAGES) libbenchmark-dev

packages-deb:
	@scripts/ensure-packages $(DEB_PACKAGES)

packages-windows:
	@scripts/ensure-packages $(WINDOWS_PACKAGES)

packages-format:
	@scripts/ensure-packages $(FORMAT_PACKAGES)

build: packages-build
	@$(CMAKE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The prefix is given at install time, so that `sudo make install` after
# `make` configures nothing anew as root.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last `make install` from this build folder installed
# (with the same DESTDIR), and the folders it made, where they are empty.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "Nothing to uninstall: no make install from $(BUILD)" >&2; exit 1; }
	@DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# vorquill_VERSION_ARCH.deb in $(DEB_BUILD); install it with
# sudo apt-get install ./$(DEB_BUILD)/vorquill_*.deb
deb: packages-deb
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DVORQUILL_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(BUILD_FLAGS) CXXFLAGS) $$($(BUILD_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILD_FLAGS) LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target $(PROGRAMS)
	@cd $(DEB_BUILD) && cpack -G DEB

# `make test` has four stages, each of them steps that scripts/test-stage
# runs and reports on one line; every step's whole output goes to a log in
# the stage's logs folder, and a failure shows what failed below its line.
STAGE := scripts/test-stage

test: packages-test
	@$(MAKE) --no-print-directory linux-stage
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_CHECK_SECONDS)
	@$(MAKE) --no-print-directory windows-test
	@$(MAKE) --no-print-directory format-stage

# The Linux, fuzz and format stages, for a machine without wine: nothing of
# the Windows build is installed or built.
test-linux: packages-test-linux
	@$(MAKE) --no-print-directory linux-stage
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_CHECK_SECONDS)
	@$(MAKE) --no-print-directory format-stage

linux-stage:
	@$(STAGE) Linux $(BUILD)/logs \
	  configure "$(CMAKE)" \
	  build "cmake --build $(BUILD) -j $(JOBS)" \
	  tests "cd $(BUILD) && ctest --output-on-failure -j $(JOBS)"

# The sources against .clang-format, the last stage: what it finds leaves
# the others' lines as they are. `make format` formats them.
format-stage:
	@$(STAGE) Format $(BUILD)/logs clang-format "scripts/check-format"

format: packages-format
	@scripts/check-format --fix

# Cross-builds for Windows into $(WINDOWS_BUILD) with mingw-w64: both
# programs, their installer and zip, and the tests.
windows: packages-windows
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows tests under wine, in a wine prefix of $(WINDOWS_BUILD): the
# last stage of `make test`. They compare the Windows programs with the
# Linux ones of $(BUILD), built first (at once when `make test` has).
windows-test: packages-windows packages-build
	@$(STAGE) Windows $(WINDOWS_BUILD)/logs \
	  linux-programs "$(CMAKE) >/dev/null && cmake --build $(BUILD) -j $(JOBS) --target vorquill vorquill-library" \
	  configure "$(WINDOWS_CMAKE)" \
	  build "cmake --build $(WINDOWS_BUILD) -j $(JOBS)" \
	  tests "cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(WINE_JOBS)"

# Each fuzz target (libFuzzer, address and undefined sanitizers) for as
# long as asked: make fuzz FUZZ_SECONDS=3600
fuzz: packages-test-linux
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_SECONDS)

# Only the fuzz targets are built there, not the programs.
fuzz-run:
	@$(STAGE) Fuzz $(FUZZ_BUILD)/logs \
	  configure "cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVORQUILL_FUZZ=ON -DVORQUILL_TESTS=OFF -DVORQUILL_FUZZ_SECONDS=$(SECONDS)" \
	  build "cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vorquill_fuzz_targets" \
	  run "cd $(FUZZ_BUILD) && ctest --output-on-failure -L fuzz -j $(JOBS)"

demo: build
	@$(BUILD)/vorquill-library sample -o $(BUILD)/demo --force
	@cd $(BUILD)/demo && $(abspath $(BUILD))/vorquill --midi sim

# Speed and memory against their targets (see doc/DEVELOPING.md, Performance);
# then the Windows part, under wine.
bench: packages-bench
	@$(CMAKE) -DVORQUILL_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bench/run $(BUILD)
	@$(MAKE) --no-print-directory bench-windows

# A backup through the test MIDI driver under wine, against its wire time.
WINE_PREFIX := $(abspath $(WINDOWS_BUILD))/wine
bench-windows: packages-windows
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target vorquill_winmm_bench vorquill_k1_driver
	@scripts/wine-run $(WINE_PREFIX) --start-server
	@scripts/wine-run $(WINE_PREFIX) --install-driver $(WINDOWS_BUILD)/tests/windows/winek1test.drv k1test
	@echo "== vorquill_winmm_bench (under wine)"
	@scripts/wine-run $(WINE_PREFIX) $(WINDOWS_BUILD)/tests/windows/midi/vorquill_winmm_bench.exe

# Address and undefined-behaviour sanitizers, in a build folder of their own.
asan: packages-test
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DVORQUILL_SANITIZE=ON

clean:
	rm -rf $(BUILD) build-asan $(FUZZ_BUILD) $(DEB_BUILD) $(WINDOWS_BUILD)
