# The two commands a developer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build ui run test bench clean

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
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 300

bench: build
	@bench/run.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
