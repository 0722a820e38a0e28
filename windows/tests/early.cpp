// Early-bound client: creates each class through CoCreateInstance and calls its
// members through the vtable slots of its default interface (compiled against
// the header widl wrote from the library's IDL), so a slot out of order fails.
// Reads go across to IDispatch by name where the slot alone could not tell a
// swap; Results is driven late-bound. Ends with the leak check: DllCanUnloadNow
// once everything is released.
//   early.exe <path of TQMapperUtils.dll>     (registered)
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tqmapper.h"

namespace {

// Grows by one for each failed check and is never reset. A failure doesn't stop the run; main
// prints the total at the end and turns any non-zero count into exit code 1.
int failures = 0;

// The detail goes out on passing lines too, so a log shows the values behind a PASS as well. An
// empty detail leaves out the " : " separator.
void check(const char* what, bool ok, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what, detail.empty() ? "" : " : ", detail.c_str());
  if (!ok) ++failures;
}

// Gives UTF-8 text for printing and comparing, with "(null)" standing in for a null pointer. The
// length -1 makes the conversion include the terminating zero, which the std::string built from
// the buffer needs.
std::string narrow(const wchar_t* w) {
  if (!w) return "(null)";
  char buffer[1024];
  WideCharToMultiByte(CP_UTF8, 0, w, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}
// The cast to unsigned long matches %lX and keeps a negative status at eight digits: E_FAIL prints
// as 0x80004005. With "0x" and the terminator that is 11 characters, within the 16 of the buffer.
// Scodes and the raw bits of a float are printed through it too.
std::string hex(HRESULT status) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(status));
  return buffer;
}

// A BSTR that frees itself.
struct Bstr {
  // Null is a valid BSTR meaning the empty string, and SysFreeString accepts it, so an instance
  // that was never filled needs no special case.
  BSTR p = nullptr;
  Bstr() = default;
  explicit Bstr(const wchar_t* s) : p(SysAllocString(s)) {}
  ~Bstr() { SysFreeString(p); }
  // Copying is ruled out because two owners of one pointer would free the same string twice.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // Gives the address for an [out] parameter. The old string is freed first because the called
  // getter simply overwrites the pointer; the pointer is then nulled so that a call which writes
  // nothing leaves an empty string, not a dangling one.
  BSTR* out() {
    SysFreeString(p);
    p = nullptr;
    return &p;
  }
  // A null pointer compares equal to L"", as COM treats the two alike. A check against L""
  // therefore also holds when the getter wrote nothing.
  bool is(const wchar_t* s) const { return std::wcscmp(p ? p : L"", s) == 0; }
  std::string text() const { return narrow(p ? p : L""); }
};

// A VARIANT that clears itself. It adds no members, so its address can be passed wherever a
// VARIANT* is wanted. VariantClear frees a held string and releases a held interface, so whatever
// is put into one must come with a reference or allocation of its own.
struct Var : VARIANT {
  Var() { VariantInit(this); }
  explicit Var(const wchar_t* s) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(s);
  }
  explicit Var(int i) {
    VariantInit(this);
    vt = VT_I4;
    lVal = i;
  }
  ~Var() { VariantClear(this); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
};

// Creates the object through its registration and asks directly for its default interface. The
// creation is itself a counted check. The caller owns the one reference returned and must release
// it; on failure the result is null, and callers skip their slot tests.
template <class I>
I* create(const CLSID& clsid, const IID& iid, const char* name) {
  I* object = nullptr;
  const HRESULT status = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&object));
  check((std::string("CoCreateInstance ") + name).c_str(), SUCCEEDED(status) && object, hex(status));
  return object;
}

// A late-bound property read by name, through the object's IDispatch.
std::string read_by_name(IDispatch* object, const wchar_t* name) {
  // Each way of failing returns a text in brackets instead of a value, so it spoils the caller's
  // comparison and shows up in the printed detail.
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return "(no such name)";
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  Var result;
  const HRESULT status = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                        nullptr, nullptr);
  if (FAILED(status)) return "(failed " + hex(status) + ")";
  // Converting to text lets string and float properties be compared in the same way: a float 1.5
  // is expected back as "1.5".
  Var text;
  if (FAILED(VariantChangeType(&text, &result, 0, VT_BSTR))) return "(not text)";
  return narrow(text.bstrVal);
}

// The error information a failing slot left behind.
std::string error_text() {
  // GetErrorInfo takes the error object off the thread, so a second call would find nothing, and
  // this one has to come before another call can replace it. It returns S_FALSE when there is
  // none, which SUCCEEDED would let through; hence the comparison with S_OK.
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return "(no error information)";
  Bstr description, source;
  info->GetDescription(description.out());
  info->GetSource(source.out());
  info->Release();
  return source.text() + ": " + description.text();
}

// Writes four different letters through the put slots and reads them back through the get slots,
// then reads the same object by name. The second reading is needed because a swap made in both the
// put and the get slots cancels out in a round trip.
void result_slots() {
  _MapperResult* r = create<_MapperResult>(CLSID_MapperResult, IID__MapperResult, "MapperResult");
  if (!r) return;
  const wchar_t* values[] = {L"n", L"v", L"u", L"c"};
  Bstr a(values[0]), b(values[1]), c(values[2]), d(values[3]);
  r->put_Name(a.p);
  r->put_Value(b.p);
  r->put_Unit(c.p);
  r->put_ComponentID(d.p);
  Bstr name, value, unit, component;
  r->get_Name(name.out());
  r->get_Value(value.out());
  r->get_Unit(unit.out());
  r->get_ComponentID(component.out());
  check("MapperResult: four properties through their slots", name.is(L"n") && value.is(L"v") && unit.is(L"u") && component.is(L"c"));
  // If the Name and Value slots were swapped in both directions, the round trip above would still
  // pass, but the names would give "vnuc" instead of "nvuc". The lower-case "value" also relies on
  // name lookup ignoring letter case.
  const std::string late = read_by_name(r, L"Name") + read_by_name(r, L"value") + read_by_name(r, L"Unit") +
                           read_by_name(r, L"ComponentID");
  check("MapperResult: the slots and the late-bound names agree", late == "nvuc", late);
  r->Release();
}

// Follows one component through its collection: filing, finding, results, a failing delete and
// enumeration. Every pointer a slot hands out carries its own reference, even when two of them are
// equal, so each is released separately; one forgotten would show up in leak_check.
void component_slots() {
  _MapperComponents* list = create<_MapperComponents>(CLSID_MapperComponents, IID__MapperComponents, "MapperComponents");
  if (!list) return;
  Bstr id(L"H2O"), alias(L"water"), other(L"steam");
  _MapperComponent *first = nullptr, *again = nullptr;
  list->Add(id.p, alias.p, &first);
  // The second Add uses the same ID with another alias. It must return the component already filed
  // and leave its alias alone, which the Alias check below confirms by expecting "water" and not
  // "steam".
  list->Add(id.p, other.p, &again);
  check("MapperComponents.Add upserts: the filed component comes back as the same pointer", first && first == again);
  LONG count = -1;
  list->Count(&count);
  check("MapperComponents.Count", count == 1);
  Var key(L"h2o");
  _MapperComponent* item = nullptr;
  list->Item(key, &item);
  check("MapperComponents.Item by key (letter case ignored) gives the same pointer", item == first);
  if (item) item->Release();
  if (first) {
    Bstr got_alias, shown;
    first->get_Alias(got_alias.out());
    // No display name has been set on this component, so the getter is expected to fall back to
    // the ID, "H2O".
    first->get_DisplayName(shown.out());
    check("MapperComponent: Alias kept from the first Add, DisplayName reads ID", got_alias.is(L"water") && shown.is(L"H2O"));
    Bstr attribute(L"MW"), text(L"18.015");
    Var unit(L"g/mol");
    _MapperResult* result = nullptr;
    first->Add(attribute.p, &text.p, &unit, &result);
    Bstr unit_read;
    if (result) result->get_Unit(unit_read.out());
    check("MapperComponent.Add files a result with its unit", result && unit_read.is(L"g/mol"), unit_read.text());
    IDispatch *results = nullptr, *results_again = nullptr;
    first->get_Results(&results);
    first->get_Results(&results_again);
    check("MapperComponent.Results: the same collection object each time", results && results == results_again);
    if (results) results->Release();
    if (results_again) results_again->Release();
    if (result) result->Release();
    first->Release();
  }
  if (again) again->Release();
  // This key was never filed, so Delete has to fail. error_text then reads what the failing slot
  // left on the thread, before another call is made.
  Var missing(L"nokey");
  Var deleted;
  const HRESULT status = list->Delete(missing, &deleted);
  check("MapperComponents.Delete of a key not filed: 0x800A0005 with error information",
        status == static_cast<HRESULT>(0x800A0005), hex(status) + " " + error_text());
  // The cursor is asked for a single element. Both the fetched count and the variant's type are
  // checked, since an untouched element would still be VT_EMPTY. The element holds its own
  // reference to the component, which its destructor gives back.
  IEnumVARIANT* cursor = nullptr;
  list->NewEnum(&cursor);
  Var element;
  ULONG fetched = 0;
  if (cursor) cursor->Next(1, &element, &fetched);
  check("MapperComponents.NewEnum yields the component", cursor && fetched == 1 && element.vt == VT_DISPATCH);
  if (cursor) cursor->Release();
  list->Release();
}

// Creates a stream collection and a free-standing stream side by side and tests each under its own
// null check, so a failure to create one doesn't hide the results for the other. Blocks and their
// error tally follow.
void stream_and_block_slots() {
  _MapperStreams* streams = create<_MapperStreams>(CLSID_MapperStreams, IID__MapperStreams, "MapperStreams");
  _MapperStream* stream = create<_MapperStream>(CLSID_MapperStream, IID__MapperStream, "MapperStream");
  if (streams) {
    Bstr id(L"FEED");
    _MapperStream* added = nullptr;
    streams->Add(id.p, &added);
    Bstr got;
    if (added) added->get_ID(got.out());
    check("MapperStreams.Add makes a stream with that ID", got.is(L"FEED"));
    if (added) added->Release();
    streams->Release();
  }
  if (stream) {
    Bstr name(L"MOLEFRAC"), first(L"0.3"), second(L"0.4");
    Var unit(L""), component(L"H2O");
    _MapperResult *r1 = nullptr, *r2 = nullptr;
    stream->Add(name.p, &first.p, &unit, &component, &r1);
    stream->Add(name.p, &second.p, &unit, &component, &r2);
    // The value is read through r1, the pointer from the first Add. Finding "0.4" there shows that
    // the filed object was changed in place and not replaced by a new one.
    Bstr value;
    if (r1) r1->get_Value(value.out());
    LONG count = 0;
    stream->Count(&count);
    check("MapperStream.Add again under the same result key updates the filed result", r1 == r2 && value.is(L"0.4") && count == 1,
          value.text());
    // The key joins the result's name and its component with "!": MOLEFRAC and H2O give
    // MOLEFRAC!H2O.
    Var key(L"MOLEFRAC!H2O");
    _MapperResult* item = nullptr;
    stream->Item(key, &item);
    check("MapperStream.Item by result key", item == r1);
    // All three pointers are expected to be the same object, but each came from its own call with
    // its own reference, so three releases are due.
    for (_MapperResult* r : {r1, r2, item})
      if (r) r->Release();
    // Only DisplayName is written. ID must still read as empty; if both names led to the same
    // slot, it would come back as "Feed stream".
    Bstr display(L"Feed stream"), display_read, id_read;
    stream->put_DisplayName(display.p);
    stream->get_DisplayName(display_read.out());
    stream->get_ID(id_read.out());
    check("MapperStream: DisplayName and ID are separate slots", display_read.is(L"Feed stream") && id_read.is(L""));
    stream->Release();
  }

  _MapperBlocks* blocks = create<_MapperBlocks>(CLSID_MapperBlocks, IID__MapperBlocks, "MapperBlocks");
  if (blocks) {
    Bstr id(L"B1"), sub(L"S"), type(L"FLASH"), display(L"Flash drum");
    _MapperBlock* block = nullptr;
    blocks->Add(id.p, sub.p, type.p, &display.p, &block);
    Bstr got_id, got_sub, got_type, got_display;
    if (block) {
      block->get_ID(got_id.out());
      block->get_SubID(got_sub.out());
      block->get_BlockType(got_type.out());
      block->get_DisplayName(got_display.out());
    }
    check("MapperBlocks.Add fills the four block properties", got_id.is(L"B1") && got_sub.is(L"S") && got_type.is(L"FLASH") &&
                                                                  got_display.is(L"Flash drum"));
    if (block) {
      Bstr error(L"did not converge");
      Var none;
      // Adding the same text twice must give one dictionary entry that counts 2, not two entries.
      block->AddError(error.p, &none);
      block->AddError(error.p, &none);
      IDictionary* errors = nullptr;
      block->get_Errors(&errors);
      // Reading an unknown key from this dictionary adds an empty entry instead of failing, so the
      // check looks at the variant's type as well as its number.
      Var key(L"did not converge"), tally;
      if (errors) errors->get_Item(&key, &tally);
      check("MapperBlock.Errors is the platform dictionary holding the tally", errors && tally.vt == VT_I2 && tally.iVal == 2);
      if (errors) {
        // The tally is a 16-bit integer whose largest value is 32767. Writing that value straight
        // into the dictionary brings the next AddError to the limit at once, where counting up
        // would take thousands of calls.
        Var high;
        high.vt = VT_I2;
        high.iVal = 32767;
        errors->put_Item(&key, &high);
        const HRESULT status = block->AddError(error.p, &none);
        check("MapperBlock.AddError past 32767: overflow 0x800A0006 with error information",
              status == static_cast<HRESULT>(0x800A0006), hex(status) + " " + error_text());
        errors->Release();
      }
      block->Release();
    }
    blocks->Release();
  }
}

// Covers the connectivity, graphic, flowsheet and sheet connection classes. Values written
// together differ from one another, so a swapped pair of slots shows up as a wrong value.
void topology_and_graphics_slots() {
  _MapperConnectivity* ports = create<_MapperConnectivity>(CLSID_MapperConnectivity, IID__MapperConnectivity, "MapperConnectivity");
  if (ports) {
    Bstr name(L"S1"), type(L"FEED");
    VARIANT_BOOL in = 1;  // not VARIANT_TRUE: an early-bound caller passes any 16 bits
    _MapperPort* port = nullptr;
    ports->Add(name.p, type.p, &in, nullptr, &port);  // strPortName omitted
    Bstr port_name, stream_name;
    VARIANT_BOOL direct = 0;
    if (port) {
      port->get_PortName(port_name.out());
      port->get_StreamName(stream_name.out());
      port->get_DirectIn(&direct);
    }
    check("MapperConnectivity.Add with strPortName omitted: PortName reads \"\"", port && port_name.is(L"") && stream_name.is(L"S1"));
    check("MapperPort.DirectIn keeps the exact 16 bits", direct == 1);
    // Positions count from 1 and are passed by pointer to a 16-bit integer.
    short index = 1;
    _MapperPort* item = nullptr;
    ports->Item(&index, &item);
    // The null test matters: if both Add and Item had failed, two null pointers would compare
    // equal and the check would pass.
    check("MapperConnectivity.Item(1) is the port", item && item == port);
    if (item) item->Release();
    if (port) port->Release();
    LONG oid = 0;
    ports->put_OID(42);
    ports->get_OID(&oid);
    check("MapperConnectivity.OID", oid == 42);
    ports->Release();
  }

  _MapperBlockGraphic* graphic = create<_MapperBlockGraphic>(CLSID_MapperBlockGraphic, IID__MapperBlockGraphic, "MapperBlockGraphic");
  if (graphic) {
    // Each variable starts at a value other than the one expected, so a getter that writes nothing
    // fails the check instead of passing by luck.
    float scale = 0, x = -1, rotate = -1, label_y = -1;
    graphic->get_ScaleFactor(&scale);
    graphic->get_X(&x);
    graphic->get_Rotate(&rotate);
    graphic->get_LabelY(&label_y);
    check("MapperBlockGraphic: ScaleFactor starts at 1, the others at 0", scale == 1.0f && x == 0 && rotate == 0 && label_y == 0);
    // These halves are exact in binary floating point, so the comparisons below can use == without
    // a tolerance.
    graphic->put_X(1.5f);
    graphic->put_Y(2.5f);
    graphic->put_LabelX(3.5f);
    graphic->put_LabelY(4.5f);
    graphic->put_Reflect(VARIANT_TRUE);
    float y = 0, label_x = 0;
    VARIANT_BOOL reflect = 0;
    graphic->get_X(&x);
    graphic->get_Y(&y);
    graphic->get_LabelX(&label_x);
    graphic->get_LabelY(&label_y);
    graphic->get_Reflect(&reflect);
    check("MapperBlockGraphic: float and truth slots round trip", x == 1.5f && y == 2.5f && label_x == 3.5f && label_y == 4.5f &&
                                                                      reflect == VARIANT_TRUE);
    const std::string late = read_by_name(graphic, L"X") + "," + read_by_name(graphic, L"LabelY");
    check("MapperBlockGraphic: the slots and the late-bound names agree", late == "1.5,4.5", late);
    // Every bit pattern is kept, a signalling NaN's too (the x87 stack would quiet it).
    const uint32_t signalling = 0x7F800001;
    // memcpy sets and reads the bit pattern without a floating-point conversion. The comparison is
    // then made on integers, because a NaN is unequal even to itself.
    float written, read = 0;
    std::memcpy(&written, &signalling, 4);
    graphic->put_Rotate(written);
    graphic->get_Rotate(&read);
    uint32_t read_bits = 0;
    std::memcpy(&read_bits, &read, 4);
    check("MapperBlockGraphic: a signalling NaN keeps its bits through the slots", read_bits == signalling, hex(read_bits));
    graphic->Release();
  }

  _MapperStreamGraphic* line = create<_MapperStreamGraphic>(CLSID_MapperStreamGraphic, IID__MapperStreamGraphic, "MapperStreamGraphic");
  if (line) {
    _MapperPoint *p1 = nullptr, *p2 = nullptr;
    line->Add(1.0f, 2.0f, &p1);
    line->Add(3.0f, 4.0f, &p2);
    // The order of the Add calls decides the position, so 2 must find the point at (3, 4).
    short index = 2;
    _MapperPoint* second = nullptr;
    line->Item(&index, &second);
    float x = 0, y = 0;
    if (second) {
      second->get_X(&x);
      second->get_Y(&y);
    }
    check("MapperStreamGraphic: Add and Item(2) give the second point", second == p2 && x == 3.0f && y == 4.0f);
    for (_MapperPoint* p : {p1, p2, second})
      if (p) p->Release();
    line->Release();
  }
  // For these two classes creation on its own is the test, and create has already counted it. The
  // objects are released at once.
  _MapperPoint* point = create<_MapperPoint>(CLSID_MapperPoint, IID__MapperPoint, "MapperPoint");
  if (point) point->Release();
  _MapperPort* port = create<_MapperPort>(CLSID_MapperPort, IID__MapperPort, "MapperPort");
  if (port) port->Release();

  _MapperFlowsheets* sheets = create<_MapperFlowsheets>(CLSID_MapperFlowsheets, IID__MapperFlowsheets, "MapperFlowsheets");
  if (sheets) {
    Bstr main(L"MAIN"), sub(L"SUB");
    sheets->Add(main.p);
    sheets->Add(sub.p);
    // An integer variant selects by position, counted from 1, so 2 gives SUB.
    Var position(2);
    Bstr second;
    sheets->Item(position, second.out());
    check("MapperFlowsheets: Add appends, Item(2) is the second identifier", second.is(L"SUB"), second.text());
    sheets->Release();
  }
  _MapperSheetConnections* connections =
      create<_MapperSheetConnections>(CLSID_MapperSheetConnections, IID__MapperSheetConnections, "MapperSheetConnections");
  // This object is made only to show that the class can be created. The connection tested below is
  // the one the collection makes itself.
  _MapperSheetConnection* single =
      create<_MapperSheetConnection>(CLSID_MapperSheetConnection, IID__MapperSheetConnection, "MapperSheetConnection");
  if (connections) {
    Bstr s1(L"S1"), s2(L"S2");
    _MapperSheetConnection* link = nullptr;
    // The direction is negative so that the check also shows the sign surviving the trip through
    // the slots.
    connections->Add(s1.p, s2.p, -1, &link);
    Bstr first, second;
    LONG direction = 0;
    if (link) {
      link->get_StreamID1(first.out());
      link->get_StreamID2(second.out());
      link->get_Direction(&direction);
      link->Release();
    }
    check("MapperSheetConnections.Add fills both streams and the direction", first.is(L"S1") && second.is(L"S2") && direction == -1);
    connections->Release();
  }
  if (single) single->Release();
}

// A script's variable for a typed by-reference parameter: the platform's own
// dispatcher refuses it, ours converts it and leaves the variable alone.
void by_reference_variable() {
  // Makes the same call twice with the same arguments, first through ITypeInfo::Invoke and then
  // through the object's own IDispatch, and expects the two to differ.
  _MapperComponent* component = create<_MapperComponent>(CLSID_MapperComponent, IID__MapperComponent, "MapperComponent");
  if (!component) return;
  ITypeInfo* info = nullptr;
  component->GetTypeInfo(0, 0, &info);
  ITypeInfo* vtable = nullptr;
  HREFTYPE handle = 0;
  // For a dual interface, GetTypeInfo describes the dispatch side. Index -1 asks for the matching
  // vtable interface, and Invoke on that description calls the slots directly.
  if (info && SUCCEEDED(info->GetRefTypeOfImplType(-1, &handle))) info->GetRefTypeInfo(handle, &vtable);
  Var variable(L"42"), name(L"P");
  // A plain VARIANT and not a Var, because it only points at variable and owns nothing.
  VARIANT reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &variable;
  // The array holds bitwise copies. The strings stay owned by variable and name, so these elements
  // must not be cleared as well.
  VARIANT arguments[2] = {reference, name};  // last argument first
  DISPPARAMS params = {arguments, nullptr, 2, 0};
  Var raw_result, our_result;
  UINT bad = 0;
  // Without the vtable description the status becomes E_FAIL, which is not the expected
  // DISP_E_TYPEMISMATCH, so the check fails instead of passing without having run.
  const HRESULT raw = vtable ? vtable->Invoke(component, 0x60030004, DISPATCH_METHOD, &params, &raw_result, nullptr, &bad) : E_FAIL;
  const HRESULT ours = component->Invoke(0x60030004, IID_NULL, 0, DISPATCH_METHOD, &params, &our_result, nullptr, &bad);
  check("a variable for BSTR* strAttVal: refused by the platform's dispatcher, accepted by ours",
        raw == DISP_E_TYPEMISMATCH && ours == S_OK && our_result.vt == VT_DISPATCH, hex(raw) + " " + hex(ours));
  // Both type and text are compared, since a conversion done in place would have changed the
  // caller's variant itself.
  check("the caller's variable is not written", variable.vt == VT_BSTR && std::wcscmp(variable.bstrVal, L"42") == 0);
  if (vtable) vtable->Release();
  if (info) info->Release();
  component->Release();
}

// What a late-bound call left: its status, the exception's scode and whether
// error information is still on the thread (taken off as it is read).
std::string call_outcome(HRESULT status, EXCEPINFO* exception) {
  // Taking the error object off the thread both answers whether one was left and clears the way
  // for the next call.
  IErrorInfo* left = nullptr;
  const bool info_left = GetErrorInfo(0, &left) == S_OK && left;
  if (left) left->Release();
  std::string text = hex(status);
  if (exception) {
    text += " scode " + hex(exception->scode) + (exception->bstrDescription ? " described" : " undescribed");
    // The caller of Invoke owns these three strings. Once they are freed the structure is zeroed,
    // so that the same EXCEPINFO can serve the next call without a stale scode or a second free.
    SysFreeString(exception->bstrSource);
    SysFreeString(exception->bstrDescription);
    SysFreeString(exception->bstrHelpFile);
    *exception = EXCEPINFO{};
  }
  return text + (info_left ? ", error information left" : ", no error information left");
}

// Calls no script can make, answered by our IDispatch as the platform's own
// dispatcher (ITypeInfo::Invoke over the vtable) answers them.
void calls_only_a_compiled_client_makes() {
  _MapperStream* list = create<_MapperStream>(CLSID_MapperStream, IID__MapperStream, "MapperStream");
  if (!list) return;
  ITypeInfo* info = nullptr;
  list->GetTypeInfo(0, 0, &info);
  ITypeInfo* vtable = nullptr;
  HREFTYPE handle = 0;
  if (info && SUCCEEDED(info->GetRefTypeOfImplType(-1, &handle))) info->GetRefTypeInfo(handle, &vtable);
  // A name that isn't found leaves DISPID_UNKNOWN as the id.
  auto id_of = [&](const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    list->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return id;
  };
  Var key(L"nokey");
  DISPPARAMS one = {&key, nullptr, 1, 0};
  // One call to be made through both dispatchers. Null params means that no DISPPARAMS are passed
  // at all, and with_exception decides whether the call gets an EXCEPINFO to fill.
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    DISPPARAMS* params;
    bool with_exception;
  } cases[] = {
      {"a property write without DISPPARAMS", id_of(L"ID"), DISPATCH_PROPERTYPUT, nullptr, true},
      {"a property read without DISPPARAMS", id_of(L"ID"), DISPATCH_PROPERTYGET, nullptr, true},
      {"a method call without DISPPARAMS", id_of(L"Count"), DISPATCH_METHOD, nullptr, true},
      {"a failing member with EXCEPINFO", id_of(L"Delete"), DISPATCH_METHOD, &one, true},
      {"a failing member without EXCEPINFO", id_of(L"Delete"), DISPATCH_METHOD, &one, false},
  };
  for (const Case& c : cases) {
    EXCEPINFO exception{};
    Var result, raw_result;
    UINT bad = 0;
    // Error information left by an earlier call would be counted against this one, so the thread
    // is cleared before each of the two calls.
    SetErrorInfo(0, nullptr);
    const HRESULT ours_status = list->Invoke(c.id, IID_NULL, 0, c.flags, c.params, &result,
                                             c.with_exception ? &exception : nullptr, &bad);
    const std::string ours = call_outcome(ours_status, c.with_exception ? &exception : nullptr);
    SetErrorInfo(0, nullptr);
    const HRESULT raw_status = vtable ? vtable->Invoke(list, c.id, c.flags, c.params, &raw_result,
                                                       c.with_exception ? &exception : nullptr, &bad)
                                      : E_FAIL;
    const std::string raw = call_outcome(raw_status, c.with_exception ? &exception : nullptr);
    // Comparing the outcome texts checks the status, the scode, the presence of a description and
    // the leftover error information in one go. The wording of the description isn't compared.
    check((std::string("IDispatch::Invoke, ") + c.what + ": as the platform's dispatcher").c_str(), ours == raw,
          "ours " + ours + "; the platform's " + raw);
  }
  // The loop only shows that both sides agree. This check pins down the actual status for one of
  // its cases.
  check("IDispatch::Invoke of a property write without DISPPARAMS: E_INVALIDARG",
        list->Invoke(id_of(L"ID"), IID_NULL, 0, DISPATCH_PROPERTYPUT, nullptr, nullptr, nullptr, nullptr) == E_INVALIDARG);
  if (vtable) vtable->Release();
  if (info) info->Release();
  list->Release();
}

// Results late-bound, as scripts reach it: the platform collection's shape.
void late_bound_results() {
  _MapperStream* stream = create<_MapperStream>(CLSID_MapperStream, IID__MapperStream, "MapperStream");
  if (!stream) return;
  Bstr name(L"T"), value(L"1");
  _MapperResult* result = nullptr;
  // Unit and component are omitted as null pointers, so the result is filed under its name alone.
  // That is why the key "t" further down meets it again.
  stream->Add(name.p, &value.p, nullptr, nullptr, &result);
  IDispatch* results = nullptr;
  stream->get_Results(&results);
  if (results) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    DISPID count_id = 0;
    LPOLESTR count_name[] = {const_cast<LPOLESTR>(L"count")};
    Var count, item, enumerator;
    results->GetIDsOfNames(IID_NULL, count_name, 1, 0, &count_id);
    // Method and property-get are passed together, as script engines do when the syntax doesn't
    // tell which of the two is meant.
    results->Invoke(count_id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr);
    Var position(1);
    DISPPARAMS one = {&position, nullptr, 1, 0};
    results->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &one, &item, nullptr, nullptr);
    check("Results late-bound: Count by name, Item as member 0 gives the result itself",
          count.vt == VT_I4 && count.lVal == 1 && item.vt == VT_DISPATCH && item.pdispVal == result,
          "count vt " + std::to_string(count.vt) + ", item vt " + std::to_string(item.vt));
    results->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &enumerator, nullptr, nullptr);
    IEnumVARIANT* cursor = nullptr;
    // The enumerator arrives as a plain IUnknown, so the cursor interface has to be queried for.
    // The query adds a reference for cursor, while the variant keeps its own.
    if (enumerator.vt == VT_UNKNOWN && enumerator.punkVal)
      enumerator.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&cursor));
    Var element;
    ULONG fetched = 0;
    if (cursor) cursor->Next(1, &element, &fetched);
    check("Results late-bound: _NewEnum (-4) gives an IEnumVARIANT over the results",
          cursor && fetched == 1 && element.vt == VT_DISPATCH && element.pdispVal == result);
    if (cursor) cursor->Release();
    Var key(L"t"), again;
    again.vt = VT_DISPATCH;
    again.pdispVal = result;
    // The variant's destructor will release one reference, so one is added here. Without it,
    // result would be released once too often.
    result->AddRef();
    VARIANT add_arguments[2] = {key, again};  // last argument first
    DISPPARAMS add = {add_arguments, nullptr, 2, 0};
    EXCEPINFO exception{};
    // A failing member reports DISP_E_EXCEPTION as its status and puts the real code in scode. The
    // low part of 0x800A01C9 is 0x1C9, which is 457.
    const HRESULT status = results->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &add, nullptr, &exception, nullptr);
    check("Results late-bound: Add of a filed key fails with 457 in EXCEPINFO",
          status == DISP_E_EXCEPTION && exception.scode == static_cast<SCODE>(0x800A01C9), hex(status) + " " + hex(exception.scode));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    results->Release();
  }
  if (result) result->Release();
  stream->Release();
}

// Checks that the reader class is refused both by CoCreateInstance and by the module's own class
// factory entry point, and that a ProgID leads to the right class.
void creation_refusals(const wchar_t* path) {
  IUnknown* object = nullptr;
  HRESULT status = CoCreateInstance(CLSID_ITQMapperReader, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                    reinterpret_cast<void**>(&object));
  check("ITQMapperReader cannot be created", FAILED(status) && !object, hex(status));
  CLSID by_name{};
  // Starts zeroed, so a failed lookup can't match the expected class by accident.
  status = CLSIDFromProgID(L"TQMapperUtils380.MapperPoint", &by_name);
  check("ProgID TQMapperUtils380.MapperPoint names the class", SUCCEEDED(status) && by_name == CLSID_MapperPoint);
  HMODULE module = LoadLibraryW(path);
  auto get_class_object = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (get_class_object) {
    IClassFactory* factory = nullptr;
    status = get_class_object(CLSID_ITQMapperReader, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    check("DllGetClassObject(ITQMapperReader): CLASS_E_CLASSNOTAVAILABLE", status == CLASS_E_CLASSNOTAVAILABLE);
  }
  if (module) FreeLibrary(module);
}

// The module's version block, language 0x409 (code page 1200).
void version_block(const wchar_t* path) {
  // The function sets this handle to zero and nothing else uses it. A size of 0 means there is no
  // version block to read.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::string block(size, '\0');
  if (!size || !GetFileVersionInfoW(path, 0, size, block.data())) {
    check("the module has a version block", false);
    return;
  }
  // Looks up one string of the block. The pointer it gets leads into block's own bytes, so the
  // text is copied out by narrow while block is alive.
  auto value = [&](const wchar_t* name) -> std::string {
    wchar_t query[128];
    // The path names the string table by language and code page in hex: 0409, then 04B0, which is
    // 1200.
    wsprintfW(query, L"\\StringFileInfo\\040904B0\\%s", name);
    wchar_t* text = nullptr;
    UINT length = 0;
    // A missing entry gives "(absent)" and an empty one gives "". The OLESelfRegister check
    // depends on telling them apart.
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &length)) return "(absent)";
    return narrow(length ? text : L"");
  };
  check("version block: FileDescription",
        value(L"FileDescription") == "The supporting classes which are required for the simulator readers", value(L"FileDescription"));
  check("version block: InternalName and OriginalFilename",
        value(L"InternalName") == "TQMapperUtils" && value(L"OriginalFilename") == "TQMapperUtils.dll", value(L"OriginalFilename"));
  check("version block: OLESelfRegister present and empty", value(L"OLESelfRegister") == "", value(L"OLESelfRegister"));
}

// After every object is released the module may unload; a server lock or a
// live object keeps it.
void leak_check(const wchar_t* path) {
  // This load keeps the module in memory for the whole test, so the entry points stay valid even
  // while DllCanUnloadNow answers yes.
  HMODULE module = LoadLibraryW(path);
  auto can_unload =
      reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  auto get_class_object = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  // GetProcAddress matches names exactly, so an export carrying stdcall decoration, such as
  // _DllCanUnloadNow@0, would come back null here.
  check("the four entry points are exported undecorated",
        can_unload && get_class_object && GetProcAddress(module, "DllRegisterServer") && GetProcAddress(module, "DllUnregisterServer"));
  if (!can_unload || !get_class_object) return;
  // The answer covers everything created in this process so far. A reference forgotten in an
  // earlier test makes it S_FALSE, even if every check there passed.
  check("leak check: DllCanUnloadNow says yes once the clients released everything", can_unload() == S_OK);
  IClassFactory* factory = nullptr;
  // The factory is held until the end, and two checks below expect S_OK meanwhile, so holding a
  // factory must not keep the module loaded; only LockServer or a live object may.
  get_class_object(CLSID_MapperBlock, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (!factory) return;
  _MapperBlock* block = nullptr;
  factory->CreateInstance(nullptr, IID__MapperBlock, reinterpret_cast<void**>(&block));
  IDispatch* results = nullptr;
  if (block) block->get_Results(&results);
  // The block goes first while its results collection is still held, so the collection alone has
  // to keep the module in use.
  if (block) block->Release();
  check("DllCanUnloadNow: no while a child object outlives its parent", can_unload() == S_FALSE);
  if (results) results->Release();
  check("DllCanUnloadNow: yes after the child goes", can_unload() == S_OK);
  factory->LockServer(TRUE);
  check("DllCanUnloadNow: no while the server is locked", can_unload() == S_FALSE);
  factory->LockServer(FALSE);
  check("DllCanUnloadNow: yes after the lock goes", can_unload() == S_OK);
  // Release runs code inside the module, so it must come before FreeLibrary.
  factory->Release();
  FreeLibrary(module);
}

}  // namespace

// The test functions share nothing but the failure count, yet leak_check has to come last, when
// all the others have released their objects. The module's path is converted from the ANSI code
// page and serves the three tests that open the file directly; the others reach the classes
// through their registration.
int main(int argc, char** argv) {
  CoInitialize(nullptr);
  wchar_t path[MAX_PATH] = L"";
  if (argc > 1) MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
  result_slots();
  component_slots();
  stream_and_block_slots();
  topology_and_graphics_slots();
  by_reference_variable();
  calls_only_a_compiled_client_makes();
  late_bound_results();
  creation_refusals(path);
  version_block(path);
  leak_check(path);
  CoUninitialize();
  std::printf("EARLY-END failures=%d\n", failures);
  return failures != 0;
}
