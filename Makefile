# The user-facing commands. `make run` and `make test` do all the set-up on a fresh machine.
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR := build-asan
CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON
else
BUILD_DIR := build
CMAKE_ARGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
PYTHON := $(CURDIR)/.venv/bin/python
JOBS ?= $(shell nproc)

.PHONY: deps deps-run build run test bench fuzz clean

deps:
	@scripts/install-deps.sh

deps-run:
	@scripts/install-deps.sh --run

$(BUILD_DIR)/build.ninja: | deps-run
	cmake -S . -B $(BUILD_DIR) -G Ninja -DPython_EXECUTABLE=$(PYTHON) $(CMAKE_ARGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the module and the package the quickstart imports; `make build` and `make test` build
# everything (tests, benchmarks, probes, the fuzz targets the C++ tests replay).
run: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target _ts
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR) $(PYTHON) examples/quickstart.py

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j 2

bench: build
	@scripts/install-deps.sh --bench
	@if [ -x $(BUILD_DIR)/bench/tessaro_bench ]; then $(BUILD_DIR)/bench/tessaro_bench; fi
	@for script in bench/[!_]*.py; do [ -e "$$script" ] || continue; \
		echo "== $$script"; PYTHONPATH=$(CURDIR)/$(BUILD_DIR) $(PYTHON) "$$script" || exit 1; done

# Coverage-guided fuzzing of every decoder and file reader (clang 16, installed when missing), each
# target for FUZZ_SECONDS (default 60), FUZZ_JOBS (default nproc) at once; FUZZ_TARGETS names
# some of them.
fuzz:
	@FUZZ_SECONDS="$(or $(FUZZ_SECONDS),60)" FUZZ_JOBS="$(or $(FUZZ_JOBS),$(shell nproc))" \
		FUZZ_TARGETS="$(FUZZ_TARGETS)" scripts/fuzz.sh

clean:
	rm -rf build build-asan build-fuzz
