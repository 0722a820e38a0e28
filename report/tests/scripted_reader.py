"""A reader for the report's tests, scripted by its run file, a JSON object:

    streams      [[id, [[name, value, unit, component], ...]], ...]
    blocks       [[id, type, [[name, value, unit, component], ...], [error, ...]], ...]
    components   [[id, alias, [[name, value, unit], ...]], ...]
    flowsheets   [name, ...]              (default ["Main"])
    generated    N: as many more streams S1..SN with ten results each
    graphics     {id: [x, y]} for blocks, {id: [[x, y], ...]} for streams, on every flowsheet
    locale       a numeric locale to set while the file is opened (de_DE.UTF-8, say)
    shrinking    true: StreamResults deletes the stream after the one asked for
    stream_ids   "blocks" or "reader": what StreamIDs answers instead of the streams

Texts may hold lone surrogates through JSON's \\udcfe escapes.
    tqmapper-report --reader-module report/tests/scripted_reader.py RUN.scripted
"""
import json
import locale

import tqmapper


def add_results(item, results):
    for name, value, unit, *component in results:
        item.Add(name, value, unit, component[0] if component else tqmapper.Missing)


class ScriptedReader(tqmapper.Reader):
    name = "Scripted"
    extensions = [".scripted"]

    def OpenResultsFile(self, file_name, registry_path):
        with open(file_name, encoding="utf-8") as script_file:
            script = json.load(script_file)
        if "locale" in script:
            locale.setlocale(locale.LC_NUMERIC, script["locale"])
        self.script = script
        self.streams = tqmapper.create("MapperStreams")
        self.results = {}  # by id, apart from the list, which may shrink
        for stream_id, results in script.get("streams", []):
            stream = self.streams.Add(stream_id)
            add_results(stream, results)
            self.results[stream_id] = stream.Results
        for n in range(1, script.get("generated", 0) + 1):
            stream = self.streams.Add(f"S{n}")
            for k in range(10):
                stream.Add(f"R{k}", repr(n * 1.2345678901 + k / 7), "K")
            self.results[f"S{n}"] = stream.Results
        self.blocks = tqmapper.create("MapperBlocks")
        for block_id, block_type, results, errors in script.get("blocks", []):
            block = self.blocks.Add(block_id, "", block_type, block_id)
            add_results(block, results)
            for error in errors:
                block.AddError(error)
        self.components = tqmapper.create("MapperComponents")
        for component_id, alias, results in script.get("components", []):
            component = self.components.Add(component_id, alias)
            for name, value, unit in results:
                component.Add(name, value, unit)
        self.sheets = tqmapper.create("MapperFlowsheets")
        for name in script.get("flowsheets", ["Main"]):
            self.sheets.Add(name)
        return True

    def RunName(self):
        return self.script.get("name", "scripted run")

    def ScaleFactor(self):
        return self.script.get("scale", 1.5)

    def FlowsheetIDs(self):
        return self.sheets

    def ComponentIDs(self):
        return self.components

    def ComponentResults(self, component_id):
        return self.components.Item(component_id).Results

    def StreamIDs(self):
        instead = self.script.get("stream_ids")
        return self.blocks if instead == "blocks" else self if instead == "reader" else self.streams

    def StreamResults(self, stream_id):
        if self.script.get("shrinking"):
            ids = [stream.ID for stream in self.streams]
            if stream_id in ids and ids.index(stream_id) + 1 < len(ids):
                self.streams.Delete(ids[ids.index(stream_id) + 1])
        return self.results[stream_id]

    def BlockIDs(self):
        return self.blocks

    def BlockResults(self, block_id, sub_id, block_type):
        return self.blocks.Item(block_id).Results

    def OpenGraphicsFile(self, file_name):
        return 1 if "graphics" in self.script else 0

    def BlockGraphic(self, block_id, block_type, sheet):
        at = self.script["graphics"].get(block_id)
        if at is None:
            return None
        graphic = tqmapper.create("MapperBlockGraphic")
        graphic.Name, graphic.Symbol, graphic.X, graphic.Y = block_id, block_type, at[0], at[1]
        graphic.LabelX, graphic.LabelY = at[0], at[1] + 30
        return graphic

    def StreamGraphic(self, stream_id, sheet):
        path = self.script["graphics"].get(stream_id)
        if path is None:
            return None
        graphic = tqmapper.create("MapperStreamGraphic")
        graphic.Name = stream_id
        for x, y in path:
            graphic.Add(x, y)
        return graphic
