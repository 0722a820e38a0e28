#!/usr/bin/python3
"""tqmapper-report's HTML page in a real browser.

For each run file, writes the page with the report program, loads it in
Debian's headless chromium and, through the DevTools protocol (over
--remote-debugging-pipe, standard library only), checks after the page's code
has run: the drawing is there with its streams and blocks; a real click on a
stream marks its column and nothing else, one on a block marks its section;
typing in the search box leaves only matching rows; the page fetched nothing
and logged no error. --screenshot takes a PNG of the first page after a
stream was clicked.

usage: browser_check.py --program tqmapper-report --chromium /usr/bin/chromium
                        [--screenshot FILE.png] [--units SET] RUN-FILE...
"""

import argparse
import base64
import fcntl
import json
import os
import pathlib
import subprocess
import sys
import tempfile

CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--remote-debugging-pipe",
]


class Browser:
    """One chromium, driven by DevTools protocol messages (JSON ended by NUL) on fds 3 and 4."""

    def __init__(self, chromium):
        self.profile = tempfile.TemporaryDirectory(prefix="tqmapper-chromium-")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def as_fds_3_and_4():
            # Move both out of the way first, so that neither is 3 or 4 when dup2 runs.
            high_read = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            high_write = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile.name, "--window-size=1280,900"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen([chromium] + flags + ["about:blank"], close_fds=False,
                                        preexec_fn=as_fds_3_and_4, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", session=False, wait=False)
        except OSError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.profile.cleanup()

    def message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed the DevTools pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, params=None, session=True, wait=True):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            command["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(command).encode() + b"\0")
        if not wait:
            return None
        while True:
            answer = self.message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method):
        for index, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[index]
                return event
        while True:
            event = self.message()
            if event.get("method") == method:
                return event
            self.events.append(event)

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False})

    def load(self, url):
        self.events.clear()
        self.send("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        answer = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in answer:
            raise RuntimeError(f"page script failed: {answer['exceptionDetails']}")
        return answer["result"].get("value")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def problems(self, page_url):
        """Errors the page logged and fetches of anything but the page itself."""
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:300])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert", "warning"):
                found.append("console " + params["type"] + ": " + json.dumps(params.get("args"))[:300])
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
                found.append("log: " + params["entry"].get("text", "")[:300])
            elif method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                if url != page_url and not url.startswith("data:"):
                    found.append("fetched " + url)
        return found


# Centre of an element's box in the viewport, after scrolling it into view.
WHERE = """(() => {
  const element = document.querySelector(%s);
  if (!element) return null;
  element.scrollIntoView({block: 'center', inline: 'center'});
  const box = element.getBoundingClientRect();
  const group = element.closest('g.stream, g.block');
  return {x: box.x + box.width / 2, y: box.y + box.height / 2, id: group ? group.getAttribute('data-id') : null};
})()"""

STREAM_MARKS = """(() => {
  const id = %s;
  const cells = Array.from(document.querySelectorAll('table.streams [data-stream]'));
  const mine = cells.filter(cell => cell.getAttribute('data-stream') === id);
  return {
    mine: mine.length,
    mine_marked: mine.filter(cell => cell.classList.contains('marked')).length,
    others_marked: cells.filter(cell => cell.getAttribute('data-stream') !== id && cell.classList.contains('marked')).length,
    drawing_marked: Array.from(document.querySelectorAll('#drawing g.stream.marked')).map(g => g.getAttribute('data-id')),
  };
})()"""

BLOCK_MARKS = """(() => {
  const id = %s;
  const sections = Array.from(document.querySelectorAll('section.unit-op'));
  return {
    mine_marked: sections.filter(s => s.getAttribute('data-block') === id && s.classList.contains('marked')).length,
    others_marked: sections.filter(s => s.getAttribute('data-block') !== id && s.classList.contains('marked')).length,
  };
})()"""

FILTERED = """(() => {
  const rows = Array.from(document.querySelectorAll('table.filterable tbody tr'));
  const shown = rows.filter(row => !row.hidden && (row.getClientRects().length > 0 || row.closest('details:not([open])')));
  return {
    total: rows.length,
    shown: shown.length,
    stray: shown.filter(row => !row.textContent.toLowerCase().includes(%s)).length,
    count: document.getElementById('filter-count').textContent,
  };
})()"""


def check_page(browser, url, query):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    browser.load(url)
    drawing = browser.evaluate("""({
      svg: document.querySelectorAll('#drawing svg').length,
      streams: document.querySelectorAll('#drawing svg g.stream').length,
      blocks: document.querySelectorAll('#drawing svg g.block').length,
      tables: document.querySelectorAll('table.streams').length,
    })""")
    expect(drawing["svg"] == 1, f"one drawing in the page, found {drawing['svg']}")
    balance = browser.evaluate("""(() => {
      const table = document.querySelector('table.balance');
      const svg = document.querySelector('#drawing svg');
      const box = svg.getBoundingClientRect(), view = svg.viewBox.baseVal;
      const columns = document.querySelectorAll('section.unit-op').length;
      return {
        first_rows: table ? Array.from(table.querySelectorAll('tbody tr')).slice(0, 2).map(r => r.cells[0].textContent) : [],
        columns_with_profile: document.querySelectorAll('div.profile').length,
        plots: document.querySelectorAll('div.profile svg.profile-plot polyline').length,
        scale: box.width / view.width,
        fits: box.width <= document.getElementById('drawing').clientWidth + 1,
      };
    })()""")
    expect(balance["first_rows"] == ["From", "To"], f"the balance starts with From and To: {balance}")
    expect(balance["columns_with_profile"] == 0 or balance["plots"] > 0, f"a column's profile is plotted: {balance}")
    # Labels at the text's size (10 units at 1.4 px) where the sheet fits, smaller only to fit.
    expect(balance["fits"] and balance["scale"] <= 1.41, f"the drawing fits the page: {balance}")
    expect(drawing["tables"] >= 1, "a stream table")
    expect(drawing["streams"] > 0 and drawing["blocks"] > 0, f"streams and blocks drawn: {drawing}")

    if drawing["streams"]:
        where = browser.evaluate(WHERE % json.dumps("#drawing g.stream text"))
        browser.click(where["x"], where["y"])
        marks = browser.evaluate(STREAM_MARKS % json.dumps(where["id"]))
        expect(marks["mine"] > 0 and marks["mine_marked"] == marks["mine"],
               f"clicking stream {where['id']!r} marks its column: {marks}")
        expect(marks["others_marked"] == 0, f"clicking stream {where['id']!r} marks no other column: {marks}")
        expect(marks["drawing_marked"] == [where["id"]], f"the clicked stream is marked in the drawing: {marks}")
    if drawing["blocks"]:
        where = browser.evaluate(WHERE % json.dumps("#drawing g.block text"))
        browser.click(where["x"], where["y"])
        marks = browser.evaluate(BLOCK_MARKS % json.dumps(where["id"]))
        expect(marks == {"mine_marked": 1, "others_marked": 0}, f"clicking block {where['id']!r} marks its section: {marks}")

    browser.evaluate("document.getElementById('filter').focus()")
    browser.send("Input.insertText", {"text": query})
    filtered = browser.evaluate(FILTERED % json.dumps(query.lower()))
    expect(0 < filtered["shown"] < filtered["total"], f"the search {query!r} leaves some rows: {filtered}")
    expect(filtered["stray"] == 0, f"every row left matches {query!r}: {filtered}")
    browser.evaluate("const f = document.getElementById('filter'); f.value = ''; "
                     "f.dispatchEvent(new Event('input')); true")
    after = browser.evaluate(FILTERED % json.dumps(""))
    expect(after["shown"] == after["total"], f"an empty search shows every row again: {after}")

    problems = browser.problems(url)
    expect(not problems, "the page logged errors or fetched: " + "; ".join(problems))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--units", default="si")
    parser.add_argument("--query", default="temperature")
    parser.add_argument("runs", nargs="+")
    arguments = parser.parse_args()

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="tqmapper-pages-") as pages:
        browser = Browser(arguments.chromium)
        try:
            browser.open_page()
            for index, run in enumerate(arguments.runs):
                page = pathlib.Path(pages) / (pathlib.Path(run).stem + ".html")
                subprocess.run([arguments.program, "--units", arguments.units, "--html", str(page), run],
                               check=True, stdout=subprocess.DEVNULL)
                failures = check_page(browser, page.as_uri(), arguments.query)
                for failure in failures:
                    print(f"FAIL {run}: {failure}")
                if failures:
                    failed += 1
                else:
                    passed += 1
                    print(f"ok {run}")
                if index == 0 and arguments.screenshot:
                    browser.evaluate("window.scrollTo(0, 0); true")
                    where = browser.evaluate(WHERE % json.dumps("#drawing g.stream text"))
                    if where:
                        browser.click(where["x"], where["y"])
                    browser.evaluate("window.scrollTo(0, 0); true")
                    shot = browser.send("Page.captureScreenshot", {"format": "png"})
                    pathlib.Path(arguments.screenshot).write_bytes(base64.b64decode(shot["data"]))
                    print(f"screenshot {arguments.screenshot}")
        finally:
            browser.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
