import gc

import pytest

import tqmapper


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
