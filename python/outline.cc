/*
 * Turns a reader's run into text by appending lines to one string. Each list the reader hands out
 * goes to for_each_element, whose callback writes the element's line and asks the reader for
 * details by that element's identifiers. The flowsheet part runs while the results file is still
 * open, since it asks for the block and stream lists again on every sheet.
 */
#include "outline.h"

#include <charconv>
#include <string>

#include "core/collection.h"
#include "reader/for_each_element.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace tqmapper::python {
namespace {

std::string u8(const Text& t) { return utf8_from_text(t); }

// As %g writes it in the C locale, whatever locale the Python program has set.
std::string number(double v) {
  char buffer[32];
  // Six significant digits: 0.5 gives "0.5" and 1234567 gives "1.23457e+06". The longest results,
  // such as "-1.23457e-308", fit the buffer easily. No terminator is written, so the length comes
  // from the returned pointer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// One line per result, as in "  S1 TEMP = 25 C"; the bracketed component and the unit appear only
// when they are not empty.
void results(std::string& out, const std::string& owner, const ObjectRef& list) {
  for_each_element<Collection, MapperResult>(list, [&](MapperResult& r) {
    out += "  " + owner + " " + u8(r.Name()) + (r.ComponentID().empty() ? "" : "[" + u8(r.ComponentID()) + "]") +
           " = " + u8(r.Value()) + (r.Unit().empty() ? "" : " " + u8(r.Unit())) + "\n";
  });
}

}  // namespace

std::string outline(ITQMapperReader& reader, const Text& results_file, const Text& graphics_file) {
  std::string out;
  if (!reader.OpenResultsFile(results_file, Text())) return "results file not opened\n";
  out += "run " + u8(reader.RunName()) + " of " + u8(reader.RunDate()) + ": " + u8(reader.RunDescription()) +
         " (scale " + number(reader.ScaleFactor()) + ")\n";
  for_each_element<MapperComponents, MapperComponent>(reader.ComponentIDs(), [&](MapperComponent& c) {
    out += "component " + u8(c.ID()) + " (" + u8(c.Alias()) + ")\n";
    results(out, u8(c.ID()), reader.ComponentResults(c.ID()));
  });
  for_each_element<MapperStreams, MapperStream>(reader.StreamIDs(), [&](MapperStream& s) {
    out += "stream " + u8(s.ID()) + "\n";
    results(out, u8(s.ID()), reader.StreamResults(s.ID()));
  });
  for_each_element<MapperBlocks, MapperBlock>(reader.BlockIDs(), [&](MapperBlock& b) {
    out += "block " + u8(b.ID()) + " (" + u8(b.BlockType()) + ")\n";
    results(out, u8(b.ID()), reader.BlockResults(b.ID(), b.SubID(), b.BlockType()));
    const Ref<Dictionary> errors = b.Errors();
    // Kept in a local because the loop walks the array inside it; a temporary in the loop header
    // could be gone before the first round.
    const Variant keys = errors->Keys();
    // The key is the message and the item its tally, giving lines such as "  B1 error x3: text".
    for (const Variant& text : *keys.if_array())
      out += "  " + u8(b.ID()) + " error x" + std::to_string(to_int32(errors->Item(text))) + ": " + u8(to_text(text)) +
             "\n";
  });
  for_each_element<MapperSheetConnections, MapperSheetConnection>(reader.SheetConnections(), [&](MapperSheetConnection& c) {
    out += "connection " + u8(c.StreamID1()) + " -> " + u8(c.StreamID2()) + " direction " +
           std::to_string(c.Direction()) + "\n";
  });
  if (!graphics_file.empty()) {
    // The return value is only reported; the walk below does not depend on it.
    out += "graphics " + std::to_string(reader.OpenGraphicsFile(graphics_file)) + "\n";
    // Held for the walk: a reader may hand out a new list on every call.
    const ObjectRef sheet_list = reader.FlowsheetIDs();
    if (auto* sheets = dynamic_cast<MapperFlowsheets*>(sheet_list.get())) {
      // Positions run from 1 to Count inclusive, and Count is asked again each round.
      for (int32_t i = 1; i <= sheets->Count(); ++i) {
        const Text sheet = sheets->Item(Variant(i));
        out += "flowsheet " + u8(sheet) + "\n";
        for_each_element<MapperBlocks, MapperBlock>(reader.BlockIDs(), [&](MapperBlock& b) {
          const Ref<MapperBlockGraphic> g = reader.BlockGraphic(b.ID(), b.BlockType(), sheet);
          if (!g) return;  // not on this flowsheet
          out += "  block " + u8(g->Name()) + " at (" + number(g->X()) + ", " + number(g->Y()) + ")\n";
          for_each_element<MapperConnectivity, MapperPort>(reader.Connectivity(b.ID(), b.BlockType(), sheet), [&](MapperPort& p) {
            out += "    port " + u8(p.PortName()) + (p.DirectIn() ? " in " : " out ") + u8(p.StreamName()) + "\n";
          });
        });
        for_each_element<MapperStreams, MapperStream>(reader.StreamIDs(), [&](MapperStream& s) {
          const Ref<MapperStreamGraphic> g = reader.StreamGraphic(s.ID(), sheet);
          if (!g) return;
          out += "  stream " + u8(g->Name()) + " path";
          // The stream's graphic is itself the collection of its points, so the path grows on one
          // line: " (1, 2) (3, 4)".
          for_each_element<MapperStreamGraphic, MapperPoint>(
              g, [&](MapperPoint& p) { out += " (" + number(p.X()) + ", " + number(p.Y()) + ")"; });
          out += "\n";
        });
      }
    }
    // The files are closed in the reverse of the order they were opened in.
    reader.CloseGraphicsFile();
  }
  reader.CloseResultsFile();
  return out;
}

}  // namespace tqmapper::python
