"""TQMapperUtils from Python.

Runs as pandas frames (pandas where installed):
  run = tqmapper.read("case.dwxmz", units="engineering")
  run.results, run.components, run.blocks; run.reader for everything else
  tqmapper.read_many(paths, processes=None, client=None) -> (results, errors)
  tqmapper.compare(a, b, rtol=1e-6, atol=0.0) -> the values that differ

The library's objects, late-bound through their member tables as
win32com.client.Dispatch objects are: tqmapper.create, tqmapper.Reader,
tqmapper.AutomationError, ... (help(tqmapper._core)).
"""
from tqmapper import _core
from tqmapper._core import *  # noqa: F401,F403  (the object model: every public name)
from tqmapper._many import ManyRuns, read_many  # noqa: F401
from tqmapper._run import Run, compare, read  # noqa: F401

__version__ = _core.__version__

# The fault-injection build's test hook, where the module has it.
if hasattr(_core, "_fail_creations_after"):
    _fail_creations_after = _core._fail_creations_after
