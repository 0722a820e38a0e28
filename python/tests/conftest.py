import gc
import os

import pytest

import tqmapper


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Under make test (TQMAPPER_NO_SKIPS=1) a test skipped for a missing part fails instead:
    a check whose tool or input is missing must not pass for done."""
    outcome = yield
    report = outcome.get_result()
    if report.skipped and os.environ.get("TQMAPPER_NO_SKIPS") == "1":
        report.outcome = "failed"
        report.longrepr = f"skipped where make test needs every check: {report.longrepr}"


def pytest_sessionstart(session):
    """Where make test installed the package, the tests must import it from there, not from a build."""
    installed_in = os.environ.get("TQMAPPER_INSTALLED_IN")
    if installed_in:
        where = os.path.realpath(tqmapper.__file__)
        if not where.startswith(os.path.realpath(installed_in) + os.sep):
            pytest.exit(f"tqmapper was imported from {where}, not from {installed_in}", returncode=1)


@pytest.fixture(autouse=True)
def no_live_objects_left():
    """Every test ends with the library objects it started with, once its proxies are gone.
    (pytest holds fixture values until after this check: tests make their objects themselves.)"""
    gc.collect()
    start = tqmapper.live_objects()
    yield
    gc.collect()
    assert tqmapper.live_objects() == start, "library objects outlived their proxies"


def automation_error(call):
    """The AutomationError that call() raises."""
    with pytest.raises(tqmapper.AutomationError) as raised:
        call()
    return raised.value
