# The Python package tqmapper: built by both test builds, packed into a wheel,
# and tested with Debian's own interpreter and pytest.
PYTHON_DEV_NEEDS = /usr/include/python3.11/Python.h=python3-dev
# A wheel is packed by setuptools through python3-build, with no package index;
# a virtual environment gets its pip from python3-venv's ensurepip.
WHEEL_NEEDS = $(PYTHON_NEEDS) python3:build=python3-build python3:setuptools=python3-setuptools \
  python3:wheel=python3-wheel
VENV_NEEDS = python3:ensurepip=python3-venv
# What the package's frames, many runs and their progress use where installed
# (each optional to the package; the tests use all of them).
PYTHON_LAYER_NEEDS = python3:pandas=python3-pandas python3:numpy=python3-numpy \
  python3:distributed=python3-distributed python3:tqdm=python3-tqdm
TEST_NEEDS += $(PYTHON_DEV_NEEDS) python3:pytest=python3-pytest $(WHEEL_NEEDS) $(VENV_NEEDS) $(PYTHON_LAYER_NEEDS)
EXTRA_TESTS += test-python test-python-sanitized
INSTALL_NEEDS += $(PYTHON_DEV_NEEDS)

# The sanitized build's module loads into the same uninstrumented interpreter
# with g++'s AddressSanitizer and UndefinedBehaviorSanitizer runtimes preloaded
# (the runtime must come first). Python allocates through malloc, so that a
# Python object freed under the library is caught too. Leaks are not looked
# for: the interpreter keeps blocks of its own at exit, and every test counts
# the library's objects instead. pytest captures only Python's streams, so
# that a sanitizer's report on file descriptor 2 is not lost with the process.
LIBASAN = /usr/lib/x86_64-linux-gnu/libasan.so.8
LIBUBSAN = /usr/lib/x86_64-linux-gnu/libubsan.so.1
TEST_NEEDS += $(LIBASAN)=libasan8 $(LIBUBSAN)=libubsan1
PYTEST_ARGS = -m pytest -q -p no:cacheprovider python/tests
# The frames are read from the shared cases and DWSIM's samples (../shared, as dwsim.mk's DWSIM_CASES).
DWSIM_SAMPLES ?= ../shared/dwsim-samples
PYTEST_ENV = TQMAPPER_NO_SKIPS=1 PYTHONDONTWRITEBYTECODE=1 DWSIM_CASES_DIR=$(abspath $(DWSIM_CASES)) \
  DWSIM_SAMPLES_DIR=$(abspath $(DWSIM_SAMPLES))

# The plain run tests the package as a user installs it: the test build's
# package packed into a wheel, installed with pip into a virtual environment
# (which sees Debian's pandas, pytest and dask), and imported from there.
# Both runs hold the frames to the same build's tqmapper-report.
TEST_WHEELS = $(BUILD)/test/wheel
TEST_VENV = $(BUILD)/test/venv

# The package against its baselines (bench/python_bench): the release build's
# package and tqmapper-report, the benchmark build's dwsim-repeat-case. make
# test runs it once, small, with the test build, so that it cannot rot.
PYTHON_BENCH = $(PYTHON3) bench/python_bench --repeat-case $(BENCH_BUILD)/bench/dwsim-repeat-case \
  --cases $(DWSIM_CASES) --samples $(DWSIM_SAMPLES)
EXTRA_TESTS += test-python-bench

.PHONY: wheel test-python test-python-sanitized bench-python test-python-bench

# The release build's wheel, into dist/.
wheel: release
	@tools/ensure-packages $(WHEEL_NEEDS)
	rm -f dist/tqmapper-*.whl
	tools/build-wheel $(RELEASE_BUILD)/python dist

test-python: test-plain
	rm -rf $(TEST_WHEELS) $(TEST_VENV)
	tools/build-wheel $(BUILD)/test/python $(TEST_WHEELS)
	$(PYTHON3) -m venv --system-site-packages $(TEST_VENV)
	$(TEST_VENV)/bin/python -m pip install --quiet --no-index --no-deps --disable-pip-version-check $(TEST_WHEELS)/tqmapper-*.whl
	$(PYTEST_ENV) TQMAPPER_INSTALLED_IN=$(abspath $(TEST_VENV)) TQMAPPER_WHEELS=$(abspath $(TEST_WHEELS)) \
	  TQMAPPER_REPORT=$(BUILD)/test/report/tqmapper-report $(TEST_VENV)/bin/python $(PYTEST_ARGS)

# The wheel's own test (a fresh environment) belongs to the plain run.
test-python-sanitized: test-sanitized
	LD_PRELOAD="$(LIBASAN) $(LIBUBSAN)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  PYTHONMALLOC=malloc PYTHONPATH=$(BUILD)/sanitized/python TQMAPPER_REPORT=$(BUILD)/sanitized/report/tqmapper-report \
	  $(PYTEST_ENV) $(PYTHON3) $(PYTEST_ARGS) --capture=sys \
	  --ignore=python/tests/test_packaging.py

bench: bench-python
bench-python: release bench-build
	$(PYTHON_BENCH) --package $(RELEASE_BUILD)/python --report $(RELEASE_BUILD)/report/tqmapper-report --check

test-python-bench: test-plain bench-build
	$(PYTHON_BENCH) --package $(BUILD)/test/python --report $(BUILD)/test/report/tqmapper-report \
	  --streams 50 --files 8 --repeat 1 --processes 2 >/dev/null
