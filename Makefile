# Quick start: `make demo` builds and runs the demo; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DTQMAPPER_WARNINGS_AS_ERRORS=ON
endif

# Every program the build and the tests run is named once, here or in its
# subsystem's fragment in mk/, with the Debian package that gives it, and called
# by that path (tools/ensure-packages checks each is there before a step runs).
# A need is PACKAGE, /PATH=PACKAGE or python3:MODULE=PACKAGE.
CMAKE = /usr/bin/cmake
CTEST = /usr/bin/ctest
NINJA = /usr/bin/ninja
CXX_COMPILER = /usr/bin/g++
PYTHON3 = /usr/bin/python3
BASE_NEEDS = $(CMAKE)=cmake $(CTEST)=cmake $(NINJA)=ninja-build $(CXX_COMPILER)=g++
PYTHON_NEEDS = $(PYTHON3)=python3-minimal python3:json=python3
LOCALEDEF = /usr/bin/localedef
# The locale test compiles a German locale from the locales package's sources.
TEST_NEEDS = $(BASE_NEEDS) $(PYTHON_NEEDS) /usr/include/gtest/gtest.h=libgtest-dev $(LOCALEDEF)=libc-bin \
  /usr/share/i18n/locales/de_DE=locales
# Each subsystem's fragment in mk/ may add needs and steps to these.
DEMO_NEEDS = $(BASE_NEEDS)
# What `make install` builds with: the demo's needs and the Python module's.
INSTALL_NEEDS = $(DEMO_NEEDS)
EXTRA_TESTS =
# Paths of the fragments' programs for the test builds' CMake.
TEST_CMAKE_FLAGS =

# The compiler goes in through CXX, which CMake reads on a build folder's first
# run only: a changed CMAKE_CXX_COMPILER would make it drop the folder's options.
CONFIGURE = CXX=$(CXX_COMPILER) $(CMAKE) -G Ninja -DCMAKE_MAKE_PROGRAM=$(NINJA) -DPython3_EXECUTABLE=$(PYTHON3)

.PHONY: demo test deps test-deps build needs test-plain test-sanitized clean release install

include $(wildcard mk/*.mk)

deps:
	@tools/ensure-packages $(DEMO_NEEDS)

test-deps:
	@tools/ensure-packages $(TEST_NEEDS)

# What `make test` needs, a line each: program, file or module, and its package.
needs:
	@tools/ensure-packages --list $(TEST_NEEDS)

# Only what the demo runs: the library, the DWSIM reader and the report program.
build: deps
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQMAPPER_BUILD_TESTS=OFF \
	  -DTQMAPPER_BUILD_PYTHON=OFF $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target tqmapper-report

# The report on our own DWSIM sample, with its drawing.
demo: build
	$(BUILD)/report/tqmapper-report --svg $(BUILD)/flash-drum.svg --html $(BUILD)/flash-drum.html dwsim/sample/flash-drum.dwxml
	@echo "Drawing written to $(BUILD)/flash-drum.svg"
	@echo "Page written to $(BUILD)/flash-drum.html (open it in a browser: it works offline)"

# The release build of everything `make install` installs: the library and its
# public headers, the DWSIM reader, tqmapper-report, tqmapper-idl and the
# Python package (`make wheel` packs the same build's package).
RELEASE_BUILD = $(BUILD)/release
PREFIX ?= /usr/local
INSTALL_TARGETS = tqmapper tqmapper-idl dwsim_reader tqmapper-report tqmapper_python
release:
	@tools/ensure-packages $(INSTALL_NEEDS)
	$(CONFIGURE) -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTQMAPPER_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	$(CMAKE) --build $(RELEASE_BUILD) -j $(JOBS) --target $(INSTALL_TARGETS)

install: release
	$(CMAKE) --install $(RELEASE_BUILD) --prefix $(PREFIX)

test-plain: test-deps
	$(CONFIGURE) -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQMAPPER_FAULT_INJECTION=ON -DTQMAPPER_LOCALEDEF=$(LOCALEDEF) \
	  -DTQMAPPER_REQUIRE_SHARED_CASES=ON $(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD)/test -j $(JOBS)
	$(CTEST) --test-dir $(BUILD)/test --output-on-failure -j $(JOBS)

test-sanitized: test-deps
	$(CONFIGURE) -S . -B $(BUILD)/sanitized -DCMAKE_BUILD_TYPE=Debug -DTQMAPPER_FAULT_INJECTION=ON -DTQMAPPER_LOCALEDEF=$(LOCALEDEF) \
	  -DTQMAPPER_SANITIZE=ON -DTQMAPPER_REQUIRE_SHARED_CASES=ON $(TEST_CMAKE_FLAGS) $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD)/sanitized -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) --test-dir $(BUILD)/sanitized --output-on-failure -j $(JOBS)

test: test-plain test-sanitized $(EXTRA_TESTS)

clean:
	rm -rf $(BUILD) dist
