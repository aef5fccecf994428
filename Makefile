# The two commands of the README: `make run` builds the two programs and starts the server,
# `make test` builds what the tests need and runs them. `make bench` builds the benchmarks,
# `make fuzz` the fuzz targets; neither is part of the other two.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
BENCH ?= OFF

.PHONY: deps configure run test property bench asan fuzz-deps fuzz clean

deps:
	scripts/install-deps

# BENCH is passed on every configure so that a build folder once used by `make bench` does not
# keep building the benchmarks in `make test`.
configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DMENDAVOR_BUILD_BENCH=$(BENCH)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target mendavor pirvo_server
	./$(BUILD_DIR)/mendavor

test: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The seeded property of the books at length (tests/api/books_property_fixture.h): the suite runs
# three sequences of 40 steps, this runs PROPERTY_SEEDS sequences of PROPERTY_STEPS steps.
PROPERTY_SEEDS ?= 200
PROPERTY_STEPS ?= 80

property: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target api_tests
	MENDAVOR_PROPERTY_SEEDS=$(PROPERTY_SEEDS) MENDAVOR_PROPERTY_STEPS=$(PROPERTY_STEPS) \
	  $(BUILD_DIR)/tests/api_tests --gtest_filter='Seeds/BooksProperty.*'

# The benchmarks land in build/bench/ and are run by hand; none is a test. The OCR benchmark renders
# its test set with Debian's Python imaging, which `--bench` installs.
bench:
	scripts/install-deps --bench
	$(MAKE) configure BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# The test suite under the address and undefined-behaviour sanitizers.
asan:
	$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Asan

# Every libFuzzer target of fuzz/CMakeLists.txt (its `fuzz` target) with clang 16, in build-fuzz.
# g++ 12's <expected> needs the concepts level that clang 16 implements but does not announce.
FUZZ_DIR ?= build-fuzz

fuzz-deps:
	scripts/install-deps --fuzz

fuzz: fuzz-deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DMENDAVOR_FUZZ=ON -DMENDAVOR_BUILD_TESTS=OFF -DMENDAVOR_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz

clean:
	rm -rf $(BUILD_DIR) build-asan $(FUZZ_DIR)
