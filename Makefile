# The two commands a developer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Where scripts/install-node.sh puts a Node.js when PATH has none the
# interface's tools run on (Debian 12's own is too old).
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

.PHONY: all deps configure build ui run test faults-long fuzz bench pictures clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@scripts/configure.sh $(BUILD_DIR)

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)

test: build
	@scripts/test.sh $(BUILD_DIR) --parallel $(JOBS) --timeout 300

# Every mutating command killed at every stop point (before and after each Git
# run, in each of its own file writes); `make test` tries a few per command.
faults-long: build
	@QUORVANTA_FAULTS_EVERY_STOP=1 scripts/test.sh $(BUILD_DIR) --parallel $(JOBS) \
		--timeout 3600 -R 'CrashSafety'

# Each parser fuzzer for FUZZ_SECONDS (default 600) in its own clang build
# directory; `make test` replays the checked-in corpora without clang.
fuzz:
	@scripts/fuzz.sh build-fuzz

bench: build
	@bench/run.sh $(BUILD_DIR)

# The README's pictures, taken again from the real window by its tests.
pictures: build
	@scripts/readme-pictures.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) build-fuzz
