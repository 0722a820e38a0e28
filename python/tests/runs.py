"""The run files the frame tests read, and the report program they are held to
(make test gives its path as TQMAPPER_REPORT)."""
import glob
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "..", "..", "..", "shared")
SAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "dwsim", "sample", "flash-drum.dwxml"))
CASES_DIR = os.environ.get("DWSIM_CASES_DIR", os.path.join(SHARED, "dwsim-cases"))
SAMPLES_DIR = os.environ.get("DWSIM_SAMPLES_DIR", os.path.join(SHARED, "dwsim-samples"))
REPORT = os.environ.get("TQMAPPER_REPORT")

CASES = sorted(glob.glob(os.path.join(CASES_DIR, "*.dwxmz")))
# DWSIM's own samples: flowsheets, and regression studies that no reader opens.
SAMPLES = sorted(path for path in glob.glob(os.path.join(SAMPLES_DIR, "*")) if not path.endswith(".md"))
FLOWSHEETS = [SAMPLE] + CASES + [path for path in SAMPLES if path.endswith((".dwxmz", ".dwxml"))]

# The report's sets and a unit file of a plant's own.
UNIT_FILE = os.path.join(HERE, "plant.units")
UNIT_SETS = ["si", "engineering", "us", UNIT_FILE]
TIDY_COLUMNS = ["flowsheet", "kind", "item", "phase", "property", "component", "value", "unit", "text"]

NUMBER = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|-?(NaN|Infinity|inf|nan)")


def number_in(text):
    """The number a CSV value spells, else NaN (a text)."""
    return float(text) if NUMBER.fullmatch(text) else float("nan")


def name(path):
    return os.path.basename(path)
