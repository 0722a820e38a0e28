# The Python module tqmapper: built by the plain test build (the sanitizer build
# skips it), tested with Debian's own interpreter and pytest.
TEST_NEEDS += /usr/include/python3.11/Python.h=python3-dev python3:pytest=python3-pytest
EXTRA_TESTS += test-python

.PHONY: test-python
test-python: test-plain
	PYTHONPATH=$(BUILD)/test/python PYTHONDONTWRITEBYTECODE=1 $(PYTHON3) -m pytest -q -p no:cacheprovider python/tests
