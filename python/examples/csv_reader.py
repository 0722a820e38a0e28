"""A reader written in Python: stream results from a CSV file with the columns
stream, name, value, unit, component (component may be empty).

    tqmapper-report --reader-module python/examples/csv_reader.py python/examples/sample.csv
"""
import csv

import tqmapper


class CsvReader(tqmapper.Reader):
    name = "CSV"
    extensions = [".csv"]

    def __init__(self):
        self.file_name = ""
        self.streams = None
        self.flowsheets = None

    def OpenResultsFile(self, file_name, registry_path):
        streams = tqmapper.create("MapperStreams")
        try:
            with open(file_name, newline="", encoding="utf-8") as rows:
                for row in csv.DictReader(rows):
                    stream = streams.Add(row["stream"])
                    stream.Add(row["name"], row["value"], row.get("unit") or "", row.get("component") or "")
        except (OSError, KeyError, csv.Error, UnicodeDecodeError):
            return False
        self.file_name = file_name
        self.streams = streams
        self.flowsheets = tqmapper.create("MapperFlowsheets")
        self.flowsheets.Add("Main")
        return True

    def CloseResultsFile(self):
        self.streams = self.flowsheets = None
        return True

    def RunName(self):
        return self.file_name

    def FlowsheetIDs(self):
        return self.flowsheets

    def StreamIDs(self):
        return self.streams

    def StreamResults(self, stream_id):
        return self.streams.Item(stream_id).Results if self.streams else None
