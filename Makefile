# Entry points: `make run` (the remote against the bundled stand-in service on
# loopback), `make test` (every test through CTest) and
# `make install PREFIX=...` (a desktop install; default /usr/local).
# The build folder is configured once; after that CMake itself notices
# changed CMake files, so a second `make run` with nothing changed does no work.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

# $(call build_targets,TARGETS): builds those targets (all when empty), quietly.
build_targets = cmake --build $(BUILD) -j $(JOBS) $(if $(1),--target $(1)) -- --no-print-directory
# The flags a build folder was configured with, to configure again when they change.
FLAGS_STAMP = $(BUILD)/.zim-cmake-flags

.PHONY: all deps test-deps configure build programs test run install clean

all: build

deps:
	@bash tools/deps.sh

test-deps:
	@bash tools/deps.sh --tests

# Configures when there is no build folder yet, when CMAKE_FLAGS differ from
# the last configure, or (for the tests) when GoogleTest was missing then.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ "$$(cat $(FLAGS_STAMP) 2>/dev/null)" != "$(CMAKE_FLAGS)" ] \
	    || { [ -n "$(NEED_GTEST)" ] && grep -q '^ZIM_HAVE_GTEST:INTERNAL=\(0\|FALSE\|OFF\)$$' $(BUILD)/CMakeCache.txt; }; then \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null && printf '%s' "$(CMAKE_FLAGS)" > $(FLAGS_STAMP); \
	fi

build: deps configure
	@$(call build_targets)

programs: deps configure
	@$(call build_targets,zimcontrol zim-media-service)

test: NEED_GTEST = 1
test: test-deps configure
	@$(call build_targets,zim_tests)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: programs
	@bash tools/run-demo.sh $(BUILD)

install: programs
	@cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

clean:
	rm -rf $(BUILD) build-*
