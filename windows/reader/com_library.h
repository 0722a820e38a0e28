#pragma once
// The library's classes as the registered TQMapperUtils.dll serves them: the
// Library of LibraryReader (dwsim/library_reader.h) on Windows. Every object
// is made by its class's class object, fetched once per open (ready()) with
// CoGetClassObject, and filled through its interface, as any reader outside
// the library would fill it; what the reader returns is the library's own
// object.
//
// A failing status of the library's members is thrown as ComFailure, the
// error information it set left on the thread for the reader's caller.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "dwsim/library_reader.h"
#include "owners.h"    // ComRef and the platform's headers (windows/src)
#include "reader.h"   // widl -h of reader.idl, with the library's interfaces

// The class identifiers of the classes the reader makes (tqmapper_i.c).
extern "C" const CLSID CLSID_MapperComponents, CLSID_MapperStreams, CLSID_MapperBlocks, CLSID_MapperFlowsheets,
    CLSID_MapperSheetConnections, CLSID_MapperConnectivity, CLSID_MapperBlockGraphic, CLSID_MapperStreamGraphic;

namespace tqmapper::reader {

struct ComFailure {
  HRESULT status;
};
inline void check(HRESULT status) {
  if (FAILED(status)) throw ComFailure{status};
}

// An owned BSTR that moves; null is "".
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(BSTR owned) noexcept : p_(owned) {}
  Bstr(Bstr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Bstr() { SysFreeString(p_); }
  // Throws std::bad_alloc when the platform has no memory.
  static Bstr of(TextView text);
  BSTR get() const noexcept { return p_; }
  BSTR detach() noexcept { return std::exchange(p_, nullptr); }
  // For a member's text parameter passed by reference, which it only reads.
  BSTR* by_reference() const noexcept { return const_cast<BSTR*>(&p_); }
  TextView view() const noexcept {
    return TextView(reinterpret_cast<const char16_t*>(p_), p_ ? SysStringLen(p_) : 0);
  }

 private:
  BSTR p_ = nullptr;
};

// The text a caller passed by reference; a null BSTR is "".
inline TextView text_view(BSTR text) noexcept {
  return TextView(reinterpret_cast<const char16_t*>(text), text ? SysStringLen(text) : 0);
}

// An optional argument: a text the argument does not own, or missing.
struct OptionalArg {
  VARIANT value;
};

class ComLibrary {
 public:
  using Text = Bstr;
  using Optional = OptionalArg;
  using Object = server::ComRef<IDispatch>;
  using Components = server::ComRef<_MapperComponents>;
  using Streams = server::ComRef<_MapperStreams>;
  using Blocks = server::ComRef<_MapperBlocks>;
  using Flowsheets = server::ComRef<_MapperFlowsheets>;
  using SheetConnections = server::ComRef<_MapperSheetConnections>;
  using Connectivity = server::ComRef<_MapperConnectivity>;
  using BlockGraphic = server::ComRef<_MapperBlockGraphic>;
  using StreamGraphic = server::ComRef<_MapperStreamGraphic>;

  ComLibrary() = default;
  ComLibrary(ComLibrary&&) = default;

  Text text(std::string_view utf8) { return Bstr::of(text_from_utf8(utf8)); }
  void ascii(std::string_view text, Text& into);
  Text joined(const Text& prefix, const Text& key);
  Optional optional(const Text& text) {
    Optional argument;
    VariantInit(&argument.value);
    argument.value.vt = VT_BSTR;
    argument.value.bstrVal = text.get();
    return argument;
  }
  Optional missing() {
    Optional argument;
    VariantInit(&argument.value);
    argument.value.vt = VT_ERROR;
    argument.value.scode = DISP_E_PARAMNOTFOUND;
    return argument;
  }
  // Fetches the class objects of the classes the reader makes.
  bool ready(std::string& why);

  Components new_components() { return make<_MapperComponents>(kComponents); }
  Streams new_streams() { return make<_MapperStreams>(kStreams); }
  Blocks new_blocks() { return make<_MapperBlocks>(kBlocks); }
  Flowsheets new_flowsheets() { return make<_MapperFlowsheets>(kFlowsheets); }
  SheetConnections new_sheet_connections() { return make<_MapperSheetConnections>(kSheetConnections); }

  server::ComRef<_MapperComponent> add(const Components& components, const Text& id, const Text& alias);
  server::ComRef<_MapperStream> add(const Streams& streams, const Text& id);
  server::ComRef<_MapperBlock> add(const Blocks& blocks, const Text& id, const Text& sub_id, const Text& type,
                                   const Text& display_name);
  void add(const Flowsheets& sheets, const Text& id) { check(sheets->Add(id.get())); }
  void add_result(const server::ComRef<_MapperComponent>& component, const Text& name, const Text& value,
                  const Optional& unit);
  void add_result(const server::ComRef<_MapperStream>& stream, const Text& name, const Text& value,
                  const Optional& unit, const Optional& component);
  void add_result(const server::ComRef<_MapperBlock>& block, const Text& name, const Text& value,
                  const Optional& unit, const Optional& component);
  void add_error(const server::ComRef<_MapperBlock>& block, const Text& error);

  Object component_results(const Components& components, TextView id);
  Object stream_results(const Streams& streams, TextView id);
  Object block_results(const Blocks& blocks, TextView id);

  Connectivity new_connectivity(int32_t oid, const Text& block_name);
  void add_port(const Connectivity& connectivity, const Text& stream, const Text& type, bool inlet,
                const Text& port);
  BlockGraphic new_block_graphic(const dwsim::BlockPlacement& placement);
  StreamGraphic new_stream_graphic(const dwsim::StreamPlacement& placement);

 private:
  enum Made { kComponents, kStreams, kBlocks, kFlowsheets, kSheetConnections, kConnectivity, kBlockGraphic,
              kStreamGraphic, kMadeCount };
  template <class I>
  server::ComRef<I> make(Made which) {
    server::ComRef<I> made;
    check(factories_[which]->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(made.put())));
    return made;
  }

  std::array<server::ComRef<IClassFactory>, kMadeCount> factories_;
};

}  // namespace tqmapper::reader
