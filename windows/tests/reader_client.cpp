// The reader DLL's early-bound client, run under Wine by run-reader-tests.sh:
// a consumer that knows only _ITQMapperReader (reached by QueryInterface for
// its IID) drives TQMapperDwsim.DwsimReader through the vtable, and LastError
// through the same object's IDispatch, by name. It checks the behaviour before
// an open and after a close, Windows file names (non-ASCII, spaces, a long
// path, read-only, held open for writing by another handle; never kept open
// after the read), refusals, two readers side by side, objects outliving their
// reader, and that both DLLs may unload once everything is released.
// usage: reader_client.exe CASE.dwxmz OTHER.dwxmz WORK_FOLDER
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader.h"

// Every check goes through expect, which prints one PASS or FAIL line and counts failures, and
// that count decides the exit code. A single reader carries most of the run: it is tried empty,
// opened, closed, then reopened on one copied file after another. The stream count of its first
// open is the baseline that later opens are compared with. Text and Ref own the strings and
// interface pointers, so closing the inner block in wmain releases everything before the DLLs are
// asked whether they may unload.
extern "C" const CLSID CLSID_DwsimReader;

namespace {

int failures = 0;
// A failed check doesn't stop the run; later checks still execute and print.
void expect(bool ok, const std::wstring& what) {
  std::wprintf(L"%ls %ls\n", ok ? L"PASS" : L"FAIL", what.c_str());
  if (!ok) ++failures;
}

// Owns one BSTR and frees it on destruction, so an instance must not be copied: both would free
// the same string. Text(L"") holds an allocated string of length zero, while Text() holds null,
// ready for a call to fill through &p.
struct Text {
  BSTR p;
  explicit Text(const std::wstring& s) : p(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Text() : p(nullptr) {}
  ~Text() { SysFreeString(p); }
  std::wstring str() const { return p ? std::wstring(p, SysStringLen(p)) : std::wstring(); }
};

// Owns one COM reference. Pass &p to a call only while p is null, since an overwritten pointer is
// never released.
template <class I>
struct Ref {
  I* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  I* operator->() const { return p; }
};

// The status is dropped because CoCreateInstance leaves the pointer null on failure. The caller
// owns the one reference returned.
_ITQMapperReader* new_reader() {
  _ITQMapperReader* reader = nullptr;
  CoCreateInstance(CLSID_DwsimReader, nullptr, CLSCTX_INPROC_SERVER, IID__ITQMapperReader,
                   reinterpret_cast<void**>(&reader));
  return reader;
}

// LastError, late-bound by name through the reader's IDispatch.
std::wstring last_error(_ITQMapperReader* reader) {
  Ref<IDispatch> dispatch;
  // Each failure returns a bracketed marker rather than an empty string, so a check that LastError
  // is empty can't pass because the lookup itself failed.
  if (FAILED(reader->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)))) return L"(no IDispatch)";
  OLECHAR name[] = L"LastError";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return L"(no LastError)";
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr)) ||
      result.vt != VT_BSTR)
    return L"(LastError failed)";
  std::wstring text(result.bstrVal, SysStringLen(result.bstrVal));
  // Frees the BSTR that Invoke handed over, which is why the text is copied out first.
  VariantClear(&result);
  return text;
}

bool opens(_ITQMapperReader* reader, const std::wstring& path) {
  Text file(path), registry(L"");
  VARIANT_BOOL opened = VARIANT_FALSE;
  // Both the HRESULT and the returned flag must report success; a call that succeeds but gives
  // False counts as not opened.
  return SUCCEEDED(reader->OpenResultsFile(&file.p, &registry.p, &opened)) && opened == VARIANT_TRUE;
}

// Invoke's Count of a library container, by name.
long count_of(IDispatch* container) {
  // Failures are negative and distinct: -1 no container, -2 no Count, -3 Invoke failed, and -4
  // from stream_count when StreamIDs fails. None can be mistaken for a real count.
  if (!container) return -1;
  OLECHAR name[] = L"Count";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  if (FAILED(container->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return -2;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(container->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                               &result, nullptr, nullptr)))
    return -3;
  // Converts in place, so Count may come back as another numeric type, such as VT_I2.
  VariantChangeType(&result, &result, 0, VT_I4);
  return result.lVal;
}

long stream_count(_ITQMapperReader* reader) {
  Ref<IDispatch> streams;
  if (FAILED(reader->StreamIDs(&streams.p))) return -4;
  return count_of(streams.p);
}

// The file can be opened with no sharing at all: nobody holds it open.
bool not_held(const std::wstring& path) {
  // Share mode 0 makes the open fail while another handle is reading or writing the file.
  // GENERIC_READ is enough, and also works on a read-only file. A missing file gives false too.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::wstring long_form(const std::wstring& path) { return L"\\\\?\\" + path; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: reader_client.exe CASE OTHER WORK_FOLDER\n", stderr);
    return 2;
  }
  const std::wstring source = argv[1], other = argv[2], work = argv[3];
  CoInitialize(nullptr);
  {
    Ref<_ITQMapperReader> reader;
    reader.p = new_reader();
    expect(reader.p != nullptr, L"CreateInstance for IID__ITQMapperReader");
    if (!reader.p) {
      std::printf("READER-CLIENT-END failures=%d\n", failures + 1);
      return 1;
    }
    Ref<_DwsimReader> own;
    expect(SUCCEEDED(reader->QueryInterface(IID__DwsimReader, reinterpret_cast<void**>(&own.p))),
           L"QueryInterface for the reader's own interface");

    // Before any open.
    Ref<IDispatch> none;
    reader->StreamIDs(&none.p);
    expect(none.p == nullptr, L"StreamIDs before an open is Nothing");
    Text name;
    reader->RunName(&name.p);
    expect(name.str().empty(), L"RunName before an open is empty");
    double scale = 0;
    reader->ScaleFactor(&scale);
    expect(scale == 1.0, L"ScaleFactor is 1");
    Text block(L"B1"), type(L""), sheet(L"Main");
    Ref<_MapperBlockGraphic> graphic;
    reader->BlockGraphic(&block.p, &type.p, &sheet.p, &graphic.p);
    expect(graphic.p == nullptr, L"BlockGraphic before OpenGraphicsFile is Nothing");

    expect(opens(reader.p, source), L"opens " + source);
    // The baseline for every later open of a copy; the check that it is positive keeps two equal
    // error codes from passing as a match.
    const long streams = stream_count(reader.p);
    expect(streams > 0, L"the case has streams: " + std::to_wstring(streams));
    expect(last_error(reader.p).empty(), L"LastError is empty after an open that worked");
    VARIANT_BOOL closed = VARIANT_FALSE;
    reader->CloseResultsFile(&closed);
    expect(closed == VARIANT_TRUE, L"CloseResultsFile gives True");
    Ref<IDispatch> after;
    reader->StreamIDs(&after.p);
    expect(after.p == nullptr, L"StreamIDs after a close is Nothing");

    // Windows file names, each a copy of the case.
    std::wstring deep = work + L"\\long";
    CreateDirectoryW(deep.c_str(), nullptr);
    // Each level must exist before the next is made. With a 35-character work folder, deep starts
    // at 40 characters and ten names of 26 each bring it to 300, where the loop stops.
    for (int i = 0; deep.size() < 300; ++i) {
      deep += L"\\a folder of a long path " + std::to_wstring(i);
      CreateDirectoryW(long_form(deep).c_str(), nullptr);
    }
    struct Named {
      std::wstring path, what;
    };
    const std::vector<Named> names = {
        {work + L"\\Fl\u00fcssigkeit \u6d41\u7a0b \u0394p \u2713.dwxmz", L"a non-ASCII name"},
        {work + L"\\a name with  spaces .dwxmz", L"a name with spaces"},
        {deep + L"\\case.dwxmz", L"a path of " + std::to_wstring(deep.size() + 12) + L" characters"},
    };
    for (const Named& named : names) {
      const bool copied = CopyFileW(source.c_str(), long_form(named.path).c_str(), FALSE) != 0;
      expect(copied, L"copied the case for " + named.what);
      expect(opens(reader.p, named.path) && stream_count(reader.p) == streams, L"opens " + named.what);
      expect(not_held(long_form(named.path)), L"the file is not kept open: " + named.what);
    }
    const std::wstring read_only = work + L"\\read-only.dwxmz";
    CopyFileW(source.c_str(), read_only.c_str(), FALSE);
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
    expect(opens(reader.p, read_only) && stream_count(reader.p) == streams, L"opens a read-only file");
    expect(not_held(read_only), L"the read-only file is not kept open");
    const std::wstring written = work + L"\\held-for-writing.dwxmz";
    CopyFileW(source.c_str(), written.c_str(), FALSE);
    // FILE_SHARE_READ lets others read, but an open succeeds only if its own share mode also
    // allows the existing writer.
    HANDLE writer = CreateFileW(written.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    expect(writer != INVALID_HANDLE_VALUE, L"another handle holds the file open for writing");
    expect(opens(reader.p, written) && stream_count(reader.p) == streams, L"opens a file held open for writing");
    // Must come before not_held, which would otherwise fail on this handle.
    CloseHandle(writer);
    expect(not_held(written), L"the file held for writing is not kept open");

    // A refusal names the file and leaves the reader usable.
    const std::wstring missing = work + L"\\no such file.dwxmz";
    expect(!opens(reader.p, missing), L"a missing file gives False");
    const std::wstring message = last_error(reader.p);
    // The match is exact: for a work folder C:\w the text is "C:\w\no such file.dwxmz: file: no
    // such file".
    expect(message == missing + L": file: no such file", L"LastError names the file and the fault: " + message);
    expect(opens(reader.p, names[0].path) && stream_count(reader.p) == streams, L"the next open on the same reader works");
    expect(last_error(reader.p).empty(), L"LastError is cleared by an open that works");

    // Two readers side by side, and objects that outlive their reader.
    Ref<_ITQMapperReader> second;
    // The first reader still has its file open here. CASE and OTHER must have different run names
    // for the independence check to pass.
    second.p = new_reader();
    expect(opens(second.p, other), L"a second reader opens another file");
    const long other_streams = stream_count(second.p);
    Text first_name, second_name;
    reader->RunName(&first_name.p);
    second->RunName(&second_name.p);
    expect(stream_count(reader.p) == streams && other_streams > 0 && first_name.str() != second_name.str(),
           L"the two readers stay independent: " + first_name.str() + L" and " + second_name.str());
    Ref<IDispatch> kept;
    second->StreamIDs(&kept.p);
    second->Release();
    // The reference was released by hand, so the pointer is cleared to stop Ref from releasing it
    // again.
    second.p = nullptr;
    expect(count_of(kept.p) == other_streams, L"the streams outlive the reader that returned them");
  }
  typedef HRESULT(STDAPICALLTYPE * CanUnload)();
  for (const wchar_t* dll : {L"TQMapperDwsim.dll", L"TQMapperUtils.dll"}) {
    // GetModuleHandleW adds no reference and gives null for a DLL that isn't loaded, which counts
    // as a failure. This runs before CoUninitialize, which would unload the DLLs.
    HMODULE module = GetModuleHandleW(dll);
    CanUnload can_unload = module ? reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow"))) : nullptr;
    expect(can_unload && can_unload() == S_OK, std::wstring(dll) + L" may unload: nothing is left alive");
  }
  CoUninitialize();
  std::printf("READER-CLIENT-END failures=%d\n", failures);
  return failures == 0 ? 0 : 1;
}
