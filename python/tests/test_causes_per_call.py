"""The Python exception that made a reader's member fail is the cause of that
call's AutomationError alone: not of another thread's, and not lost to a call
made while it unwinds."""
import sys
import threading

import pytest

import tqmapper
from conftest import automation_error


def failing_library_call():
    tqmapper.create("MapperStreams").Delete("NOPE")


class Stall:
    """Holds a thread inside the reader's failure, where the GIL passes on, until released."""

    def __init__(self):
        self.reached, self.released = threading.Event(), threading.Event()

    def hold(self):
        self.reached.set()
        assert self.released.wait(10)


def reader_raising(exception):
    class Reader(tqmapper.Reader):
        def RunName(self):
            raise exception

    return tqmapper.wrap(Reader())


def run_in_thread(body):
    outcome = {}

    def target():
        try:
            body()
        except BaseException as raised:  # SystemExit too: it is what the thread is tested for
            outcome["raised"] = raised

    thread = threading.Thread(target=target)
    thread.start()
    return thread, outcome


def stalled_error(stall, base):
    class Stalled(base):
        def __str__(self):  # formatted while the failure is turned into the member's
            stall.hold()
            return "stalled"

    return Stalled()


# What the other thread does while the first one is held inside its failure,
# and what each must see.
@pytest.mark.parametrize("held_base", [ValueError, SystemExit])
def test_another_threads_failures_leave_this_calls_cause_alone(held_base):
    stall = Stall()
    held_exception = stalled_error(stall, held_base)
    thread, outcome = run_in_thread(lambda: reader_raising(held_exception).RunName())
    assert stall.reached.wait(10)
    try:
        plain = automation_error(failing_library_call)
        own = automation_error(lambda: reader_raising(KeyError("mine")).RunName())
    finally:
        stall.released.set()
        thread.join(10)
    assert plain.number == 5 and plain.__cause__ is None
    assert isinstance(own.__cause__, KeyError)
    raised = outcome["raised"]
    if held_base is SystemExit:
        assert raised is held_exception  # passed as itself, in its own thread
    else:
        assert isinstance(raised, tqmapper.AutomationError) and raised.__cause__ is held_exception


class ReleasedAfterFailing:
    """A member object whose release, once its call has failed, calls the library."""

    def __call__(self):
        del self  # the caller's reference is the last one
        raise ValueError("no run")

    def __del__(self):
        try:
            failing_library_call()
        except tqmapper.AutomationError:
            pass


class FormattedByTheLibrary(ValueError):
    def __str__(self):
        try:
            failing_library_call()
        except tqmapper.AutomationError as nested:
            return f"no run (and {nested.number})"


class UnwindingCalls(tqmapper.Reader):
    @property
    def RunName(self):
        return ReleasedAfterFailing()

    def RunDate(self):
        raise FormattedByTheLibrary()


@pytest.mark.parametrize("member, cause", [("RunName", ValueError), ("RunDate", FormattedByTheLibrary)])
def test_a_library_call_made_while_a_failure_unwinds_keeps_its_cause(member, cause):
    error = automation_error(lambda: getattr(tqmapper.wrap(UnwindingCalls()), member)())
    assert type(error.__cause__) is cause


class ReaderError(Exception):
    def __str__(self):  # Python code, in which the GIL may pass to another thread
        return "reader error: " + ", ".join(str(a) for a in self.args)


def test_threads_failing_at_once_each_get_their_own_cause():
    kinds = [type(f"ReaderError{i}", (ReaderError,), {}) for i in range(3)]
    mismatches = []

    def fail_repeatedly(kind):
        reader = reader_raising(kind("from its own thread"))
        for _ in range(300):
            error = automation_error(reader.RunName)
            if type(error.__cause__) is not kind:
                mismatches.append((kind, type(error.__cause__)))
            plain = automation_error(failing_library_call)
            if plain.__cause__ is not None:
                mismatches.append((kind, type(plain.__cause__)))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # the GIL passes between threads as often as it can
    try:
        threads = [threading.Thread(target=fail_repeatedly, args=(kind,)) for kind in kinds]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
    finally:
        sys.setswitchinterval(interval)
    assert mismatches == []
