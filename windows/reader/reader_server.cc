/*
 * Implements the COM object through which clients read DWSIM results and graphics, as a thin layer
 * over dwsim::LibraryReader with ComLibrary. Early-bound clients call the interface methods
 * directly; scripts come in through Invoke, which converts their arguments to text and passes them
 * by call() to the same methods. Methods that reach the reader run inside guarded(), so a C++
 * exception comes out as an HRESULT. The count of live objects and the cached type information are
 * shared by the whole module, which consults the first before releasing the second.
 */
#include "reader_server.h"

#include <new>

#include "com_library.h"

extern HMODULE reader_module;

namespace tqmapper::reader {
namespace {

using server::ComRef;

// Changed with interlocked operations, since readers in different apartments may be created and
// destroyed on different threads at once.
LONG readers = 0;
// Holds one reference for the module, from the first successful load until
// unload_type_information().
ITypeInfo* type_information = nullptr;

// The vtable view of _DwsimReader from the module's own type library; names
// of the inherited members resolve through TQMapperUtils380's registered one.
ITypeInfo* reader_type_info() {
  // The cached pointer is returned without a new reference, so a caller that passes it on must add
  // one, as GetTypeInfo does.
  if (type_information) return type_information;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(reader_module, path, MAX_PATH);
  // A path that does not fit is cut off and reported with the full buffer size, so a length of
  // MAX_PATH is refused along with 0.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  ComRef<ITypeLib> library;
  // REGKIND_NONE loads the type library without writing any registration.
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.put()))) return nullptr;
  library->GetTypeInfoOfGuid(IID__DwsimReader, &type_information);
  return type_information;
}

// Runs a member: C++ failures stop here and become its status.
template <class Body>
HRESULT guarded(Body&& body) noexcept {
  // A ComFailure keeps the library's own status, so it still matches the error information left on
  // the thread. The last handler is needed because an exception leaving a noexcept function would
  // end the process.
  try {
    body();
    return S_OK;
  } catch (const ComFailure& failure) {
    return failure.status;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Reports a null pointer by throwing, so it can stand inside an expression. It must be used within
// guarded(), which turns the exception into E_POINTER.
template <class T>
T* required(T* out) {
  if (!out) throw ComFailure{E_POINTER};
  return out;
}

// Only the pointer itself has to be non-null; a null BSTR behind it reads as empty text. The view
// borrows the caller's string and is good only for the call.
TextView argument(BSTR* text) { return text_view(*required(text)); }

// The source keeps its reference and the caller receives another. A null object is handed out as
// null.
template <class I>
void hand_out(const ComRef<I>& object, IDispatch** out) {
  *out = object.get();
  if (*out) (*out)->AddRef();
}
// For an object the caller alone is to own: detach() passes the reference on, so the count does
// not change.
template <class I>
void hand_out(ComRef<I>&& object, I** out) {
  *out = object.detach();
}

// One member of the dispatch table: its identifier and how many texts it takes.
struct DispatchEntry {
  DISPID id;
  UINT arguments;
  // Stamped on the result by call() before the member runs, so it must agree with the union field
  // used there: VT_R8 goes with dblVal for ScaleFactor.
  VARTYPE result;
};
constexpr DISPID kLastError = 0x68030000;
// The identifiers must equal those in the type library, since GetIDsOfNames takes its answers from
// there. No member takes more than three texts, which is the size of the array in Invoke; a longer
// entry would need both that array and its cleanup enlarged.
constexpr DispatchEntry kDispatch[] = {
    {0x60030000, 2, VT_BOOL},     {0x60030001, 0, VT_BOOL},     {0x60030002, 0, VT_BSTR},
    {0x60030003, 0, VT_BSTR},     {0x60030004, 0, VT_BSTR},     {0x60030005, 0, VT_R8},
    {0x60030006, 0, VT_DISPATCH}, {0x60030007, 0, VT_DISPATCH}, {0x60030008, 0, VT_DISPATCH},
    {0x60030009, 0, VT_DISPATCH}, {0x6003000A, 0, VT_DISPATCH}, {0x6003000B, 1, VT_DISPATCH},
    {0x6003000C, 1, VT_DISPATCH}, {0x6003000D, 3, VT_DISPATCH}, {0x6003000E, 1, VT_I2},
    {0x6003000F, 0, VT_BOOL},     {0x60030010, 3, VT_DISPATCH}, {0x60030011, 3, VT_DISPATCH},
    {0x60030012, 2, VT_DISPATCH}, {kLastError, 0, VT_BSTR}};

class DwsimReaderServer final : public _DwsimReader, public ISupportErrorInfo {
 public:
  DwsimReaderServer() { InterlockedIncrement(&readers); }
  ~DwsimReaderServer() { InterlockedDecrement(&readers); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is answered with the same pointer whichever base the query came through, as COM's
    // identity rule requires. ISupportErrorInfo is a separate base and needs its own cast.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__ITQMapperReader || iid == IID__DwsimReader)
      *out = static_cast<_DwsimReader*>(this);
    else if (iid == IID_ISupportErrorInfo)
      *out = static_cast<ISupportErrorInfo*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because references_ no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // S_OK tells an Automation client that error information found after a failing call on these
  // interfaces belongs to that call.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == IID__DwsimReader || iid == IID__ITQMapperReader ? S_OK : S_FALSE;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* info = reader_type_info();
    if (!info) return TYPE_E_CANTLOADLIBRARY;
    info->AddRef();
    *out = info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* info = reader_type_info();
    return info ? DispGetIDsOfNames(info, names, count, ids) : TYPE_E_CANTLOADLIBRARY;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override;

  // _ITQMapperReader
  HRESULT STDMETHODCALLTYPE OpenResultsFile(BSTR* strFileName, BSTR* strRegistryPath, VARIANT_BOOL* out) override {
    // The result is set to VARIANT_FALSE first, so it is defined even when opening throws.
    return guarded([&] {
      *required(out) = VARIANT_FALSE;
      // The registry path is not used, yet a null pointer for it is refused with E_POINTER.
      argument(strRegistryPath);
      *out = reader_.open_results(argument(strFileName)) ? VARIANT_TRUE : VARIANT_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE CloseResultsFile(VARIANT_BOOL* out) override {
    return guarded([&] {
      *required(out) = VARIANT_FALSE;
      reader_.close_results();
      *out = VARIANT_TRUE;
    });
  }
  HRESULT STDMETHODCALLTYPE RunName(BSTR* out) override { return text_result(out, [&] { return reader_.run_name(); }); }
  HRESULT STDMETHODCALLTYPE RunDate(BSTR* out) override { return text_result(out, [&] { return reader_.run_date(); }); }
  HRESULT STDMETHODCALLTYPE RunDescription(BSTR* out) override {
    return text_result(out, [&] { return reader_.run_description(); });
  }
  HRESULT STDMETHODCALLTYPE ScaleFactor(double* out) override {
    if (!out) return E_POINTER;
    *out = 1.0;  // the graphics are in DWSIM's own units
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FlowsheetIDs(IDispatch** out) override {
    return object_result(out, [&] { hand_out(reader_.flowsheets(), out); });
  }
  HRESULT STDMETHODCALLTYPE SheetConnections(IDispatch** out) override {
    return object_result(out, [&] { hand_out(reader_.sheet_connections(), out); });
  }
  HRESULT STDMETHODCALLTYPE StreamIDs(IDispatch** out) override {
    return object_result(out, [&] { hand_out(reader_.streams(), out); });
  }
  HRESULT STDMETHODCALLTYPE BlockIDs(IDispatch** out) override {
    return object_result(out, [&] { hand_out(reader_.blocks(), out); });
  }
  HRESULT STDMETHODCALLTYPE ComponentIDs(IDispatch** out) override {
    return object_result(out, [&] { hand_out(reader_.components(), out); });
  }
  HRESULT STDMETHODCALLTYPE ComponentResults(BSTR* strComponentID, IDispatch** out) override {
    return object_result(out, [&] { *out = reader_.component_results(argument(strComponentID)).detach(); });
  }
  HRESULT STDMETHODCALLTYPE StreamResults(BSTR* strStreamID, IDispatch** out) override {
    return object_result(out, [&] { *out = reader_.stream_results(argument(strStreamID)).detach(); });
  }
  HRESULT STDMETHODCALLTYPE BlockResults(BSTR* strBlockID, BSTR* strSubBlockID, BSTR* strBlockType,
                                         IDispatch** out) override {
    return object_result(out, [&] {
      // The block is looked up by strBlockID alone; these two are only checked for null pointers.
      argument(strSubBlockID);
      argument(strBlockType);
      *out = reader_.block_results(argument(strBlockID)).detach();
    });
  }
  HRESULT STDMETHODCALLTYPE OpenGraphicsFile(BSTR* strFileName, short* out) override {
    return guarded([&] {
      *required(out) = 0;
      *out = reader_.open_graphics(argument(strFileName));
    });
  }
  HRESULT STDMETHODCALLTYPE CloseGraphicsFile(VARIANT_BOOL* out) override {
    return guarded([&] {
      *required(out) = VARIANT_FALSE;
      reader_.close_graphics();
      *out = VARIANT_TRUE;
    });
  }
  HRESULT STDMETHODCALLTYPE Connectivity(BSTR* strBlockID, BSTR* strBlockType, BSTR* strFlowsheetName,
                                         IDispatch** out) override {
    return object_result(out, [&] {
      argument(strBlockType);
      // The copying hand_out applies, because the result goes out as IDispatch. It adds the
      // caller's reference, and the local then drops its own.
      ComRef<_MapperConnectivity> connectivity =
          reader_.connectivity(argument(strBlockID), argument(strFlowsheetName));
      hand_out(connectivity, out);
    });
  }
  HRESULT STDMETHODCALLTYPE BlockGraphic(BSTR* strBlockID, BSTR* strBlockType, BSTR* strFlowsheetName,
                                         _MapperBlockGraphic** out) override {
    return object_result(out, [&] {
      // The type plays no part in the lookup; only its pointer is checked.
      argument(strBlockType);
      hand_out(reader_.block_graphic(argument(strBlockID), argument(strFlowsheetName)), out);
    });
  }
  HRESULT STDMETHODCALLTYPE StreamGraphic(BSTR* strStreamID, BSTR* strFlowsheetName,
                                          _MapperStreamGraphic** out) override {
    return object_result(out, [&] {
      hand_out(reader_.stream_graphic(argument(strStreamID), argument(strFlowsheetName)), out);
    });
  }

  // _DwsimReader
  HRESULT STDMETHODCALLTYPE get_LastError(BSTR* out) override {
    return text_result(out, [&] { return Bstr::of(text_from_utf8(reader_.last_error())); });
  }

 private:
  // make returns a Bstr by value, and detach() passes its string to the caller, who has to free
  // it. On failure the output stays null.
  template <class Make>
  static HRESULT text_result(BSTR* out, Make&& make) {
    return guarded([&] {
      *required(out) = nullptr;
      *out = make().detach();
    });
  }
  // The output is nulled before fill runs, so fill may use it unchecked and a failure leaves null
  // behind.
  template <class I, class Fill>
  static HRESULT object_result(I** out, Fill&& fill) {
    return guarded([&] {
      *required(out) = nullptr;
      fill();
    });
  }
  // The member at `entry` with texts already converted, its result in `result`.
  HRESULT call(const DispatchEntry& entry, BSTR* texts, VARIANT* result);

  // Starts at 1, the reference that make_reader gives its caller. Plain increments rely on the
  // Apartment threading model under which the class is registered, where calls arrive on one
  // thread.
  ULONG references_ = 1;
  dwsim::LibraryReader<ComLibrary> reader_;
};

// The array t has three entries, and those beyond the member's arguments are null. Each case must
// write the union field that matches entry.result, or the caller would misread the value.
HRESULT DwsimReaderServer::call(const DispatchEntry& entry, BSTR* t, VARIANT* result) {
  VARIANT value;
  VariantInit(&value);
  value.vt = entry.result;
  HRESULT status = E_UNEXPECTED;
  switch (entry.id) {
    case 0x60030000: status = OpenResultsFile(&t[0], &t[1], &value.boolVal); break;
    case 0x60030001: status = CloseResultsFile(&value.boolVal); break;
    case 0x60030002: status = RunName(&value.bstrVal); break;
    case 0x60030003: status = RunDate(&value.bstrVal); break;
    case 0x60030004: status = RunDescription(&value.bstrVal); break;
    case 0x60030005: status = ScaleFactor(&value.dblVal); break;
    case 0x60030006: status = FlowsheetIDs(&value.pdispVal); break;
    case 0x60030007: status = SheetConnections(&value.pdispVal); break;
    case 0x60030008: status = StreamIDs(&value.pdispVal); break;
    case 0x60030009: status = BlockIDs(&value.pdispVal); break;
    case 0x6003000A: status = ComponentIDs(&value.pdispVal); break;
    case 0x6003000B: status = ComponentResults(&t[0], &value.pdispVal); break;
    case 0x6003000C: status = StreamResults(&t[0], &value.pdispVal); break;
    case 0x6003000D: status = BlockResults(&t[0], &t[1], &t[2], &value.pdispVal); break;
    case 0x6003000E: status = OpenGraphicsFile(&t[0], &value.iVal); break;
    case 0x6003000F: status = CloseGraphicsFile(&value.boolVal); break;
    case 0x60030010: status = Connectivity(&t[0], &t[1], &t[2], &value.pdispVal); break;
    case 0x60030011:
      // The pointer is stored in a slot marked VT_DISPATCH, so the interface has to derive from
      // IDispatch.
      status = BlockGraphic(&t[0], &t[1], &t[2], reinterpret_cast<_MapperBlockGraphic**>(&value.pdispVal));
      break;
    case 0x60030012:
      status = StreamGraphic(&t[0], &t[1], reinterpret_cast<_MapperStreamGraphic**>(&value.pdispVal));
      break;
    case kLastError: status = get_LastError(&value.bstrVal); break;
  }
  // Nothing needs clearing here: the members assign a string or object as their last step, so a
  // failed one has left none in value.
  if (FAILED(status)) return status;
  // The plain copy moves ownership of a string or object to the caller. When no result is wanted,
  // it is released instead.
  if (result)
    *result = value;
  else
    VariantClear(&value);
  return S_OK;
}

// Every member takes texts by reference and returns one value: arguments of
// any type are converted to text, as a script expects, a variable's included.
HRESULT DwsimReaderServer::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argument_error) {
  const DispatchEntry* entry = nullptr;
  for (const DispatchEntry& candidate : kDispatch)
    if (candidate.id == id) entry = &candidate;
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  // Methods and property reads are treated alike, so a script may use either form for any member.
  // A call with neither flag is refused.
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_INVALIDARG;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  // The count must match exactly, as no argument is optional.
  if (params->cArgs != entry->arguments) return DISP_E_BADPARAMCOUNT;
  if (result) VariantInit(result);
  BSTR texts[3] = {};
  // Frees the converted texts on every way out, including a failed conversion halfway. Entries not
  // yet reached are null, which SysFreeString ignores.
  struct Freed {
    BSTR* texts;
    ~Freed() {
      for (int i = 0; i < 3; ++i) SysFreeString(texts[i]);
    }
  } freed{texts};
  for (UINT i = 0; i < entry->arguments; ++i) {
    // With three arguments, texts[0] comes from rgvarg[2] and texts[2] from rgvarg[0].
    VARIANT& given = params->rgvarg[entry->arguments - 1 - i];  // the last argument comes first
    // A script's variable arrives as a reference to a VARIANT. It is followed to the value itself,
    // so that the test for an omitted argument sees the real type.
    const VARIANT* value = &given;
    while (value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
    if (value->vt == VT_ERROR && value->scode == DISP_E_PARAMNOTFOUND) {
      // The position reported is an index into rgvarg, so it is reversed too: the first of two
      // arguments is reported as 1.
      if (argument_error) *argument_error = entry->arguments - 1 - i;
      return DISP_E_PARAMNOTOPTIONAL;
    }
    server::VariantValue converted;
    // The text goes into a separate VARIANT, so the caller's argument keeps its type and value.
    const HRESULT status = VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BSTR);
    if (FAILED(status)) {
      if (argument_error) *argument_error = entry->arguments - 1 - i;
      // An overflow is passed on as it is; other conversion failures are reported as a type
      // mismatch.
      return status == DISP_E_OVERFLOW ? status : DISP_E_TYPEMISMATCH;
    }
    // The string now belongs to texts. Marking converted empty keeps its cleanup from freeing the
    // same string.
    texts[i] = converted.bstrVal;
    converted.vt = VT_EMPTY;
  }
  const HRESULT status = call(*entry, texts, result);
  // A member's failure becomes DISP_E_EXCEPTION, with its own status kept in scode. A caller that
  // gave no EXCEPINFO gets that status directly.
  if (FAILED(status) && exception) {
    *exception = EXCEPINFO{};
    exception->scode = status;
    ComRef<IErrorInfo> info;
    // GetErrorInfo takes the error object off the thread, so it can be read only once. With none
    // set, the source and description stay null; otherwise their strings pass to the caller.
    if (GetErrorInfo(0, info.put()) == S_OK && info.get()) {
      info->GetSource(&exception->bstrSource);
      info->GetDescription(&exception->bstrDescription);
    }
    return DISP_E_EXCEPTION;
  }
  return status;
}

}  // namespace

// The caller owns the single reference the object starts with. Any exception during construction
// gives null, which the class factory reports as E_OUTOFMEMORY.
IDispatch* make_reader() {
  try {
    return static_cast<_DwsimReader*>(new DwsimReaderServer());
  } catch (...) {
    return nullptr;
  }
}

long live_readers() noexcept { return readers; }

// Call it only when no reader is live. Nulling the pointer prevents a second release and lets
// reader_type_info() load afresh.
void unload_type_information() {
  if (type_information) type_information->Release();
  type_information = nullptr;
}

}  // namespace tqmapper::reader
