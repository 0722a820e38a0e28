# The Python module tqmapper: built by both test builds, tested with Debian's
# own interpreter and pytest.
TEST_NEEDS += /usr/include/python3.11/Python.h=python3-dev python3:pytest=python3-pytest
EXTRA_TESTS += test-python test-python-sanitized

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
PYTEST = TQMAPPER_NO_SKIPS=1 PYTHONDONTWRITEBYTECODE=1 $(PYTHON3) -m pytest -q -p no:cacheprovider python/tests

.PHONY: test-python test-python-sanitized
test-python: test-plain
	PYTHONPATH=$(BUILD)/test/python $(PYTEST)

test-python-sanitized: test-sanitized
	LD_PRELOAD="$(LIBASAN) $(LIBUBSAN)" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  PYTHONMALLOC=malloc PYTHONPATH=$(BUILD)/sanitized/python $(PYTEST) --capture=sys
