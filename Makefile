# Convoy: the two commands of the README.
#   make run    installs what is missing, builds, and starts the program
#   make test   installs what is missing, builds, and runs every test, then
#               runs the core libraries' tests again in a sanitizer build
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
# The project's own builds stop at any compiler warning.
CMAKE_FLAGS ?= -DCONVOY_WERROR=ON

.PHONY: deps configure build asan-build run test clean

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

run: build
	$(BUILD_DIR)/bin/convoy

test: build asan-build
	@bash scripts/run-tests.sh $(BUILD_DIR)
	@bash scripts/run-tests.sh $(ASAN_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
