# Two entry points: `make sample` builds kweld alone (no tests, so no
# GoogleTest) and runs it on a copy of the bundled sample list; `make test`
# builds and runs every test.
BUILD ?= build
SAMPLE_BUILD ?= build-sample
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra configure options, e.g. CMAKE_FLAGS=-DKWELD_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: all build sample test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

sample:
	cmake -S . -B $(SAMPLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKWELD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SAMPLE_BUILD) -j $(JOBS) --target kweld
	@scripts/run_sample $(SAMPLE_BUILD)/kweld

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SAMPLE_BUILD)
