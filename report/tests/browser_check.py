#!/usr/bin/python3
"""tqmapper-report's HTML page in a real browser.

For each run file, writes the page with the report program, loads it in
Debian's headless chromium and, through the DevTools protocol (over
--remote-debugging-pipe, standard library only), checks after the page's code
has run: the drawing is there with its streams and blocks, its labels at the
text's size where the sheet fits so and the whole sheet as large as fits where
it does not; a column's temperature and liquid compositions plotted from its
stage table, the legend clear of the lines; the wheel zooms about
the pointer and a drag pans within the sheet, also in a short window where the
drawing's box is wider than the drawing; "+", "-" and "Whole sheet"; a real
click on each stream's label marks its balance column (an energy stream's row)
and nothing else, one on each block's its section, and brings it into view;
typing in the search box leaves only matching rows; the page fetched nothing
and logged no error. --screenshot takes a PNG of the first page after a
stream was clicked, --profile-screenshot one of the first page with a column
profile as loaded, the column's section scrolled to the top.

usage: browser_check.py --program tqmapper-report --chromium /usr/bin/chromium
                        [--screenshot FILE.png] [--profile-screenshot FILE.png]
                        [--units SET] RUN-FILE...
"""

import argparse
import base64
import fcntl
import json
import os
import pathlib
import re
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

    def drag(self, *points, steps=5):
        """Press at the first point, move through the others, release at the last."""
        self.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": points[0][0], "y": points[0][1],
                                               "button": "left", "buttons": 1, "clickCount": 1})
        for start, end in zip(points, points[1:]):
            for step in range(1, steps + 1):
                x = start[0] + (end[0] - start[0]) * step / steps
                y = start[1] + (end[1] - start[1]) * step / steps
                self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y, "button": "left",
                                                       "buttons": 1})
        self.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": points[-1][0], "y": points[-1][1],
                                               "button": "left", "buttons": 0, "clickCount": 1})

    def wheel(self, x, y, delta_y):
        self.send("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y, "deltaX": 0, "deltaY": delta_y})

    def window_size(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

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
  return {x: box.x + box.width / 2, y: box.y + box.height / 2};
})()"""

# The centre of the label of the drawing's n-th stream or block, in view, and what a click there lands on.
LABEL = """(() => {
  const group = document.querySelectorAll('#drawing g.' + %s)[%d];
  if (!group) return {};
  const label = group.querySelector('text.label');
  if (!label) return {id: group.getAttribute('data-id'), kind: group.getAttribute('data-kind')};
  label.scrollIntoView({block: 'center', inline: 'center'});
  const box = label.getBoundingClientRect();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  const hit = document.elementFromPoint(x, y);
  return {id: group.getAttribute('data-id'), kind: group.getAttribute('data-kind'), x: x, y: y,
          lands_on_it: !!hit && group.contains(hit)};
})()"""

# Which cells, rows, sections and drawn items are marked, against the one clicked.
MARKS = """(() => {
  const kind = %s, id = %s;
  const attribute = kind === 'stream' ? 'data-stream' : 'data-block';
  const marked = element => element.classList.contains('marked');
  const inView = element => {
    const box = element.getBoundingClientRect();
    return box.bottom > 0 && box.top < window.innerHeight && box.right > 0 && box.left < window.innerWidth;
  };
  const all = Array.from(document.querySelectorAll('[' + attribute + ']'));
  const mine = all.filter(element => element.getAttribute(attribute) === id);
  const column = Array.from(document.querySelectorAll('table.balance [data-stream]'))
      .filter(cell => cell.getAttribute('data-stream') === id);
  const energy = Array.from(document.querySelectorAll('table.energy [data-stream]'))
      .filter(cell => cell.getAttribute('data-stream') === id);
  const section = Array.from(document.querySelectorAll('section.unit-op'))
      .filter(s => s.getAttribute('data-block') === id);
  const own = kind === 'stream' ? (column.length ? column : energy) : section;
  return {
    own: own.length,
    own_marked: own.filter(marked).length,
    own_in_view: own.length > 0 && inView(own[0]),
    mine_unmarked: mine.filter(element => !marked(element)).length,
    others_marked: all.filter(element => element.getAttribute(attribute) !== id && marked(element)).length,
    drawing_marked: Array.from(document.querySelectorAll('#drawing g.marked')).map(g => g.getAttribute('data-id')),
  };
})()"""

# The drawing's view: its viewBox, pixels per sheet unit and where it is on the screen.
VIEW = """(() => {
  const svg = document.querySelector('#drawing svg');
  const box = svg.getBoundingClientRect();
  return {view: svg.getAttribute('viewBox').split(/\\s+/).map(Number), scale: svg.getScreenCTM().a,
          box: [box.x, box.y, box.width, box.height], scroll: [window.scrollX, window.scrollY]};
})()"""

# The drawing's top just under the search bar, stuck to the window's top, which would otherwise take
# the presses meant for the drawing.
DRAWING_IN_VIEW = """(() => {
  const svg = document.querySelector('#drawing svg');
  const bar = document.querySelector('.filter').getBoundingClientRect().height;
  window.scrollBy(0, svg.getBoundingClientRect().top - bar - 4);
  return true;
})()"""

# A point on the screen in the sheet's units (with ".inverse()"), or a point of the sheet on the screen.
MAPPED = """(() => {
  const svg = document.querySelector('#drawing svg');
  const point = new DOMPoint(%r, %r).matrixTransform(svg.getScreenCTM()%s);
  return [point.x, point.y];
})()"""


# From and To under the stream names, then the key rows under DWSIM's own captions, on every case.
FIRST_ROWS = ["From", "To", "Temperature", "Pressure", "Vapor Fraction", "Mass Flow", "Molar Flow"]

# Pixels per sheet unit that show the drawing's labels (10 units) at the text's 14 pixels, and zoomed
# in as far as it goes, at eight times that.
TEXT_SCALE = 1.4
LARGEST_SCALE = TEXT_SCALE * 8


def on_sheet(browser, screen):
    return browser.evaluate(MAPPED % (screen[0], screen[1], ".inverse()"))


def on_screen(browser, sheet):
    return browser.evaluate(MAPPED % (sheet[0], sheet[1], ""))


def apart(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]))


def check_clicks(browser, expect):
    """A real click on each stream's and block's label marks its balance column, energy row or section."""
    for kind in ("stream", "block"):
        for index in range(browser.evaluate(f"document.querySelectorAll('#drawing g.{kind}').length")):
            where = browser.evaluate(LABEL % (json.dumps(kind), index))
            if "x" not in where:
                continue  # nothing to click: an unnamed item has no label
            name = f"{kind} {where['id']!r}"
            expect(where["lands_on_it"], f"a click on the label of {name} lands on something else")
            browser.click(where["x"], where["y"])
            marks = browser.evaluate(MARKS % (json.dumps(kind), json.dumps(where["id"])))
            place = ("its section" if kind == "block" else
                     "its balance column" if where["kind"] == "material" else "its energy stream row")
            expect(marks["own"] > 0 and marks["own_marked"] == marks["own"], f"clicking {name} marks {place}: {marks}")
            expect(marks["own_in_view"], f"clicking {name} brings {place} into view: {marks}")
            expect(marks["mine_unmarked"] == 0 and marks["others_marked"] == 0,
                   f"clicking {name} marks its cells and no other's: {marks}")
            expect(marks["drawing_marked"] == [where["id"]], f"clicking {name} marks it alone in the drawing: {marks}")


def check_zoom_and_pan(browser, expect, where_said):
    """The wheel zooms about the pointer, a drag pans with it within the sheet, the buttons zoom and go back."""
    def fail(what, detail):
        expect(False, f"{where_said}{what}: {detail}")

    browser.evaluate(DRAWING_IN_VIEW)
    start = browser.evaluate(VIEW)
    whole, left, top, width, height = start["view"], *start["box"]
    pointer = (left + 0.3 * width, top + 0.4 * height)  # off centre, so that zooming about the centre shows
    under = on_sheet(browser, pointer)
    for _ in range(3):
        browser.wheel(*pointer, -100)
    zoomed = browser.evaluate(VIEW)
    if abs(zoomed["scale"] / start["scale"] - 1.25 ** 3) > 0.01:
        fail("three wheel steps do not zoom in 1.25 times each", f"{start['scale']} to {zoomed['scale']}")
    if apart(on_screen(browser, under), pointer) > 1:
        fail("the wheel does not zoom about the pointer", f"{under} moved to {on_screen(browser, under)}, not {pointer}")
    if zoomed["scroll"] != start["scroll"]:
        fail("the wheel scrolls the page as well", f"{start['scroll']} to {zoomed['scroll']}")

    end = (pointer[0] - 60, pointer[1] - 40)
    under = on_sheet(browser, pointer)
    browser.drag(pointer, end)
    if apart(on_screen(browser, under), end) > 1:
        fail("a drag does not pan the drawing with the pointer", f"{under} is at {on_screen(browser, under)}, not {end}")
    for _ in range(2):  # far beyond the sheet's top left corner
        browser.drag((left + 5, top + 5), (left + width - 5, top + height - 5))
    panned = browser.evaluate(VIEW)
    if apart(panned["view"], whole) > 0.01:
        fail("a drag pans beyond the sheet's top left corner", f"view {panned['view']} of {whole}")

    for _ in range(8):
        browser.wheel(*pointer, 100)
    out = browser.evaluate(VIEW)
    if apart(out["view"][:2], whole[:2]) > 0.01 or apart(out["view"][2:], whole[2:]) > 0.01:
        fail("zooming out as far as it goes does not show the whole sheet", f"view {out['view']} of {whole}")

    centre = on_sheet(browser, (left + width / 2, top + height / 2))
    button = browser.evaluate(WHERE % json.dumps("#zoom-in"))
    browser.click(button["x"], button["y"])
    zoomed = browser.evaluate(VIEW)
    box_centre = (zoomed["box"][0] + zoomed["box"][2] / 2, zoomed["box"][1] + zoomed["box"][3] / 2)
    if abs(zoomed["scale"] / start["scale"] - 1.5) > 0.01 or apart(on_screen(browser, centre), box_centre) > 1:
        fail("+ does not zoom in 1.5 times about the middle", f"scale {zoomed['scale']} of {start['scale']}")
    browser.drag((box_centre[0], box_centre[1]), (box_centre[0] + 30, box_centre[1] + 20))
    button = browser.evaluate(WHERE % json.dumps("#zoom-fit"))
    browser.click(button["x"], button["y"])
    fitted = browser.evaluate(VIEW)
    if fitted["view"] != whole or abs(fitted["scale"] - start["scale"]) > 1e-6:
        fail("Whole sheet does not go back to the whole sheet", f"view {fitted['view']} of {whole}")
    button = browser.evaluate(WHERE % json.dumps("#zoom-in"))
    browser.click(button["x"], button["y"])
    button = browser.evaluate(WHERE % json.dumps("#zoom-out"))
    browser.click(button["x"], button["y"])
    if apart(browser.evaluate(VIEW)["view"], whole) > 0.01:
        fail("+ then - does not come back to the whole sheet", browser.evaluate(VIEW)["view"])

    # A drag that starts and ends on a stream's label pans; it is no click on the stream.
    where = browser.evaluate(LABEL % (json.dumps("stream"), 0))
    if "x" in where:
        browser.drag((where["x"], where["y"]), (where["x"] + 40, where["y"] + 30), (where["x"], where["y"]))
        marked = browser.evaluate("document.querySelectorAll('.marked').length")
        if marked:
            fail(f"a drag on stream {where['id']!r} marks it as a click would", f"{marked} marked")

    browser.evaluate(DRAWING_IN_VIEW)
    box = browser.evaluate(VIEW)["box"]
    for _ in range(40):
        browser.wheel(box[0] + box[2] / 2, box[1] + box[3] / 2, -100)
    closest = browser.evaluate(VIEW)
    if abs(closest["scale"] - LARGEST_SCALE) > 0.01:
        fail("the wheel does not zoom in to labels at eight times the text's size, and no further",
             f"{closest['scale']} pixels a unit")
    button = browser.evaluate(WHERE % json.dumps("#zoom-fit"))
    browser.click(button["x"], button["y"])


# Each column's plots against its stage table: per line the stage table's column of the same name, the
# points that the table's numbers put where they are (stages top down, values left to right), and
# where the legend is drawn.
PROFILES = """(() => Array.from(document.querySelectorAll('div.profile')).map(profile => {
  const section = profile.closest('section.unit-op');
  const table = profile.querySelector('table.profile');
  const headers = Array.from(table.querySelectorAll('thead th')).map(th => th.textContent);
  const rows = Array.from(table.querySelectorAll('tbody tr'));
  const plots = Array.from(profile.querySelectorAll('svg.profile-plot')).map(svg => {
    const axis = svg.querySelector('path.axis').getBBox();
    const lines = Array.from(svg.querySelectorAll('polyline')).map(line => {
      const quantity = line.getAttribute('data-quantity');
      const column = headers.findIndex(h => h === quantity || h.startsWith(quantity + ' ('));
      const points = Array.from(line.points).map(point => [point.x, point.y]);
      const values = column < 0 ? [] : rows.map(row => parseFloat(row.cells[column].textContent));
      return {quantity: quantity, column: column, points: points, values: values};
    });
    const legend = Array.from(svg.querySelectorAll('g.legend')).map(entry => {
      const box = entry.getBBox();
      return [box.x, box.y, box.x + box.width, box.y + box.height];
    });
    return {lines: lines, axis: [axis.x, axis.y, axis.x + axis.width, axis.y + axis.height],
            legend: legend, width: svg.viewBox.baseVal.width, shown: svg.getBoundingClientRect().width};
  });
  return {block: section.getAttribute('data-block'), stages: rows.length, headers: headers, plots: plots};
}))()"""


def check_profiles(browser, expect):
    """A column's temperature and liquid composition plotted from its stage table, the legend clear of the lines."""
    profiles = browser.evaluate(PROFILES)
    for profile in profiles:
        name = f"column {profile['block']!r}"
        quantities = [line["quantity"] for plot in profile["plots"] for line in plot["lines"]]
        expect(quantities and quantities[0].startswith("Temperature"), f"{name}: a temperature plot first: {quantities}")
        liquid = [h.split(" (")[0] for h in profile["headers"] if h.startswith("x ")]
        expect(quantities[1:] == liquid, f"{name}: a line per liquid mole fraction {liquid}: {quantities}")
        for plot in profile["plots"]:
            expect(plot["shown"] > 0, f"{name}: a plot drawn in the page: {plot}")
            left, top, right, bottom = plot["axis"]
            for line in plot["lines"]:
                what = f"{name}, {line['quantity']}"
                points, values = line["points"], line["values"]
                if line["column"] < 0 or len(points) != profile["stages"]:
                    expect(False, f"{what}: a point per stage ({profile['stages']}), found {len(points)}")
                    continue
                # Stages top down, evenly, the first on the top of the axes and the last on their bottom.
                ys = [y for _, y in points]
                step = (bottom - top) / max(1, len(ys) - 1)
                expect(all(abs(y - (top + i * step)) < 0.2 for i, y in enumerate(ys)),
                       f"{what}: the stages top down from {top} to {bottom}: {ys}")
                # Each point's x is the table's value on the plot's axis: one straight map for all lines.
                low, high = min(v for line in plot["lines"] for v in line["values"]), \
                    max(v for line in plot["lines"] for v in line["values"])
                span = (high - low) or 1
                off = [abs(x - (left + (v - low) / span * (right - left))) for (x, _), v in zip(points, values)]
                expect(max(off) < 0.5, f"{what}: points off the table's values by up to {max(off):.2f} px")
            if len(plot["lines"]) > 1:
                expect(len(plot["legend"]) == len(plot["lines"]), f"{name}: a legend entry per line: {plot['legend']}")
                expect(all(entry[0] > right and entry[2] <= plot["width"] for entry in plot["legend"]),
                       f"{name}: the legend right of the axes, inside the plot: {plot['legend']} axes {plot['axis']}")
    return len(profiles)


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
    """The failures found, and how the drawing was sized."""
    failures, notes = [], []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    # In a short window the drawing is as tall as the window lets it be and its box wider than it.
    browser.window_size(1280, 420)
    browser.load(url)
    if browser.evaluate("document.querySelectorAll('#drawing svg').length") == 1:
        check_zoom_and_pan(browser, expect, "in a short window, ")
    problems = browser.problems(url)
    browser.window_size(1280, 900)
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
        first_rows: table ? Array.from(table.querySelectorAll('tbody tr')).slice(0, 7).map(r => r.cells[0].textContent) : [],
        packages: Array.from(document.querySelectorAll('p.meta')).map(p => p.textContent)
            .filter(text => text.startsWith('Property package')),
        scale: svg.getScreenCTM().a,
        box: [box.width, box.height],
        room: [document.getElementById('drawing').clientWidth, window.innerHeight],
        sheet: [view.width, view.height],
        label_height: (() => {
          const label = svg.querySelector('text.label');
          return label ? label.getBoundingClientRect().height : null;
        })(),
      };
    })()""")
    expect(balance["first_rows"] == FIRST_ROWS, f"the balance starts with {FIRST_ROWS}: {balance['first_rows']}")
    expect(not any(re.search(r"\b[A-Z]+-[0-9a-f]{8}-", text) for text in balance["packages"]),
           f"a property package shown by its identifier, not by its name: {balance['packages']}")
    # Labels (10 units) at the text's 14 pixels where the sheet fits so in the page's width and in 80% of
    # the window's height (the search bar and the buttons stay in view); smaller only as far as it must.
    sheet_width, sheet_height = balance["sheet"]
    room_width, room_height = balance["room"]
    fitted = min(TEXT_SCALE, room_width / sheet_width, 0.8 * room_height / sheet_height)
    expect(abs(balance["scale"] / fitted - 1) < 0.01,
           f"the drawing at {balance['scale']:.3f} pixels a unit, not at {fitted:.3f}: {balance}")
    expect(balance["box"][0] <= room_width + 1 and balance["box"][1] <= 0.8 * room_height + 1,
           f"the whole drawing in the page's width and the window's height: {balance}")
    if fitted == TEXT_SCALE and balance["label_height"] is not None:
        expect(12 <= balance["label_height"] <= 20, f"a label drawn at the text's size: {balance}")
    notes.append("drawing at the text's size" if fitted == TEXT_SCALE else "drawing fitted to the page")
    if check_profiles(browser, expect):
        notes.append("a column's profile plotted")
    expect(drawing["tables"] >= 1, "a stream table")
    expect(drawing["streams"] > 0 and drawing["blocks"] > 0, f"streams and blocks drawn: {drawing}")

    if drawing["svg"] == 1:
        check_zoom_and_pan(browser, expect, "")
    check_clicks(browser, expect)

    browser.evaluate("document.getElementById('filter').focus()")
    browser.send("Input.insertText", {"text": query})
    filtered = browser.evaluate(FILTERED % json.dumps(query.lower()))
    expect(0 < filtered["shown"] < filtered["total"], f"the search {query!r} leaves some rows: {filtered}")
    expect(filtered["stray"] == 0, f"every row left matches {query!r}: {filtered}")
    browser.evaluate("const f = document.getElementById('filter'); f.value = ''; "
                     "f.dispatchEvent(new Event('input')); true")
    after = browser.evaluate(FILTERED % json.dumps(""))
    expect(after["shown"] == after["total"], f"an empty search shows every row again: {after}")

    problems += browser.problems(url)
    expect(not problems, "the page logged errors or fetched: " + "; ".join(problems))
    return failures, "; ".join(notes)


# The section of the first column with a profile at the top, under the filter bar.
PROFILE_IN_VIEW = """(() => {
  const profile = document.querySelector('div.profile');
  if (!profile) return false;
  const section = profile.closest('section.unit-op');
  const bar = document.querySelector('.filter').getBoundingClientRect().height;
  window.scrollTo(0, window.scrollY + section.getBoundingClientRect().top - bar - 16);
  return true;
})()"""


def take_screenshot(browser, path):
    shot = browser.send("Page.captureScreenshot", {"format": "png"})
    pathlib.Path(path).write_bytes(base64.b64decode(shot["data"]))
    print(f"screenshot {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--profile-screenshot")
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
                failures, notes = check_page(browser, page.as_uri(), arguments.query)
                for failure in failures:
                    print(f"FAIL {run}: {failure}")
                if failures:
                    failed += 1
                else:
                    passed += 1
                    print(f"ok {run} ({notes})")
                if index == 0 and arguments.screenshot:
                    browser.evaluate("window.scrollTo(0, 0); true")
                    where = browser.evaluate(WHERE % json.dumps("#drawing g.stream text"))
                    if where:
                        browser.click(where["x"], where["y"])
                    browser.evaluate("window.scrollTo(0, 0); true")
                    take_screenshot(browser, arguments.screenshot)
                if arguments.profile_screenshot and browser.evaluate("!!document.querySelector('div.profile')"):
                    browser.load(page.as_uri())
                    browser.evaluate(PROFILE_IN_VIEW)
                    take_screenshot(browser, arguments.profile_screenshot)
                    arguments.profile_screenshot = None
        finally:
            browser.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
