# Convoy: the two commands of the README.
#   make run            installs what is missing, builds, and starts the program
#   make test           installs what is missing, builds, and runs every test,
#                       then the core libraries' tests again in a sanitizer
#                       build, then the threaded parts' tests under the thread
#                       checker, then each fuzz target for a few seconds
#   make check-threads  the thread checker's step alone
#   make fuzz           runs each fuzz target for FUZZ_SECONDS
#   make lint           clang-tidy with the checks of .clang-tidy (not run by
#                       `make test` or CI)
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, the smoke time
# for `make test`.
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 4
JOBS ?= $(shell nproc)
# The project's own builds stop at any compiler warning; they go through
# ccache when it is there, which makes rebuilding the four trees quick.
CCACHE_FLAGS := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CMAKE_FLAGS ?= -DCONVOY_WERROR=ON $(CCACHE_FLAGS)

# The thread checker's share of the suite: the test programs it builds and
# one ctest name pattern of the tests it runs in them (hand-over, log sink,
# codec lock, encoding component, conversion run, news thread and the news
# downloads, preview player; its A/V offset measurement stays out, as the
# checker slows the threads far below real time). A new threaded part adds its test program and its suites here.
THREAD_TEST_PROGRAMS = convoy_util_tests convoy_media_tests convoy_engine_tests convoy_conversion_tests \
	convoy_online_tests convoy_player_tests
THREAD_TESTS = ^(SyncCall|GetURLText|DurationScan|FFmpegLoggerTest|FFmpegLoader\.TheMainThreadServes|MediaEncoder|VideoPathComponent|Conversion|NewsCenterTest|NewsFolderTest|PlayerTest|PictureQueue)
RUN_THREAD_TESTS = bash scripts/run-tests.sh $(TSAN_BUILD_DIR) -R '$(THREAD_TESTS)'

.PHONY: deps configure build asan-build tsan-build fuzz-build fuzz run test check-threads lint clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Core libraries and their tests only (no GUI), with AddressSanitizer and
# UndefinedBehaviorSanitizer.
asan-build: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCONVOY_SANITIZE=ON -DCONVOY_BUILD_GUI=OFF > /dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

# The test programs of the threaded parts (no GUI), with ThreadSanitizer.
tsan-build: deps
	@cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
		-DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCONVOY_SANITIZE_THREADS=ON -DCONVOY_BUILD_GUI=OFF > /dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target $(THREAD_TEST_PROGRAMS)

# The libFuzzer targets (fuzz/), built with clang, the sanitizers and coverage
# instrumentation; only the core libraries they drive, with line tables for
# the reports and little optimisation, to keep the build short.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCONVOY_FUZZ=ON \
		-DCONVOY_BUILD_GUI=OFF -DCONVOY_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target convoy_fuzzers

# Runs every fuzz target for FUZZ_SECONDS.
fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

run: build
	$(BUILD_DIR)/bin/convoy

test: build asan-build tsan-build fuzz-build
	@bash scripts/run-tests.sh $(BUILD_DIR)
	@bash scripts/run-tests.sh $(ASAN_BUILD_DIR)
	@$(RUN_THREAD_TESTS)
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SMOKE_SECONDS)

check-threads: tsan-build
	@$(RUN_THREAD_TESTS)

# clang-tidy over every source of the build tree's compilation database, with
# the checks of .clang-tidy, which the code passes: a finding fails the step.
# The build's -Werror is dropped there, so that clang's own warnings pass
# through the same filter (and still fail the step). Debian's clang-tidy
# package brings the parallel runner.
CLANG_TIDY_RUNNER ?= $(firstword $(shell command -v run-clang-tidy run-clang-tidy-14 2>/dev/null))
lint: build
	@test -n "$(CLANG_TIDY_RUNNER)" || { echo "make lint needs clang-tidy: apt-get install clang-tidy"; exit 1; }
	@$(CLANG_TIDY_RUNNER) -p $(BUILD_DIR) -j $(JOBS) -quiet -extra-arg=-Wno-error \
		-header-filter='^$(CURDIR)/(src|tests|fuzz)/' '^$(CURDIR)/(src|tests|fuzz)/'

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
