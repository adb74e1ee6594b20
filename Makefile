# make test   — set up this machine (once), build both targets, run every test under Wine.
# make build  — set up and build only.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
BUILD := out/build
JOBS := $(shell nproc)
CTEST_JOBS ?= 2

.PHONY: all setup build build-x86_64 build-i686 test clean

all: build

setup:
	tools/setup-host
	tools/make-test-certs out/certs

build: build-x86_64 build-i686

build-x86_64: setup
	gtest=$$(tools/build-dep googletest x86_64-w64-mingw32); \
	cmake -S . -B $(BUILD)/x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$$gtest" -DUNINST_BUILD_TESTS=ON >/dev/null
	cmake --build $(BUILD)/x86_64 -j$(JOBS)

build-i686: setup
	cmake -S . -B $(BUILD)/i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DUNINST_BUILD_TESTS=OFF >/dev/null
	cmake --build $(BUILD)/i686 -j$(JOBS)

test: build
	tools/test-session $(BUILD)/x86_64/wineprefix \
	    ctest --test-dir $(BUILD)/x86_64 --output-on-failure --timeout 300 -j$(CTEST_JOBS)

clean:
	rm -rf out
