# Quick start: `make demo` builds and runs the demo; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DTQMAPPER_WARNINGS_AS_ERRORS=ON
endif

BASE_PACKAGES = cmake ninja-build g++ libgtest-dev
# widl and Wine's IDL headers check the printed type description.
TEST_PACKAGES = $(BASE_PACKAGES) wine64-tools libwine-dev
# Each subsystem's fragment in mk/ may add packages and steps to these.
DEMO_PACKAGES = $(BASE_PACKAGES)
EXTRA_TESTS =

.PHONY: demo test deps test-deps build test-plain test-sanitized clean

include $(wildcard mk/*.mk)

deps:
	@tools/ensure-packages $(DEMO_PACKAGES)

test-deps:
	@tools/ensure-packages $(TEST_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The report on our own DWSIM sample, with its drawing (the demo program runs as a test).
demo: build
	$(BUILD)/report/tqmapper-report --svg $(BUILD)/flash-drum.svg dwsim/sample/flash-drum.dwxml
	@echo "Drawing written to $(BUILD)/flash-drum.svg"

test-plain: test-deps
	cmake -S . -B $(BUILD)/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQMAPPER_FAULT_INJECTION=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)/test -j $(JOBS)
	ctest --test-dir $(BUILD)/test --output-on-failure -j $(JOBS)

test-sanitized: test-deps
	cmake -S . -B $(BUILD)/sanitized -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQMAPPER_FAULT_INJECTION=ON -DTQMAPPER_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)/sanitized -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(BUILD)/sanitized --output-on-failure -j $(JOBS)

test: test-plain test-sanitized $(EXTRA_TESTS)

clean:
	rm -rf $(BUILD) dist
