# make test   — set up this machine (once), build both targets, run every test under Wine.
# make demo   — set up and build, then uninstall the fixture product in a fresh prefix and show it.
# make build  — set up and build only.
# make test-shipping — the shipping (i686) build end to end on an emulated machine (tools/test-shipping).
# make format — rewrites the sources in the repository's clang-format style (make test checks it).
#
# OUT=dir puts builds, outputs, certificates and the Wine prefixes elsewhere (two work trees on one
# machine).
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
OUT ?= out
BUILD := $(OUT)/build
JOBS := $(shell nproc)
CTEST_JOBS ?= 2
# tools/wine-run and tools/demo take their default prefix and outputs from here.
export UNINST_OUT := $(abspath $(OUT))
# Each stage of this run (packages, each dependency, each build, the tests) records its time here
# (tools/stage); make test prints them at its end. A new make run starts a new record.
export UNINST_STAGE_LOG := $(abspath $(OUT))/stage-times
$(shell mkdir -p "$(OUT)" && rm -f "$(UNINST_STAGE_LOG)")

# Dependencies built from Debian sources into the cache (tools/build-dep, recipes in deps/).
DEPS_x86_64 := googletest 7zip openssl cjson
DEPS_i686 := 7zip openssl cjson

.PHONY: all setup build build-x86_64 build-i686 test test-shipping demo clean format format-check link-check

all: build

setup:
	tools/stage packages tools/setup-host
	tools/stage certificates tools/make-test-certs $(OUT)/certs

build: build-x86_64 build-i686

# $(1): target name, $(2): triple, $(3): whether to build the tests, $(4): more cache settings
define configure_and_build
	prefixes=""; \
	for dep in $(DEPS_$(1)); do prefixes="$$prefixes;$$(tools/stage "dependency $$dep ($(1))" tools/build-dep $$dep $(2))"; done; \
	tools/stage "configure $(1)" cmake -S . -B $(BUILD)/$(1) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(1).cmake \
	    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$${prefixes#;}" \
	    -DUNINST_OUT_ROOT="$(abspath $(OUT))" -DUNINST_BUILD_TESTS=$(3) $(4) >/dev/null
	tools/stage "build $(1)" cmake --build $(BUILD)/$(1) -j$(JOBS)
endef

# The test build's tests also read the shipping build's Uninstall.exe: its tree is configured
# first, and the test build rebuilds that target through it before those tests.
build-x86_64: setup build-i686
	$(call configure_and_build,x86_64,x86_64-w64-mingw32,ON,-DUNINST_I686_BUILD_DIR="$(abspath $(BUILD)/i686)")

build-i686: setup
	$(call configure_and_build,i686,i686-w64-mingw32,OFF)

test: build format-check link-check
	rc=0; UNINST_DESKTOP_KEEPER=$(abspath $(OUT))/x86_64/desktop_keeper.exe tools/stage tests \
	    tools/test-session $(BUILD)/x86_64/wineprefix \
	    ctest --test-dir $(BUILD)/x86_64 --output-on-failure --timeout 300 -j$(CTEST_JOBS) || rc=$$?; \
	echo "make test: time per stage"; tools/stage --report; exit $$rc

# The shipping build as users get it: the fixture product with 32-bit hooks, uninstalled by the i686
# Uninstall.exe on an emulated 64-bit machine with Wine's 32-bit layer (its image is made once and
# kept with the dependencies).
test-shipping: build
	rc=0; tools/test-shipping $(OUT) || rc=$$?; \
	echo "make test-shipping: time per stage"; tools/stage --report; exit $$rc

demo: build
	tools/demo $(OUT)

# No library of ours may reach itself through what it links (both builds' CMake link graphs).
link-check: build
	tools/stage "link-graph check" tools/check-link-cycles $(BUILD)/x86_64 $(BUILD)/i686

clean:
	rm -rf $(OUT)

# The project's own C++ sources, in the style of .clang-format (clang-format from tools/setup-host).
FORMAT_SOURCES = $(shell git ls-files '*.cpp' '*.h')

format: setup
	clang-format -i $(FORMAT_SOURCES)

format-check: setup
	tools/stage "format check" tools/format-check

# Redraws every PNG under resources/images from its generator script (the build uses the
# committed PNGs, so only a change of the artwork needs this).
.PHONY: artwork bench-ui
artwork:
	python3 resources/images/make_artwork.py resources/images

# Prints the layered UI's redraw figures under Wine, N frames per case, then what drawing the
# artwork at 150 % and 200 % costs: benchmarks, not tests.
BENCH_UI_FRAMES ?= 500
bench-ui: build-x86_64
	tools/test-session $(BUILD)/x86_64/bench-prefix tools/wine-run $(OUT)/x86_64/ui_layer_bench.exe $(BENCH_UI_FRAMES)
	tools/test-session $(BUILD)/x86_64/bench-prefix tools/wine-run $(OUT)/x86_64/ui_image_bench.exe

.PHONY: bench-engine
# The uninstall's file phase and its registry-list walk against a plain delete loop, 2000 files and
# 20000 (prints figures; BENCH_ARGS="100000 1000 3" for the large size).
bench-engine: build-x86_64
	tools/test-session $(BUILD)/x86_64/bench-prefix tools/wine-run $(OUT)/x86_64/engine_file_bench.exe $(BENCH_ARGS)
