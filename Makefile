# Entry points: `make run` (the remote against the bundled stand-in service on
# loopback), `make test` (every test through CTest), `make install PREFIX=...`
# (a desktop install; default /usr/local) and `make package` (a .deb).
# The build folder is configured once; after that CMake itself notices
# changed CMake files, so a second `make run` with nothing changed does no work.
BUILD ?= build
# Parallel jobs: JOBS when given; else make's own -jN (its job server reaches
# CMake's make through the `+` recipes); else one per processor.
JOBS ?=
NPROC := $(shell nproc)
make_j = $(filter -j%,$(MAKEFLAGS))
make_jobs = $(or $(patsubst -j%,%,$(make_j)),$(NPROC))
build_jobs = $(if $(JOBS),-j $(JOBS),$(if $(make_j),,-j $(NPROC)))
test_jobs = $(or $(JOBS),$(if $(make_j),$(make_jobs),$(NPROC)))
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory
# The steps of one target (install packages, configure, build) run in order;
# `make -jN` parallelises the build inside them.
.NOTPARALLEL:

# $(call build_targets,TARGETS): builds those targets (all when empty), quietly.
build_targets = cmake --build $(BUILD) $(build_jobs) $(if $(1),--target $(1)) -- --no-print-directory
# The flags of the last configure that finished: written only on success, so
# a missing stamp (no configure yet, or a failed one) means configure again.
FLAGS_STAMP = $(BUILD)/.zim-cmake-flags

.PHONY: all deps test-deps package-deps configure build programs test golden run install package clean

all: build

deps:
	@bash tools/deps.sh

test-deps:
	@bash tools/deps.sh --tests

package-deps:
	@bash tools/deps.sh --package

# Configures when no configure has finished yet, when CMAKE_FLAGS differ from
# the last one, or (for the tests) when GoogleTest was missing then.
configure:
	@if [ ! -f $(FLAGS_STAMP) ] || [ "$$(cat $(FLAGS_STAMP))" != "$(CMAKE_FLAGS)" ] \
	    || { [ -n "$(NEED_GTEST)" ] && grep -q '^ZIM_HAVE_GTEST:INTERNAL=\(0\|FALSE\|OFF\)$$' $(BUILD)/CMakeCache.txt; }; then \
	  rm -f $(FLAGS_STAMP); \
	  mkdir -p $(BUILD); \
	  if ! cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >$(BUILD)/configure.log; then \
	    cat $(BUILD)/configure.log; echo "configure failed (the output above; $(BUILD)/configure.log)" >&2; exit 1; \
	  fi; \
	  printf '%s' "$(CMAKE_FLAGS)" > $(FLAGS_STAMP); \
	fi

build: deps configure
	+@$(call build_targets)

programs: deps configure
	+@$(call build_targets,zimcontrol zim-media-service)

test: NEED_GTEST = 1
test: test-deps configure
	+@$(call build_targets,zim_tests)
	@cd $(BUILD) && ctest --output-on-failure -j $(test_jobs)

# Rewrites tests/remote/connected-frame.png from the current painting (after a
# deliberate change of the skin's look; review the new image before committing).
golden: NEED_GTEST = 1
golden: test-deps configure
	+@$(call build_targets,test_remote)
	@cd $(BUILD) && ZIM_UPDATE_GOLDEN=1 ./test_remote --gtest_filter='*GoldenFrame*'

run: programs
	@bash tools/run-demo.sh $(BUILD)

# Only what is installed is built (zim_installed), with the job count; the
# install step itself builds nothing.
install: deps configure
	+@$(call build_targets,zim_installed)
	@cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# zimcontrol_<version>_<arch>.deb in the build folder, its dependencies read
# from the programs by dpkg-shlibdeps.
package: deps package-deps configure
	+@$(call build_targets,zim_installed)
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls $$PWD/zimcontrol_*.deb

clean:
	rm -rf $(BUILD) build-*
