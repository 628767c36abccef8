# Three entry points: `make sample` builds kweld alone (no tests, so no
# GoogleTest) and runs it on a copy of the bundled sample list; `make test`
# builds and runs every test; `make package` builds kweld with the
# distribution's flags and makes a Debian package of it in build-package/.
BUILD ?= build
SAMPLE_BUILD ?= build-sample
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra configure options, e.g. CMAKE_FLAGS=-DKWELD_WERROR=ON.
CMAKE_FLAGS ?=

.PHONY: all build sample test package clean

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

package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKWELD_TESTS=OFF -DKWELD_DEB_BUILDFLAGS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAMPLE_BUILD) $(PACKAGE_BUILD)
