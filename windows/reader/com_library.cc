/*
 * Turns a reader's requests into calls on the COM objects of the registered library. ready() has
 * to succeed first, because it fills the table of class objects that make() draws on whenever a
 * collection, connectivity or graphic is created. The add methods then fill those objects, and the
 * results methods look an element up by its identifier and return its Results as IDispatch. Texts
 * travel as BSTRs that stay owned by Bstr, and a failing status leaves through check() as a
 * ComFailure, except in ready(), which returns false with a reason.
 */
#include "com_library.h"

#include <new>

namespace tqmapper::reader {
namespace {

using server::ComRef;

// The result a library member hands back, let go at once.
template <class I>
struct Released {
  // Stands in as the out parameter of an Add call. The destructor also runs when check() throws,
  // and skips a pointer the call left null.
  I* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// A caller's text passed by reference: the member reads it and writes nothing.
BSTR* in_out(const Bstr& text) { return text.by_reference(); }
// The const goes only to fit the member's signature. A text argument still borrows its BSTR, so
// the Text it was made from must outlive the call.
VARIANT* in_out(const OptionalArg& argument) { return const_cast<VARIANT*>(&argument.value); }

// The key of an Item call: the text as a Variant, not owned.
struct Key {
  explicit Key(TextView text) : text(Bstr::of(text)) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    // Borrowed from the member text, which frees it, so value must not be cleared as well. The
    // this-> is needed because the parameter of the same name hides the member.
    value.bstrVal = this->text.get();
  }
  Bstr text;
  VARIANT value;
};

// Takes over the reference in element: held releases it on return and when a check() throws. A
// null element yields null Results, not a failure.
ComLibrary::Object results_of(IDispatch* element, REFIID iid) {
  ComLibrary::Object results;
  if (!element) return results;
  ComRef<IDispatch> held(element);
  // Every filed element offers its class's interface: its Results follows.
  if (iid == IID__MapperStream) {
    ComRef<_MapperStream> stream;
    check(held->QueryInterface(IID__MapperStream, reinterpret_cast<void**>(stream.put())));
    check(stream->get_Results(results.put()));
  } else {
    ComRef<_MapperBlock> block;
    check(held->QueryInterface(IID__MapperBlock, reinterpret_cast<void**>(block.put())));
    check(block->get_Results(results.put()));
  }
  return results;
}

// The name serves only the message that ready() builds when a class object cannot be had.
struct Needed {
  const CLSID* clsid;
  const wchar_t* name;
};

}  // namespace

// Copies by length, so embedded nulls survive and an empty view gives a zero-length BSTR, not a
// null one. A null return therefore means the allocation failed.
Bstr Bstr::of(TextView text) {
  BSTR made = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  if (!made) throw std::bad_alloc();
  return Bstr(made);
}

// Widens byte by byte without decoding UTF-8, so the text has to be ASCII: "A" (0x41) becomes
// 0x0041, while a two-byte UTF-8 character would become two units.
void ComLibrary::ascii(std::string_view text, Text& into) {
  BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (!made) throw std::bad_alloc();
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < text.size(); ++i) made[i] = static_cast<OLECHAR>(static_cast<unsigned char>(text[i]));
  // Move assignment swaps, so the BSTR that into held before is freed with the temporary.
  into = Bstr(made);
}

// "B1" and "TEMP" give "B1.TEMP". The dot is written even when a part is empty.
ComLibrary::Text ComLibrary::joined(const Text& prefix, const Text& key) {
  tqmapper::Text whole(prefix.view());
  whole += u'.';
  whole += key.view();
  return Bstr::of(whole);
}

bool ComLibrary::ready(std::string& why) {
  // The rows must keep the order of the Made enumerators, because make() indexes factories_ with
  // them: row 5 has to be MapperConnectivity, as kConnectivity is 5.
  static const Needed needed[kMadeCount] = {
      {&CLSID_MapperComponents, L"MapperComponents"},   {&CLSID_MapperStreams, L"MapperStreams"},
      {&CLSID_MapperBlocks, L"MapperBlocks"},           {&CLSID_MapperFlowsheets, L"MapperFlowsheets"},
      {&CLSID_MapperSheetConnections, L"MapperSheetConnections"}, {&CLSID_MapperConnectivity, L"MapperConnectivity"},
      {&CLSID_MapperBlockGraphic, L"MapperBlockGraphic"}, {&CLSID_MapperStreamGraphic, L"MapperStreamGraphic"}};
  for (size_t i = 0; i < kMadeCount; ++i) {
    ComRef<IClassFactory> factory;
    const HRESULT status = CoGetClassObject(*needed[i].clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                            reinterpret_cast<void**>(factory.put()));
    if (FAILED(status)) {
      // The code takes ten characters and a terminator, as in 0x80040154.
      char code[16];
      wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
      const std::wstring name = needed[i].name;
      // The table's names are ASCII, so narrowing them character by character loses nothing. The
      // pointer size gives 32 or 64, the bitness for which this process needs the library
      // registered.
      why = "the library's class TQMapperUtils380." + std::string(name.begin(), name.end()) +
            " cannot be made (" + code + "): TQMapperUtils.dll is not registered for " +
            std::to_string(sizeof(void*) * 8) + "-bit programs";
      return false;
    }
    factories_[i] = std::move(factory);
  }
  return true;
}

ComRef<_MapperComponent> ComLibrary::add(const Components& components, const Text& id, const Text& alias) {
  ComRef<_MapperComponent> component;
  check(components->Add(id.get(), alias.get(), component.put()));
  return component;
}

ComRef<_MapperStream> ComLibrary::add(const Streams& streams, const Text& id) {
  ComRef<_MapperStream> stream;
  check(streams->Add(id.get(), stream.put()));
  return stream;
}

ComRef<_MapperBlock> ComLibrary::add(const Blocks& blocks, const Text& id, const Text& sub_id, const Text& type,
                                     const Text& display_name) {
  ComRef<_MapperBlock> block;
  check(blocks->Add(id.get(), sub_id.get(), type.get(), in_out(display_name), block.put()));
  return block;
}

void ComLibrary::add_result(const ComRef<_MapperComponent>& component, const Text& name, const Text& value,
                            const Optional& unit) {
  Released<_MapperResult> result;
  check(component->Add(name.get(), in_out(value), in_out(unit), &result.p));
}

void ComLibrary::add_result(const ComRef<_MapperStream>& stream, const Text& name, const Text& value,
                            const Optional& unit, const Optional& component) {
  Released<_MapperResult> result;
  check(stream->Add(name.get(), in_out(value), in_out(unit), in_out(component), &result.p));
}

void ComLibrary::add_result(const ComRef<_MapperBlock>& block, const Text& name, const Text& value,
                            const Optional& unit, const Optional& component) {
  Released<_MapperResult> result;
  check(block->Add(name.get(), in_out(value), in_out(unit), in_out(component), &result.p));
}

// AddError hands a value back, which count receives and drops.
void ComLibrary::add_error(const ComRef<_MapperBlock>& block, const Text& error) {
  server::VariantValue count;
  check(block->AddError(error.get(), &count));
}

// Item is typed here, so no QueryInterface is needed as it is for streams and blocks. A null
// component gives null Results.
ComLibrary::Object ComLibrary::component_results(const Components& components, TextView id) {
  Key key(id);
  ComRef<_MapperComponent> component;
  check(components->Item(key.value, component.put()));
  Object results;
  if (component.get()) check(component->get_Results(results.put()));
  return results;
}

ComLibrary::Object ComLibrary::stream_results(const Streams& streams, TextView id) {
  Key key(id);
  // Left raw because results_of takes over the reference. check() comes first, so a failed Item
  // never reaches it.
  IDispatch* element = nullptr;
  check(streams->Item(key.value, &element));
  return results_of(element, IID__MapperStream);
}

ComLibrary::Object ComLibrary::block_results(const Blocks& blocks, TextView id) {
  Key key(id);
  IDispatch* element = nullptr;
  check(blocks->Item(key.value, &element));
  return results_of(element, IID__MapperBlock);
}

ComLibrary::Connectivity ComLibrary::new_connectivity(int32_t oid, const Text& block_name) {
  Connectivity connectivity = make<_MapperConnectivity>(kConnectivity);
  check(connectivity->put_OID(oid));
  check(connectivity->put_BlockName(block_name.get()));
  return connectivity;
}

void ComLibrary::add_port(const Connectivity& connectivity, const Text& stream, const Text& type, bool inlet,
                          const Text& port) {
  // The direction is passed by address, hence the local. VARIANT_TRUE is -1, so a bool cannot
  // simply be widened.
  VARIANT_BOOL direct_in = inlet ? VARIANT_TRUE : VARIANT_FALSE;
  Released<_MapperPort> added;
  check(connectivity->Add(stream.get(), type.get(), &direct_in, port.get(), &added.p));
}

ComLibrary::BlockGraphic ComLibrary::new_block_graphic(const dwsim::BlockPlacement& placement) {
  BlockGraphic graphic = make<_MapperBlockGraphic>(kBlockGraphic);
  check(graphic->put_OID(placement.oid));
  // The temporary BSTR from text() lives to the end of the full statement, which covers the call.
  check(graphic->put_Name(text(placement.name).get()));
  check(graphic->put_Symbol(text(placement.symbol).get()));
  check(graphic->put_X(placement.x));
  check(graphic->put_Y(placement.y));
  check(graphic->put_ScaleFactor(placement.scale));
  check(graphic->put_Rotate(placement.rotation));
  check(graphic->put_Reflect(placement.reflected ? VARIANT_TRUE : VARIANT_FALSE));
  check(graphic->put_LabelX(placement.label_x));
  check(graphic->put_LabelY(placement.label_y));
  return graphic;
}

ComLibrary::StreamGraphic ComLibrary::new_stream_graphic(const dwsim::StreamPlacement& placement) {
  StreamGraphic graphic = make<_MapperStreamGraphic>(kStreamGraphic);
  check(graphic->put_OID(placement.oid));
  check(graphic->put_Name(text(placement.name).get()));
  // Points are added in the order of the placement, one Add for each.
  for (const auto& [x, y] : placement.points) {
    Released<_MapperPoint> point;
    check(graphic->Add(x, y, &point.p));
  }
  check(graphic->put_LabelX(placement.label_x));
  check(graphic->put_LabelY(placement.label_y));
  return graphic;
}

}  // namespace tqmapper::reader
