#pragma once
// WalkedRun: everything a consumer read from a reader through ITQMapperReader,
// copied out of the library's objects into plain UTF-8 values so that the
// report, the JSON and the drawing are written from one walk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/result_texts.h"

namespace tqmapper::report {

// Views of texts that live as long as the run that holds the result (its
// `texts`), or of texts its maker keeps: a walk copies some hundred thousand
// results, most of whose names, units and components repeat.
struct ResultValue {
  std::string_view name;
  std::string_view value;  // as the reader wrote it
  std::string_view unit;
  std::string_view component;  // "" for a result of the whole item
};

struct WalkedComponent {
  std::string id;
  std::string alias;
  std::vector<ResultValue> results;
};

struct WalkedStream {
  std::string id;
  std::string display_name;
  std::vector<ResultValue> results;
};

struct ErrorCount {
  std::string text;
  int32_t count = 0;
};

struct WalkedBlock {
  std::string id;
  std::string sub_id;
  std::string type;
  std::string display_name;
  std::vector<ResultValue> results;
  std::vector<ErrorCount> errors;  // the tally, latest report last
};

struct SheetConnection {
  std::string stream1;
  std::string stream2;
  int32_t direction = 0;
};

struct WalkedPort {
  std::string port_name;
  std::string stream;
  std::string stream_type;
  bool inlet = false;
};

struct Point {
  float x = 0;
  float y = 0;
};

struct BlockPlacement {
  int32_t oid = 0;
  std::string name;
  std::string symbol;
  Point centre;
  float scale = 1;
  float rotation = 0;  // degrees, clockwise on the page
  bool reflected = false;
  Point label;
};

struct StreamDrawing {
  int32_t oid = 0;
  std::string name;
  std::vector<Point> path;
  Point label;
};

// A block as one flowsheet sees it; `block` indexes WalkedRun::blocks.
struct BlockOnSheet {
  size_t block = 0;
  std::optional<int32_t> connectivity_oid;  // set when the reader gave the block's ports
  std::vector<WalkedPort> ports;
  std::optional<BlockPlacement> placement;
};

struct StreamOnSheet {
  size_t stream = 0;  // indexes WalkedRun::streams
  std::string type;   // from the ports that name it: "MATERIAL", "ENERGY", or ""
  std::optional<StreamDrawing> drawing;
};

struct WalkedSheet {
  std::string name;  // "" for the items that no flowsheet claimed
  std::vector<BlockOnSheet> blocks;
  std::vector<StreamOnSheet> streams;
};

// What a reader said of the files it read though it read them (a tag it
// renamed, an entry it skipped), handed over by its kind (reader_kinds.h).
struct ReaderNotice {
  std::string file;
  std::string place;
  std::string message;
};

struct WalkedRun {
  std::string file;
  std::string reader;  // the reader kind's name
  std::string name;
  std::string date;
  std::string description;
  std::string saved_by;  // the program that saved the file, when the reader kind can say
  double scale_factor = 0;
  int16_t graphics_opened = 0;  // what OpenGraphicsFile answered
  std::vector<WalkedComponent> components;
  std::vector<WalkedStream> streams;
  std::vector<WalkedBlock> blocks;
  std::vector<SheetConnection> sheet_connections;
  std::vector<WalkedSheet> sheets;
  std::vector<ReaderNotice> notices;
  // The texts the results view, shared by the run's copies; none for a run
  // made by hand whose results view texts of its own.
  std::shared_ptr<const ResultTexts> texts;
};

}  // namespace tqmapper::report
