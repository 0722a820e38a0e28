// tqmapper-dwsim-dump: the Linux side of the cross-platform equality test.
// Walks each DWSIM file given through DwsimReader, as a consumer would,
// and prints the canonical dump that dwsim_dump.vbs prints through
// TQMapperDwsim.DwsimReader under Wine: every flowsheet, component, stream
// and block with every result (name, value, unit, component), a block's
// errors, and, from the graphics file, each block's connectivity with its
// ports and graphic, and each stream's graphic with its points.
//
// Texts are written with \ CR LF TAB escaped; a number exactly, from its
// bits, as an odd integer and a power of two ("3p-2" is 0.75), which both
// sides compute alike with no number-to-text conversion in between.
// A file it cannot open gives OPEN False and LastError, the file's path in it
// replaced by NAME. One reader reads every file, in turn.
// usage: tqmapper-dwsim-dump NAME=FILE...   (NAME is what the dump calls FILE)
#include <cmath>
#include <cstdio>
#include <string>

#include "core/text.h"
#include "dwsim/dwsim_reader.h"
#include "topology/connectivity.h"

using namespace tqmapper;

namespace {

std::string out;

void put(std::string_view text) { out.append(text); }

void put_text(const Text& text) {
  for (const char c : utf8_from_text(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
}

std::string integer(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// The exact value: an odd integer times a power of two, both as the script
// computes them (integers below 10^15 whole, larger ones in two halves).
std::string number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return "0";
  double m = value;
  int e = 0;
  while (m != std::trunc(m)) {
    m *= 2;
    --e;
  }
  while (std::trunc(m / 2) == m / 2) {
    m /= 2;
    ++e;
  }
  if (std::fabs(m) < 1e15) return integer(m) + "p" + std::to_string(e);
  const double high = std::trunc(m / 67108864.0);
  return integer(high) + ":" + integer(m - high * 67108864.0) + "p" + std::to_string(e);
}

void put_results(const ObjectRef& results) {
  auto collection = ref_cast<Collection>(results);
  if (!collection) {
    put("  NORESULTS\n");
    return;
  }
  auto cursor = collection->NewEnum();
  for (Variant element; cursor->next(element);) {
    auto result = ref_cast<MapperResult>(to_object(element));
    put("  R ");
    put_text(result->Name());
    put(" | ");
    put_text(result->Value());
    put(" | ");
    put_text(result->Unit());
    put(" | ");
    put_text(result->ComponentID());
    put("\n");
  }
}

void dump(ITQMapperReader& reader, const std::string& name, const Text& file) {
  put("FILE ");
  put(name);
  put("\n");
  const bool opened = static_cast<bool>(reader.OpenResultsFile(file, u""));
  if (!opened) {
    // The message with the file named as the dump names it, as both sides see it under their own path.
    std::string message = utf8_from_text(static_cast<dwsim::DwsimReader&>(reader).LastError());
    const std::string path = utf8_from_text(file);
    if (message.rfind(path, 0) == 0) message = name + message.substr(path.size());
    put("OPEN False\n  LASTERROR ");
    put_text(text_from_utf8(message));
    put("\n");
    return;
  }
  put("OPEN True\n");
  put("RUN ");
  put_text(reader.RunName());
  put(" | ");
  put_text(reader.RunDate());
  put(" | ");
  put_text(reader.RunDescription());
  put(" | " + number(reader.ScaleFactor()) + "\n");

  std::vector<Text> sheets;
  auto sheet_list = ref_cast<MapperFlowsheets>(reader.FlowsheetIDs());
  auto sheet_cursor = sheet_list->NewEnum();
  for (Variant element; sheet_cursor->next(element);) sheets.push_back(to_text(element));
  for (const Text& sheet : sheets) {
    put("FLOWSHEET ");
    put_text(sheet);
    put("\n");
  }
  auto connections = ref_cast<MapperSheetConnections>(reader.SheetConnections());
  put("SHEETCONNECTIONS " + std::to_string(connections->Count()) + "\n");

  auto components = ref_cast<MapperComponents>(reader.ComponentIDs());
  auto component_cursor = components->NewEnum();
  for (Variant element; component_cursor->next(element);) {
    auto component = ref_cast<MapperComponent>(to_object(element));
    put("COMPONENT ");
    put_text(component->ID());
    put(" | ");
    put_text(component->Alias());
    put(" | ");
    put_text(component->DisplayName());
    put("\n");
    put_results(reader.ComponentResults(component->ID()));
  }

  std::vector<Text> stream_ids;
  auto streams = ref_cast<MapperStreams>(reader.StreamIDs());
  auto stream_cursor = streams->NewEnum();
  for (Variant element; stream_cursor->next(element);) {
    auto stream = ref_cast<MapperStream>(to_object(element));
    stream_ids.push_back(stream->ID());
    put("STREAM ");
    put_text(stream->ID());
    put(" | ");
    put_text(stream->DisplayName());
    put("\n");
    put_results(reader.StreamResults(stream->ID()));
  }

  struct BlockKey {
    Text id, type;
  };
  std::vector<BlockKey> block_keys;
  auto blocks = ref_cast<MapperBlocks>(reader.BlockIDs());
  auto block_cursor = blocks->NewEnum();
  for (Variant element; block_cursor->next(element);) {
    auto block = ref_cast<MapperBlock>(to_object(element));
    block_keys.push_back({block->ID(), block->BlockType()});
    put("BLOCK ");
    put_text(block->ID());
    put(" | ");
    put_text(block->SubID());
    put(" | ");
    put_text(block->BlockType());
    put(" | ");
    put_text(block->DisplayName());
    put("\n");
    put_results(reader.BlockResults(block->ID(), block->SubID(), block->BlockType()));
    auto errors = block->Errors();
    auto error_cursor = errors->NewEnum();
    for (Variant key; error_cursor->next(key);) {
      put("  ERROR ");
      put_text(to_text(key));
      put(" | " + utf8_from_text(to_text(errors->Item(key))) + "\n");
    }
  }

  put("GRAPHICS " + std::to_string(reader.OpenGraphicsFile(file)) + "\n");
  for (const Text& sheet : sheets) {
    for (const BlockKey& key : block_keys) {
      auto connectivity = ref_cast<MapperConnectivity>(reader.Connectivity(key.id, key.type, sheet));
      put("CONNECTIVITY ");
      put_text(key.id);
      if (!connectivity) {
        put(" NONE\n");
      } else {
        put(" | " + std::to_string(connectivity->OID()) + " | ");
        put_text(connectivity->BlockName());
        put("\n");
        auto port_cursor = connectivity->NewEnum();
        for (Variant element; port_cursor->next(element);) {
          auto port = ref_cast<MapperPort>(to_object(element));
          put("  PORT ");
          put_text(port->StreamName());
          put(" | ");
          put_text(port->StreamType());
          put(port->DirectIn() ? " | True | " : " | False | ");
          put_text(port->PortName());
          put("\n");
        }
      }
      auto graphic = reader.BlockGraphic(key.id, key.type, sheet);
      put("BLOCKGRAPHIC ");
      put_text(key.id);
      if (!graphic) {
        put(" NONE\n");
        continue;
      }
      put(" | " + std::to_string(graphic->OID()) + " | ");
      put_text(graphic->Name());
      put(" | ");
      put_text(graphic->Symbol());
      put(" | " + number(graphic->X()) + " " + number(graphic->Y()) + " " + number(graphic->ScaleFactor()) + " " +
          number(graphic->Rotate()) + (graphic->Reflect() ? " True " : " False ") + number(graphic->LabelX()) +
          " " + number(graphic->LabelY()) + "\n");
    }
    for (const Text& id : stream_ids) {
      auto graphic = reader.StreamGraphic(id, sheet);
      put("STREAMGRAPHIC ");
      put_text(id);
      if (!graphic) {
        put(" NONE\n");
        continue;
      }
      put(" | " + std::to_string(graphic->OID()) + " | ");
      put_text(graphic->Name());
      put(" | " + number(graphic->LabelX()) + " " + number(graphic->LabelY()) + " | " +
          std::to_string(graphic->Count()) + "\n");
      auto point_cursor = graphic->NewEnum();
      for (Variant element; point_cursor->next(element);) {
        auto point = ref_cast<MapperPoint>(to_object(element));
        put("  P " + number(point->X()) + " " + number(point->Y()) + "\n");
      }
    }
  }
  reader.CloseGraphicsFile();
  reader.CloseResultsFile();
}

}  // namespace

int main(int argc, char** argv) {
  // One reader for every file: each open must work after whatever came before.
  auto reader = make<dwsim::DwsimReader>();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "usage: tqmapper-dwsim-dump NAME=FILE...\n");
      return 2;
    }
    dump(*reader, argument.substr(0, equals), text_from_utf8(argument.substr(equals + 1)));
  }
  put("DUMP-END\n");
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
