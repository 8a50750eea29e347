# Entry points: `make run` (the remote against the bundled stand-in service on
# loopback) and `make test` (every test through CTest).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test golden run clean

all: build

deps:
	@bash tools/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Rewrites tests/remote/connected-frame.png from the current painting (after a
# deliberate change of the skin's look; review the new image before committing).
golden: build
	@cd $(BUILD) && ZIM_UPDATE_GOLDEN=1 ./test_remote --gtest_filter='*GoldenFrame*'

run: build
	@bash tools/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-*
