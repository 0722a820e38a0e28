// The DWSIM reader for Windows at scale: a C++ consumer reads a DWSIM file
// through TQMapperDwsim.DwsimReader, early-bound through _ITQMapperReader
// alone, as tqmapper-report's walk reads it through the Linux reader
// (report/walk.cc): the results file opened, every component, stream and
// block with every result (Name, Value, Unit, ComponentID, each text kept
// until the walk ends, as the walk keeps its copy), each block's error
// tally, the sheet connections, then the graphics file: every block's
// connectivity with its ports and graphic and every stream's graphic with its
// points on every flowsheet; both files closed and everything released.
//   reader_walk.exe FILE [ROUNDS]   (both DLLs registered)
// Prints each round's time and its steps, then the fastest round:
//   READER-WALK ms=... open=... results=... graphics=... release=... streams=... results_read=...
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reader.h"

// Each round calls walk, which lets read_all drive the reader and fill a Steps with the time of
// each phase, then measures for itself how long read_all's objects take to go. Results and
// graphics depend on each other in one direction: the identifiers gathered while reading results
// are the arguments of the graphics calls, so the results phase must come first. Texts go into one
// shared list that owns them until the release phase, and results are tallied in a shared counter
// that the caller resets. Any failed call ends the process through check and die, so the code
// after a call can count on its success.
extern "C" const CLSID CLSID_DwsimReader;

namespace {

// Ticks are scaled to milliseconds before the division and in double, so fractions survive: at
// 10,000,000 ticks a second, 25,000 ticks give 2.5. The frequency is fixed while the system runs,
// so one query serves all calls. Just the difference between two results means anything.
double now_ms() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

// std::exit does not unwind the stack, so the Refs alive in the callers are not released and
// CoUninitialize is not reached; the process ends with code 1.
[[noreturn]] void die(const char* what, HRESULT status) {
  std::printf("reader_walk: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(status));
  std::exit(1);
}

// FAILED is true for negative codes alone, so S_FALSE passes. Where an answer comes in an out
// parameter, as with OpenResultsFile, the caller has to test that as well.
void check(const char* what, HRESULT status) {
  if (FAILED(status)) die(what, status);
}

// Owns one COM reference and gives it back on destruction. Copying is deleted because two owners
// would release the same reference twice.
template <class I>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p_) p_->Release();
  }
  I* operator->() const { return p_; }
  I* get() const { return p_; }
  // Hands out the bare slot without releasing what it holds, so it is for an empty Ref. The
  // callers here declare a new Ref for each object they fetch, inside the loop body where there is
  // a loop.
  I** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }

 private:
  I* p_ = nullptr;
};

// Every text the walk reads, kept until it ends.
std::vector<BSTR> kept;
// Takes over the BSTR: the caller must not free it but may go on using the pointer, which stays
// valid until let_go_of_texts. A null is harmless, since SysFreeString ignores it.
BSTR keep(BSTR text) {
  kept.push_back(text);
  return text;
}
void let_go_of_texts() {
  for (BSTR text : kept) SysFreeString(text);
  // Emptying the vector leaves its capacity, so later rounds append without growing it again up to
  // the size already reached.
  kept.clear();
}

// Runs `visit` on each element of a collection's IEnumVARIANT, then clears it.
template <class Visit>
void for_each(IEnumVARIANT* cursor, Visit&& visit) {
  VARIANT element;
  VariantInit(&element);
  // The fetched count may be null because one element is asked for at a time. S_FALSE marks the
  // end of the collection.
  while (cursor->Next(1, &element, nullptr) == S_OK) {
    // The visitor gets the variant itself, not a copy, so one that takes it by non-const reference
    // can keep the content by marking the variant empty before it is cleared below.
    visit(element);
    VariantClear(&element);
  }
}

template <class I>
void as(const VARIANT& element, REFIID iid, Ref<I>& into) {
  // The type must be exactly VT_DISPATCH; an element held as VT_UNKNOWN or by reference ends the
  // run here.
  if (element.vt != VT_DISPATCH || !element.pdispVal) die("an element that is not an object", E_UNEXPECTED);
  // QueryInterface adds a reference for `into`, so the object stays alive independently of the
  // variant that for_each clears.
  check("QueryInterface", element.pdispVal->QueryInterface(iid, into.put_void()));
}

// The cursor of a collection reached only by IDispatch (a member's Results).
void new_enum(IDispatch* collection, Ref<IEnumVARIANT>& into) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT made;
  VariantInit(&made);
  check("_NewEnum", collection->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &made, nullptr, nullptr));
  // Either type will do, because IDispatch derives from IUnknown and both pointers share the
  // variant's union, so punkVal reads either one.
  if ((made.vt != VT_UNKNOWN && made.vt != VT_DISPATCH) || !made.punkVal) die("_NewEnum", E_UNEXPECTED);
  check("IEnumVARIANT", made.punkVal->QueryInterface(IID_IEnumVARIANT, into.put_void()));
  // Drops the variant's own reference; the cursor holds a separate one from QueryInterface.
  VariantClear(&made);
}

// Counts the results of components, streams and blocks together over one round. Nothing here
// resets it, so it must be zeroed before each walk.
size_t results_read = 0;

void read_results(IDispatch* results) {
  // A member without a results collection adds nothing to the count.
  if (!results) return;
  Ref<IEnumVARIANT> cursor;
  new_enum(results, cursor);
  for_each(cursor.get(), [](const VARIANT& element) {
    Ref<_MapperResult> result;
    as(element, IID__MapperResult, result);
    // One variable serves four getters: each overwrites the pointer, so each text must be handed
    // to keep before the next call or it would be lost.
    BSTR text = nullptr;
    check("Name", result->get_Name(&text));
    keep(text);
    check("Value", result->get_Value(&text));
    keep(text);
    check("Unit", result->get_Unit(&text));
    keep(text);
    check("ComponentID", result->get_ComponentID(&text));
    keep(text);
    ++results_read;
  });
}

// A block's errors and their counts, as Keys and Items of its dictionary.
void read_tally(_MapperBlock* block) {
  Ref<IDictionary> errors;
  check("Errors", block->get_Errors(errors.put()));
  VARIANT keys, counts;
  // Both variants must be valid and empty before the calls, as VariantClear later acts on whatever
  // type they carry.
  VariantInit(&keys);
  VariantInit(&counts);
  check("Keys", errors->Keys(&keys));
  check("Items", errors->Items(&counts));
  // Clearing frees the returned arrays with their elements. Unlike the result texts, these are not
  // held until the end of the walk.
  VariantClear(&keys);
  VariantClear(&counts);
}

// Borrowed pointers: `kept` owns both texts, so a key is usable until let_go_of_texts runs. The
// sub-identifier is left out because the graphics calls take just these two and a sheet.
struct BlockKey {
  BSTR id, type;
};

struct Steps {
  double open = 0, results = 0, graphics = 0, release = 0;
  // Sums the four times in milliseconds; the stream count is no part of it.
  double total() const { return open + results + graphics + release; }
  size_t streams = 0;
};

// The walk's steps but the last: returns when that one began, the objects
// it holds still to be released as it returns.
double read_all(const std::wstring& file, Steps& steps) {
  // `t` is restarted at the head of each phase, so the phases do not overlap. This first one
  // includes creating the reader as well as opening the file.
  double t = now_ms();
  Ref<_ITQMapperReader> reader;
  check("CoCreateInstance", CoCreateInstance(CLSID_DwsimReader, nullptr, CLSCTX_INPROC_SERVER,
                                             IID__ITQMapperReader, reader.put_void()));
  BSTR path = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
  BSTR registry = SysAllocString(L"");
  VARIANT_BOOL opened = VARIANT_FALSE;
  check("OpenResultsFile", reader->OpenResultsFile(&path, &registry, &opened));
  // The call can succeed and still answer False, so the answer is tested apart from the status.
  if (opened != VARIANT_TRUE) die("OpenResultsFile answered False for", E_FAIL);
  steps.open = now_ms() - t;

  // This phase runs on through the sheet connections and the flowsheet names, not just the
  // results.
  t = now_ms();
  {
    BSTR text = nullptr;
    check("RunName", reader->RunName(&text));
    keep(text);
    check("RunDate", reader->RunDate(&text));
    keep(text);
    check("RunDescription", reader->RunDescription(&text));
    keep(text);
  }
  Ref<IDispatch> component_list, stream_list, block_list, sheet_list, connections;
  // The reader returns its lists as plain IDispatch; the typed interfaces queried below add
  // references of their own, so both sets are held until read_all returns.
  check("ComponentIDs", reader->ComponentIDs(component_list.put()));
  check("StreamIDs", reader->StreamIDs(stream_list.put()));
  check("BlockIDs", reader->BlockIDs(block_list.put()));
  Ref<_MapperComponents> components;
  Ref<_MapperStreams> streams;
  Ref<_MapperBlocks> blocks;
  check("_MapperComponents", component_list->QueryInterface(IID__MapperComponents, components.put_void()));
  check("_MapperStreams", stream_list->QueryInterface(IID__MapperStreams, streams.put_void()));
  check("_MapperBlocks", block_list->QueryInterface(IID__MapperBlocks, blocks.put_void()));

  Ref<IEnumVARIANT> cursor;
  check("Components.NewEnum", components->NewEnum(cursor.put()));
  for_each(cursor.get(), [&](const VARIANT& element) {
    Ref<_MapperComponent> component;
    as(element, IID__MapperComponent, component);
    BSTR id = nullptr, alias = nullptr;
    check("ID", component->get_ID(&id));
    check("Alias", component->get_Alias(&alias));
    keep(alias);
    Ref<IDispatch> results;
    keep(id);
    // The reader receives the address of the local `id`, while `kept` holds a copy of the pointer.
    // Both must go on naming the same BSTR, or the text would be freed through a stale pointer.
    check("ComponentResults", reader->ComponentResults(&id, results.put()));
    read_results(results.get());
  });
  std::vector<BSTR> stream_ids;
  Ref<IEnumVARIANT> stream_cursor;
  check("Streams.NewEnum", streams->NewEnum(stream_cursor.put()));
  for_each(stream_cursor.get(), [&](const VARIANT& element) {
    Ref<_MapperStream> stream;
    as(element, IID__MapperStream, stream);
    BSTR id = nullptr, name = nullptr;
    check("ID", stream->get_ID(&id));
    check("DisplayName", stream->get_DisplayName(&name));
    keep(name);
    // The vector borrows the pointer that `kept` owns. The graphics phase goes through these
    // identifiers again, and their number becomes the stream count.
    stream_ids.push_back(keep(id));
    Ref<IDispatch> results;
    check("StreamResults", reader->StreamResults(&id, results.put()));
    read_results(results.get());
  });
  std::vector<BlockKey> block_keys;
  Ref<IEnumVARIANT> block_cursor;
  check("Blocks.NewEnum", blocks->NewEnum(block_cursor.put()));
  for_each(block_cursor.get(), [&](const VARIANT& element) {
    Ref<_MapperBlock> block;
    as(element, IID__MapperBlock, block);
    BSTR id = nullptr, sub_id = nullptr, type = nullptr, name = nullptr;
    check("ID", block->get_ID(&id));
    check("SubID", block->get_SubID(&sub_id));
    check("BlockType", block->get_BlockType(&type));
    check("DisplayName", block->get_DisplayName(&name));
    keep(id), keep(sub_id), keep(type), keep(name);
    // Saved for the graphics phase, which asks about each block once per flowsheet without going
    // back to the block objects.
    block_keys.push_back({id, type});
    Ref<IDispatch> results;
    check("BlockResults", reader->BlockResults(&id, &sub_id, &type, results.put()));
    read_results(results.get());
    read_tally(block.get());
  });
  check("SheetConnections", reader->SheetConnections(connections.put()));
  // A null list is accepted and means no connections to read.
  if (connections.get()) {
    Ref<_MapperSheetConnections> list;
    check("_MapperSheetConnections", connections->QueryInterface(IID__MapperSheetConnections, list.put_void()));
    Ref<IEnumVARIANT> connection_cursor;
    check("SheetConnections.NewEnum", list->NewEnum(connection_cursor.put()));
    for_each(connection_cursor.get(), [&](const VARIANT& element) {
      Ref<_MapperSheetConnection> connection;
      as(element, IID__MapperSheetConnection, connection);
      BSTR text = nullptr;
      LONG direction = 0;
      check("StreamID1", connection->get_StreamID1(&text));
      keep(text);
      check("StreamID2", connection->get_StreamID2(&text));
      keep(text);
      // The value is discarded: the call is made for its cost, like the numeric getters of the
      // graphics phase.
      check("Direction", connection->get_Direction(&direction));
    });
  }
  std::vector<BSTR> sheet_names;
  check("FlowsheetIDs", reader->FlowsheetIDs(sheet_list.put()));
  if (sheet_list.get()) {
    Ref<_MapperFlowsheets> sheets;
    check("_MapperFlowsheets", sheet_list->QueryInterface(IID__MapperFlowsheets, sheets.put_void()));
    Ref<IEnumVARIANT> sheet_cursor;
    check("Flowsheets.NewEnum", sheets->NewEnum(sheet_cursor.put()));
    for_each(sheet_cursor.get(), [&](VARIANT& element) {
      if (element.vt != VT_BSTR) die("a flowsheet name that is not a text", E_UNEXPECTED);
      // The enumerator's BSTR is taken over as it is, without a copy. Without the VT_EMPTY below,
      // for_each would free it and let_go_of_texts would free it a second time.
      sheet_names.push_back(keep(element.bstrVal));
      element.vt = VT_EMPTY;  // kept, not cleared
    });
  }
  steps.results = now_ms() - t;
  steps.streams = stream_ids.size();

  t = now_ms();
  short graphics = 0;
  check("OpenGraphicsFile", reader->OpenGraphicsFile(&path, &graphics));
  for (BSTR sheet : sheet_names) {
    // With a zero answer from OpenGraphicsFile the loop stops before its first sheet, and the
    // phase is then little more than the open call.
    if (!graphics) break;
    // Asks about each block on each sheet, whichever sheet it is drawn on: 3 sheets and 40 blocks
    // make 120 Connectivity and 120 BlockGraphic calls. A null answer skips the reading of that
    // object.
    for (BlockKey& key : block_keys) {
      Ref<IDispatch> ports;
      check("Connectivity", reader->Connectivity(&key.id, &key.type, &sheet, ports.put()));
      if (ports.get()) {
        Ref<_MapperConnectivity> connectivity;
        check("_MapperConnectivity", ports->QueryInterface(IID__MapperConnectivity, connectivity.put_void()));
        LONG oid = 0;
        check("OID", connectivity->get_OID(&oid));
        Ref<IEnumVARIANT> port_cursor;
        check("Connectivity.NewEnum", connectivity->NewEnum(port_cursor.put()));
        for_each(port_cursor.get(), [&](const VARIANT& element) {
          Ref<_MapperPort> port;
          as(element, IID__MapperPort, port);
          BSTR text = nullptr;
          VARIANT_BOOL inlet = VARIANT_FALSE;
          check("PortName", port->get_PortName(&text));
          keep(text);
          check("StreamName", port->get_StreamName(&text));
          keep(text);
          check("StreamType", port->get_StreamType(&text));
          keep(text);
          check("DirectIn", port->get_DirectIn(&inlet));
        });
      }
      // Asked for even when the block had no connectivity, as the two answers are independent.
      Ref<_MapperBlockGraphic> graphic;
      check("BlockGraphic", reader->BlockGraphic(&key.id, &key.type, &sheet, graphic.put()));
      if (graphic.get()) {
        LONG oid = 0;
        BSTR text = nullptr;
        // A scratch slot that the float getters overwrite in turn.
        float x = 0;
        VARIANT_BOOL reflected = VARIANT_FALSE;
        check("OID", graphic->get_OID(&oid));
        check("Name", graphic->get_Name(&text));
        keep(text);
        check("Symbol", graphic->get_Symbol(&text));
        keep(text);
        check("X", graphic->get_X(&x));
        check("Y", graphic->get_Y(&x));
        check("ScaleFactor", graphic->get_ScaleFactor(&x));
        check("Rotate", graphic->get_Rotate(&x));
        check("Reflect", graphic->get_Reflect(&reflected));
        check("LabelX", graphic->get_LabelX(&x));
        check("LabelY", graphic->get_LabelY(&x));
      }
    }
    for (BSTR& id : stream_ids) {
      Ref<_MapperStreamGraphic> graphic;
      check("StreamGraphic", reader->StreamGraphic(&id, &sheet, graphic.put()));
      // Nothing to read for this stream on this sheet; the next stream is tried.
      if (!graphic.get()) continue;
      LONG oid = 0;
      BSTR text = nullptr;
      float x = 0;
      check("OID", graphic->get_OID(&oid));
      check("Name", graphic->get_Name(&text));
      keep(text);
      Ref<IEnumVARIANT> point_cursor;
      check("StreamGraphic.NewEnum", graphic->NewEnum(point_cursor.put()));
      for_each(point_cursor.get(), [&](const VARIANT& element) {
        Ref<_MapperPoint> point;
        as(element, IID__MapperPoint, point);
        check("X", point->get_X(&x));
        check("Y", point->get_Y(&x));
      });
      check("LabelX", graphic->get_LabelX(&x));
      check("LabelY", graphic->get_LabelY(&x));
    }
  }
  steps.graphics = now_ms() - t;

  // Release is timed from here, so it covers the closing calls, the freeing of texts and, once
  // this function returns, the destruction of its Refs.
  t = now_ms();
  VARIANT_BOOL closed = VARIANT_FALSE;
  check("CloseGraphicsFile", reader->CloseGraphicsFile(&closed));
  check("CloseResultsFile", reader->CloseResultsFile(&closed));
  SysFreeString(path);
  SysFreeString(registry);
  // From here the pointers in stream_ids, block_keys and sheet_names are stale. They may not be
  // read again; the vectors' destructors free their own storage and leave the texts alone.
  let_go_of_texts();
  // The start time is returned because the locals are destroyed after this statement, where
  // read_all can no longer measure. They go in reverse order of declaration, so the reader,
  // declared before the collections, is released after them.
  return t;
}

Steps walk(const std::wstring& file) {
  Steps steps;
  const double released_from = read_all(file, steps);
  // Must follow the return of read_all, when its Refs are gone: a phase begun at 500 ms and seen
  // here at 512 ms gives 12.
  steps.release = now_ms() - released_from;
  return steps;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: reader_walk.exe FILE [ROUNDS]\n", stderr);
    return 2;
  }
  // _wtoi gives 0 for a text that does not start with a number, so such an argument is turned away
  // by the test below.
  const int rounds = argc == 3 ? _wtoi(argv[2]) : 3;
  if (rounds < 1) {
    std::fputs("reader_walk: ROUNDS wants a whole number above 0\n", stderr);
    return 2;
  }
  check("CoInitialize", CoInitialize(nullptr));
  Steps best;
  size_t results = 0;
  for (int round = 0; round < rounds; ++round) {
    // The counter is shared by all rounds; without this the second round would report twice the
    // results.
    results_read = 0;
    const Steps steps = walk(argv[1]);
    std::printf("round %d: %.1f ms (open %.1f, results %.1f, graphics %.1f, release %.1f)\n", round + 1,
                steps.total(), steps.open, steps.results, steps.graphics, steps.release);
    // The first round is taken unconditionally, since a new Steps totals 0 and no round could beat
    // it. Totals of 120, 95 and 101 leave the second. The whole Steps is copied, so the phases in
    // the last line belong to one round and add up to its total.
    if (round == 0 || steps.total() < best.total()) best = steps;
    results = results_read;
  }
  std::printf("READER-WALK ms=%.1f open=%.1f results=%.1f graphics=%.1f release=%.1f streams=%zu results_read=%zu\n",
              best.total(), best.open, best.results, best.graphics, best.release, best.streams, results);
  // By now each walk has returned and its Refs are released, as they must be before COM is shut
  // down.
  CoUninitialize();
  return 0;
}
