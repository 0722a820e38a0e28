"""The wheel as a user installs it: pip into a fresh virtual environment of
Debian's python3, with nothing else in it (no pandas), then used from there.
make test gives the folder of the wheel it built (TQMAPPER_WHEELS)."""
import glob
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "dwsim", "sample", "flash-drum.dwxml")
WHEELS = os.environ.get("TQMAPPER_WHEELS")

pytestmark = pytest.mark.skipif(not WHEELS, reason="no wheel given (TQMAPPER_WHEELS)")


@pytest.fixture(scope="module")
def fresh_python(tmp_path_factory):
    wheels = glob.glob(os.path.join(WHEELS, "tqmapper-*.whl"))
    assert len(wheels) == 1, wheels
    venv = tmp_path_factory.mktemp("venv")
    subprocess.run(["/usr/bin/python3", "-m", "venv", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--disable-pip-version-check",
                    wheels[0]], check=True)
    return python, os.path.basename(wheels[0]).split("-")[1]


def run_in(python, code):
    # Away from the source tree and with no PYTHONPATH, so that only the installed package is found.
    env = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    done = subprocess.run([python, "-c", textwrap.dedent(code)], cwd="/", env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_installed_wheel_imports_with_its_version(fresh_python):
    python, version = fresh_python
    out = run_in(python, """
        import sys, tqmapper
        print(tqmapper.__version__)
        print(tqmapper.__file__.startswith(sys.prefix))
        reader = tqmapper.open_dwsim(%r)
        print(reader.RunName())
    """ % os.path.abspath(SAMPLE))
    assert out.split("\n")[:3] == [version, "True", "Methanol flash demo"]


def test_without_pandas_a_run_reads_and_its_frames_say_what_they_need(fresh_python):
    python, _ = fresh_python
    out = run_in(python, """
        import tqmapper
        run = tqmapper.read(%r)
        print(run.name)
        try:
            run.results
        except ImportError as missing:
            print(missing)
    """ % os.path.abspath(SAMPLE))
    name, message = out.split("\n")[:2]
    assert name == "Methanol flash demo"
    assert "need pandas" in message and "python3-pandas" in message
