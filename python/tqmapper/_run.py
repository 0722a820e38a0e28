"""A run as pandas frames: tqmapper.read and tqmapper.compare.

The run is walked by tqmapper-report's own walk and its values are shown by the
report's own code (tqmapper._core.walk), so a frame holds the numbers that
the report's outputs hold: run.results is the report's CSV, typed.
"""
import functools
import os

from tqmapper import _core

KEY_COLUMNS = ("flowsheet", "kind", "item", "phase", "property", "component", "unit")


def pandas():
    """pandas, or an ImportError that says how to get it."""
    try:
        import pandas as module
    except ImportError as missing:
        raise ImportError("tqmapper's frames need pandas, which this Python does not have: install Debian's "
                          "python3-pandas, or `pip install pandas` in a virtual environment") from missing
    return module


def check_units(units):
    """`units` as a str the walk takes: a set's name or a unit file's path, read and checked;
    ValueError with tqmapper-report's message where it is neither."""
    units = os.fspath(units)
    _core.units_name(units)
    return units


def tidy_columns(payloads, runs=None):
    """The tidy table's columns from WalkedRun.tidy() payloads, one per run, joined in order;
    with `runs` (a name per payload) a leading column `run`."""
    import numpy
    strings, codes, values, texts, rows = [], [], [], [], []
    for run_strings, run_codes, run_values, run_texts, run_ends in payloads:
        codes.append(numpy.frombuffer(run_codes, dtype=numpy.int32).reshape(len(KEY_COLUMNS), -1) + len(strings))
        strings.extend(run_strings)
        values.append(numpy.frombuffer(run_values, dtype=numpy.float64))
        texts.extend(_core.texts(run_texts, run_ends))
        rows.append(len(values[-1]))
    table = numpy.empty(len(strings), dtype=object)
    table[:] = strings
    all_codes = (numpy.concatenate(codes, axis=1) if codes else numpy.empty((len(KEY_COLUMNS), 0), dtype=numpy.int32))
    keys = {name: table[all_codes[i]] for i, name in enumerate(KEY_COLUMNS)}
    columns = {}
    if runs is not None:
        run_names = numpy.empty(len(runs), dtype=object)
        run_names[:] = runs
        columns["run"] = numpy.repeat(run_names, rows)
    for name in KEY_COLUMNS[:-1]:
        columns[name] = keys[name]
    columns["value"] = numpy.concatenate(values) if values else numpy.empty(0)
    columns["unit"] = keys["unit"]
    text_column = numpy.empty(len(texts), dtype=object)
    text_column[:] = texts
    columns["text"] = text_column
    return columns


TRUTH = {"true": True, "false": False, "True": True, "False": False}


def typed(cells, pd, numpy):
    """A column of one type where its values allow: numbers as float (NaN where an item has
    none), truth values as pandas' boolean (<NA> where none); else each value as it is."""
    present = [cell for cell in cells if cell is not None]
    if all(isinstance(cell, float) for cell in present):
        return numpy.array([numpy.nan if cell is None else cell for cell in cells], dtype=numpy.float64)
    if all(isinstance(cell, str) and cell in TRUTH for cell in present):
        return pd.array([None if cell is None else TRUTH[cell] for cell in cells], dtype="boolean")
    return cells


def item_frame(walked, kind, index_name):
    """One row per item, a column per result as the workbook heads it: (name, unit)."""
    pd = pandas()
    import numpy
    ids, labels, columns, cells = walked.items(kind)
    data, keys = [], []
    for name, values in labels.items():
        keys.append((name, ""))
        data.append(values)
    for j, key in enumerate(columns):
        keys.append(key)
        data.append(typed([row[j] for row in cells], pd, numpy))
    frame = pd.DataFrame(dict(enumerate(data)), index=pd.Index(ids, name=index_name, dtype=object))
    frame.columns = pd.MultiIndex.from_tuples(keys, names=["property", "unit"])
    return frame


class Run:
    """A run read from a file as tqmapper-report reads it, its values in one unit set.

    run.results     the tidy table of the report's CSV: flowsheet, kind, item, phase, property,
                    component, value (float, NaN where the result is no number), unit and text
                    (the result as the CSV writes it)
    run.components  a row per component: its alias and a column per result, (name, unit)
    run.blocks      a row per block: flowsheet, type, sub_block, name, errors (the tally's count)
                    and a column per result, (name, unit)
                    (a column of numbers is float, of true/false pandas' boolean, else str)
    run.streams     the heat-and-material balance as the report shows it: the material streams
                    as columns in the flowsheet's order (under their flowsheet's name where the run
                    has several), rows From and To (the blocks a stream leaves and enters) and
                    then by property, component and unit: float where a number, else str
    run.profiles(block)  a column's stage profiles: a row per stage, a column per quantity
    run.reader      the reader, open on the file, late-bound, for everything else
    """

    def __init__(self, walked, reader=None):
        self._walked = walked
        self._given_reader = reader
        header = walked.header()
        self.path = header["file"]
        self.name = header["name"]
        self.date = header["date"]
        self.description = header["description"]
        self.units = header["units"]
        self.reader_name = header["reader"]

    def __repr__(self):
        return f"<tqmapper.Run {self.name!r} from {self.path!r}, units {self.units}>"

    @functools.cached_property
    def results(self):
        return pandas().DataFrame(tidy_columns([self._walked.tidy()]), copy=False)

    @functools.cached_property
    def components(self):
        return item_frame(self._walked, "component", "component")

    @functools.cached_property
    def blocks(self):
        return item_frame(self._walked, "block", "block")

    @functools.cached_property
    def _balance(self):
        return self._walked.balance()

    @functools.cached_property
    def streams(self):
        pd = pandas()
        several = len(self._balance) > 1
        keys = {}  # each row's place, in the order the sheets give them
        for _, _, balance_rows, _ in self._balance:
            for label, component, unit, _, _ in balance_rows:
                keys.setdefault((label, component, unit), len(keys))
        columns, data = [], []
        for sheet, streams, balance_rows, _ in self._balance:
            for j, (stream, leaves, enters) in enumerate(streams):
                column = [", ".join(leaves), ", ".join(enters)] + [None] * len(keys)
                for label, component, unit, _, cells in balance_rows:
                    column[2 + keys[(label, component, unit)]] = cells[j]
                columns.append((sheet, stream) if several else stream)
                data.append(column)
        index = pd.MultiIndex.from_tuples([("From", "", ""), ("To", "", "")] + list(keys),
                                          names=["property", "component", "unit"])
        frame = pd.DataFrame(dict(enumerate(data)), index=index)
        frame.columns = (pd.MultiIndex.from_tuples(columns, names=["flowsheet", "stream"]) if several
                         else pd.Index(columns, name="stream", dtype=object))
        return frame

    def profiles(self, block):
        """The stage profiles of the column `block`: a row per stage (top down), a column per
        quantity as (name, unit), float. KeyError for a block that is not in the run;
        ValueError for one without stages."""
        pd = pandas()
        import numpy
        for _, _, _, profiles in self._balance:
            if block in profiles:
                stages, columns = profiles[block]
                data = {j: numpy.array([numpy.nan if v is None else v for v in values], dtype=numpy.float64)
                        for j, (_, _, values) in enumerate(columns)}
                frame = pd.DataFrame(data, index=pd.Index(stages, name="stage", dtype=object))
                frame.columns = pd.MultiIndex.from_tuples([(label, unit) for label, unit, _ in columns],
                                                          names=["property", "unit"])
                return frame
        if block not in self.blocks.index:
            raise KeyError(f"no block {block!r} in {self.path}")
        raise ValueError(f"the block {block!r} has no stage profiles")

    @functools.cached_property
    def reader(self):
        if self._given_reader is None:
            return _core.open_dwsim(self.path)
        reader = _core.wrap(self._given_reader) if isinstance(self._given_reader, _core.Reader) else self._given_reader
        if not reader.OpenResultsFile(self.path, ""):
            raise _core.ReadError(f"{self.path}: the reader cannot open it")
        reader.OpenGraphicsFile(self.path)
        return reader


def read(path, units="si", reader=None):
    """The run in the file at `path` as a Run, its values in `units` as tqmapper-report --units
    shows them: "si" (as the reader gives them), "engineering", "us" or the path of a unit file
    (ValueError, naming its line and fault, for one the report refuses). `reader` is the reader
    to use (a tqmapper.Reader); by default the one tqmapper-report uses for the file's type.
    Raises tqmapper.ReadError, naming the file, the place and the fault, for a file it cannot read."""
    return Run(_core.walk(os.fspath(path), units, reader), reader)


def compare(a, b, rtol=1e-6, atol=0.0, units=None):
    """The values that differ between two runs (Runs, or paths read in `units`, by default the
    other run's or "si"), as tqmapper-report --compare A B lists them: a frame with the key
    columns, `difference` ("changed", "only in a", "only in b"), the values `a` and `b` (float,
    NaN where no number), their texts `text_a` and `text_b` (None where a run has none) and the
    `relative_change` (b - a) / |a|. Two numbers differ when
    |a - b| > max(rtol * max(|a|, |b|), atol); other values when their texts do."""
    pd = pandas()
    if units is None:
        units = next((run.units for run in (a, b) if isinstance(run, Run)), "si")
    a = a if isinstance(a, Run) else read(a, units)
    b = b if isinstance(b, Run) else read(b, units)
    return pd.DataFrame(a._walked.compare(b._walked, rtol, atol))
