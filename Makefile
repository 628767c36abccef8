# Two entry points: `make sample` builds kweld and runs it on a copy of the
# bundled sample list; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra configure options, e.g. CMAKE_FLAGS=-DKWELD_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: all build sample test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

sample: build
	@scripts/run_sample $(BUILD)/kweld

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
