// The demo plays both parties of the library. DemoReader stands for a
// simulator-specific reader: it builds a small run out of the library's
// objects and hands it out through ITQMapperReader. report() is a consumer: it
// knows the reader only as an ITQMapperReader and walks the run through it.

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "reader/for_each_element.h"
#include "reader/itqmapper_reader.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace {

using namespace tqmapper;

// The reader's side.

class DemoReader final : public ITQMapperReader {
 public:
  const char* class_name() const noexcept override { return "DemoReader"; }

  // A real reader would parse its simulator's file here; this one makes the run up.
  Bool16 OpenResultsFile(const Text& /*strFileName*/, const Text& /*strRegistryPath*/) override {
    // Each opening starts on new containers, so a second call replaces the run and does not add to
    // it. A consumer still holding a container of the earlier run keeps that one.
    components_ = make<MapperComponents>();
    // std::tuple deduces each literal as const char16_t*, whatever its length. That gives all
    // three tuples one type, which a braced list in a range-for needs.
    for (auto [id, alias, mw] : {std::tuple{u"H2O", u"Water", u"18.015"}, std::tuple{u"CH4", u"Methane", u"16.043"},
                                 std::tuple{u"C2H6", u"Ethane", u"30.07"}})
      components_->Add(id, alias)->Add(u"MW", mw, Variant(u"g/mol"));
    // Item's answer is used unchecked because the loop above has just filed H2O. With an ID that
    // may be absent, test it first, as ComponentResults does.
    components_->Item(Variant(u"H2O"))->Add(u"TC", u"647.1", Variant(u"K"));

    streams_ = make<MapperStreams>();
    // Needs streams_ set, as it files through it. It returns the stream so that a caller can add
    // results beyond the two common ones, as FEED and GAS do.
    auto stream = [&](const char16_t* id, const char16_t* temperature, const char16_t* flow) {
      auto s = streams_->Add(id);
      s->Add(u"TEMP", temperature, Variant(u"C"));
      s->Add(u"MOLEFLOW", flow, Variant(u"kmol/h"));
      return s;
    };
    auto feed = stream(u"FEED", u"25", u"100");
    // The arguments are name, value, unit and component. A stream files a result under name and
    // component together, so these three stay separate though all are called MOLEFRAC. The
    // fractions add up to 1 (0.30 + 0.60 + 0.10) and carry an empty unit.
    feed->Add(u"MOLEFRAC", u"0.30", Variant(), Variant(u"H2O"));  // one result per component
    feed->Add(u"MOLEFRAC", u"0.60", Variant(), Variant(u"CH4"));
    feed->Add(u"MOLEFRAC", u"0.10", Variant(), Variant(u"C2H6"));
    stream(u"VAP", u"40", u"68");
    stream(u"LIQ", u"40", u"32");
    stream(u"VAP-R", u"40", u"68");
    stream(u"GAS", u"118", u"68")->Add(u"TEMP", u"121", Variant(u"C"));  // a later report updates a stream result

    blocks_ = make<MapperBlocks>();
    // The fourth argument is the key that Item finds the block by. It has to equal the ID, because
    // BlockResults looks a block up by its ID alone.
    auto flash = blocks_->Add(u"FLASH1", u"", u"FLASH2", u"FLASH1");
    flash->Add(u"DUTY", u"1.25", Variant(u"MW"));
    flash->Add(u"PRES", u"5", Variant(u"bar"));
    flash->AddError(u"Flash did not converge in 30 iterations");
    flash->AddError(u"Liquid phase nearly empty");
    flash->AddError(u"Flash did not converge in 30 iterations");  // counted, and moved last
    auto compressor = blocks_->Add(u"COMP1", u"", u"COMPR", u"COMP1");
    compressor->Add(u"POWER", u"410", Variant(u"kW"));
    compressor->Add(u"POWER", u"999", Variant(u"kW"));  // a block keeps its first report

    // These names must be spelled as in OpenGraphicsFile: a drawing is filed under its sheet's
    // name, and report() asks for it with the name listed here.
    sheets_ = make<MapperFlowsheets>();
    sheets_->Add(u"MAIN");
    sheets_->Add(u"RECOVERY");
    connections_ = make<MapperSheetConnections>();
    // VAP is drawn on MAIN and VAP-R on RECOVERY. They are two streams with IDs of their own, and
    // this entry is what links them.
    connections_->Add(u"VAP", u"VAP-R", 1);
    return kTrue16;
  }

  // Drops only the reader's own references. Afterwards the container members answer null, and the
  // lookups by ID do too, since they test the container first.
  Bool16 CloseResultsFile() override {
    components_ = nullptr;
    streams_ = nullptr;
    blocks_ = nullptr;
    sheets_ = nullptr;
    connections_ = nullptr;
    return kTrue16;
  }
  Text RunName() override { return u"FLASH-DEMO"; }
  Text RunDate() override { return u"2024-03-14 09:30"; }
  Text RunDescription() override { return u"Two-phase flash with vapour recovery"; }
  double ScaleFactor() override { return 1.0; }
  ObjectRef FlowsheetIDs() override { return sheets_; }
  ObjectRef SheetConnections() override { return connections_; }
  ObjectRef StreamIDs() override { return streams_; }
  ObjectRef BlockIDs() override { return blocks_; }
  ObjectRef ComponentIDs() override { return components_; }
  // The lookups by ID answer null both when no run is open and when the ID is unknown. Streams and
  // blocks need a ref_cast where components do not, because their Item returns a more general
  // reference.
  ObjectRef ComponentResults(const Text& strComponentID) override {
    auto component = components_ ? components_->Item(Variant(strComponentID)) : nullptr;
    return component ? component->Results() : nullptr;
  }
  ObjectRef StreamResults(const Text& strStreamID) override {
    auto s = streams_ ? ref_cast<MapperStream>(streams_->Item(Variant(strStreamID))) : nullptr;
    return s ? s->Results() : nullptr;
  }
  ObjectRef BlockResults(const Text& strBlockID, const Text& /*strSubBlockID*/, const Text& /*strBlockType*/) override {
    auto b = blocks_ ? ref_cast<MapperBlock>(blocks_->Item(Variant(strBlockID))) : nullptr;
    return b ? b->Results() : nullptr;
  }

  int16_t OpenGraphicsFile(const Text& /*strFileName*/) override {
    // Files a block's graphic and its connectivity under the same (sheet, name) key, so that
    // BlockGraphic and Connectivity agree on which sheet a block is on. The label takes the
    // block's x and a y 12 less: FLASH1 at (100, 50) is labelled at (100, 38). The connectivity is
    // returned for its ports to be added.
    auto place = [&](const char16_t* sheet, int32_t oid, const char16_t* name, const char16_t* symbol, float x, float y) {
      auto g = make<MapperBlockGraphic>();
      g->OID(oid);
      g->Name(name);
      g->Symbol(symbol);
      g->X(x);
      g->Y(y);
      g->LabelX(x);
      g->LabelY(y - 12);
      block_graphics_[{sheet, name}] = g;
      auto c = make<MapperConnectivity>();
      c->OID(oid);
      c->BlockName(name);
      connectivity_[{sheet, name}] = c;
      return c;
    };
    auto flash = place(u"MAIN", 101, u"FLASH1", u"V-DRUM", 100, 50);
    // The flag tells whether the stream enters the block: report() prints kTrue16 as "in" and
    // kFalse16 as "out".
    flash->Add(u"FEED", u"MATERIAL", kTrue16, u"F(IN)");
    flash->Add(u"VAP", u"MATERIAL", kFalse16, u"V(OUT)");
    flash->Add(u"LIQ", u"MATERIAL", kFalse16, u"L(OUT)");
    auto compressor = place(u"RECOVERY", 201, u"COMP1", u"ICON2", 60, 40);
    compressor->Add(u"VAP-R", u"MATERIAL", kTrue16, u"F(IN)");
    compressor->Add(u"GAS", u"MATERIAL", kFalse16, u"P(OUT)");
    // The key must be one that place() has filed: operator[] would insert a null reference for
    // another, and this call would go through it.
    block_graphics_[{u"RECOVERY", u"COMP1"}]->Reflect(kTrue16);

    // The path needs at least one point, since the label is placed from the first one: FEED starts
    // at (20, 50), so its label is at (20, 55).
    auto draw = [&](const char16_t* sheet, int32_t oid, const char16_t* name,
                    std::initializer_list<std::pair<float, float>> path) {
      auto g = make<MapperStreamGraphic>();
      g->OID(oid);
      g->Name(name);
      for (auto [x, y] : path) g->Add(x, y);
      g->LabelX(path.begin()->first);
      g->LabelY(path.begin()->second + 5);
      stream_graphics_[{sheet, name}] = g;
    };
    draw(u"MAIN", 1, u"FEED", {{20, 50}, {90, 50}});
    draw(u"MAIN", 2, u"VAP", {{100, 62}, {100, 80}, {160, 80}});
    draw(u"MAIN", 3, u"LIQ", {{100, 38}, {100, 20}, {160, 20}});
    draw(u"RECOVERY", 4, u"VAP-R", {{0, 40}, {50, 40}});
    draw(u"RECOVERY", 5, u"GAS", {{70, 40}, {130, 40}});
    return 1;  // what the value means is the reader's and the consumer's agreement
  }

  // Independent of CloseResultsFile: the drawings go, while the streams, blocks and sheets of the
  // run stay available.
  Bool16 CloseGraphicsFile() override {
    connectivity_.clear();
    block_graphics_.clear();
    stream_graphics_.clear();
    return kTrue16;
  }
  // The drawing members answer none for an item that is not on the flowsheet asked about.
  ObjectRef Connectivity(const Text& strBlockID, const Text& /*strBlockType*/, const Text& strFlowsheetName) override {
    // The key is (sheet, item), the reverse of the parameter order. Both are Text, so swapping
    // them would still compile and simply find nothing.
    return find(connectivity_, strFlowsheetName, strBlockID);
  }
  Ref<MapperBlockGraphic> BlockGraphic(const Text& strBlockID, const Text& /*strBlockType*/,
                                       const Text& strFlowsheetName) override {
    return find(block_graphics_, strFlowsheetName, strBlockID);
  }
  Ref<MapperStreamGraphic> StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) override {
    return find(stream_graphics_, strFlowsheetName, strStreamID);
  }

 private:
  template <class T>
  using OnSheet = std::map<std::pair<Text, Text>, Ref<T>>;  // (flowsheet, item) -> drawing
  // Looks up without operator[], so that asking about an item that is not on a sheet leaves no
  // null entry in the map.
  template <class T>
  static Ref<T> find(const OnSheet<T>& drawings, const Text& sheet, const Text& id) {
    auto it = drawings.find({sheet, id});
    return it == drawings.end() ? nullptr : it->second;
  }

  // Null until OpenResultsFile and again after CloseResultsFile.
  Ref<MapperComponents> components_;
  Ref<MapperStreams> streams_;
  Ref<MapperBlocks> blocks_;
  Ref<MapperFlowsheets> sheets_;
  Ref<MapperSheetConnections> connections_;
  // Filled by OpenGraphicsFile and emptied by CloseGraphicsFile; an item is found only under the
  // sheet it was drawn on.
  OnSheet<MapperConnectivity> connectivity_;
  OnSheet<MapperBlockGraphic> block_graphics_;
  OnSheet<MapperStreamGraphic> stream_graphics_;
};

// The consumer's side: it knows ITQMapperReader and the library's classes, nothing else.

std::string s(const Text& t) { return utf8_from_text(t); }

// `owner` is read only during the call, so callers may pass the c_str() of a temporary. It is
// repeated on each row, and the widths match the headings report() prints.
void print_results(const char* owner, const ObjectRef& results) {
  for_each_element<Collection, MapperResult>(results, [&](MapperResult& r) {
    std::printf("  %-8s %-10s %-6s %10s %s\n", owner, s(r.Name()).c_str(), s(r.ComponentID()).c_str(),
                s(r.Value()).c_str(), s(r.Unit()).c_str());
  });
}

// The results must stay open until the drawings are printed, because the flowsheet loops walk
// BlockIDs and StreamIDs again. Hence the graphics are opened second and closed first.
void report(ITQMapperReader& reader) {
  if (!reader.OpenResultsFile(u"demo.res", u"")) return;
  // s() returns a std::string by value. Its c_str() lasts until the end of the full printf
  // statement, so it must not be kept in a pointer beyond that.
  std::printf("Run %s of %s: %s (scale %g)\n", s(reader.RunName()).c_str(), s(reader.RunDate()).c_str(),
              s(reader.RunDescription()).c_str(), reader.ScaleFactor());

  std::printf("\nComponents\n  %-8s %-10s %-6s %10s %s\n", "ID", "Result", "Comp", "Value", "Unit");
  for_each_element<MapperComponents, MapperComponent>(reader.ComponentIDs(), [&](MapperComponent& c) {
    std::printf("  %-8s (%s)\n", s(c.ID()).c_str(), s(c.Alias()).c_str());
    // The owner is blank because the line above has already named the component.
    print_results("", reader.ComponentResults(c.ID()));
  });

  std::printf("\nStreams\n  %-8s %-10s %-6s %10s %s\n", "ID", "Result", "Comp", "Value", "Unit");
  for_each_element<MapperStreams, MapperStream>(reader.StreamIDs(), [&](MapperStream& st) {
    print_results(s(st.ID()).c_str(), reader.StreamResults(st.ID()));
  });

  std::printf("\nBlocks\n  %-8s %-10s %-6s %10s %s\n", "ID", "Result", "Comp", "Value", "Unit");
  for_each_element<MapperBlocks, MapperBlock>(reader.BlockIDs(), [&](MapperBlock& b) {
    print_results(s(b.ID()).c_str(), reader.BlockResults(b.ID(), b.SubID(), b.BlockType()));
    // Maps each error text to the number of times it was reported. FLASH1's three reports give two
    // lines: "Liquid phase nearly empty" x1, then the convergence error x2.
    auto errors = b.Errors();
    // Kept in a variable because the loop walks the array inside it; a temporary could be gone
    // before the first pass.
    const Variant keys = errors->Keys();
    for (const Variant& text : *keys.if_array())  // the latest report last
      std::printf("  %-8s error x%d: %s\n", s(b.ID()).c_str(), to_int32(errors->Item(text)), s(to_text(text)).c_str());
  });

  std::printf("\nSheet connections\n");
  for_each_element<MapperSheetConnections, MapperSheetConnection>(reader.SheetConnections(), [&](MapperSheetConnection& c) {
    std::printf("  %s -> %s (direction %d)\n", s(c.StreamID1()).c_str(), s(c.StreamID2()).c_str(), c.Direction());
  });

  reader.OpenGraphicsFile(u"demo.gfx");
  auto sheets = ref_cast<MapperFlowsheets>(reader.FlowsheetIDs());
  // Positions count from 1. The items are plain names, not objects, so they are fetched by
  // position; a failed cast skips the loop.
  for (int32_t i = 1; sheets && i <= sheets->Count(); ++i) {
    const Text sheet = sheets->Item(Variant(i));
    std::printf("\nFlowsheet %s\n", s(sheet).c_str());
    // Blocks do not say which sheet they are on, so each sheet asks about every block. For two
    // sheets and two blocks that is four questions, of which two find a graphic.
    for_each_element<MapperBlocks, MapperBlock>(reader.BlockIDs(), [&](MapperBlock& b) {
      auto g = reader.BlockGraphic(b.ID(), b.BlockType(), sheet);
      if (!g) return;  // not on this flowsheet
      std::printf("  block %-6s #%d %-7s at (%g, %g) scale %g rotate %g%s\n", s(g->Name()).c_str(), g->OID(),
                  s(g->Symbol()).c_str(), g->X(), g->Y(), g->ScaleFactor(), g->Rotate(),
                  g->Reflect() ? " mirrored" : "");
      for_each_element<MapperConnectivity, MapperPort>(reader.Connectivity(b.ID(), b.BlockType(), sheet), [&](MapperPort& p) {
        std::printf("    port %-7s %-3s %-6s (%s)\n", s(p.PortName()).c_str(), p.DirectIn() ? "in" : "out",
                    s(p.StreamName()).c_str(), s(p.StreamType()).c_str());
      });
    });
    for_each_element<MapperStreams, MapperStream>(reader.StreamIDs(), [&](MapperStream& st) {
      auto g = reader.StreamGraphic(st.ID(), sheet);
      // Not on this sheet. Of the five streams, MAIN draws three and RECOVERY two.
      if (!g) return;
      std::printf("  stream %-6s #%d label (%g, %g) path", s(g->Name()).c_str(), g->OID(), g->LabelX(), g->LabelY());
      // Appends the points to the line begun above, in path order; the newline comes after the
      // last one.
      for_each_element<MapperStreamGraphic, MapperPoint>(g, [](MapperPoint& p) { std::printf(" (%g, %g)", p.X(), p.Y()); });
      std::printf("\n");
    });
  }
  reader.CloseGraphicsFile();
  reader.CloseResultsFile();
}

}  // namespace

int main() {
  // The reference keeps the reader alive while report() borrows it. A refused opening makes
  // report() return without output, and the exit code is still 0.
  Ref<ITQMapperReader> reader = make<DemoReader>();
  report(*reader);
  return 0;
}
