#pragma once
// The interface objects that stand for core objects on the platform side.
// Each holds its core object and is its peer while it lives.

#include <array>
#include <type_traits>

#include "binding/library.h"
#include "bridge.h"
#include "core/enumerator.h"

namespace tqmapper::server {

// A library class's server (generated from the member tables), an enumerator's
// IEnumVARIANT, and a table-driven IDispatch for the other core objects (the
// keyed collection that Results hands out).
IDispatch* make_library_server(size_t class_index, ObjectRef core);
IUnknown* make_enum_server(Ref<Enumerator> core);
IUnknown* make_table_server(ObjectRef core);

// The vtable (TKIND_INTERFACE) and dispatch views of a class's default
// interface from the module's type library, loaded once; nullptr on failure.
ITypeInfo* interface_type_info(size_t class_index);
ITypeInfo* dispatch_type_info(size_t class_index);

// ITypeInfo::Invoke with the friendlier argument rules: a script's variable
// (VT_BYREF|VT_VARIANT) for a typed by-reference parameter is converted as a
// literal would be, and an omitted optional text reads as "".
// The class's interface is looked up in the signatures read once from its type
// description; calls that need neither rule go to the platform as they are.
HRESULT invoke_typed(size_t class_index, void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argument_error);

// A late-bound call of a library class's member, made here from its member
// table, each argument converted by the platform's own VariantChangeType to
// its parameter's type: what ITypeInfo::Invoke does, at a fraction of its cost.
// Whatever this path does not take on (a wrong count, named arguments, an
// argument that does not convert) goes to invoke_typed before anything runs,
// so that the platform answers it with its own status.
HRESULT invoke_member(size_t class_index, Object& core, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argument_error);

// The arguments of one slot call, in the core's form for the member's entry.
// A by-reference Variant parameter is bound to a cell that is written back to
// the caller's VARIANT when the member changed it.
class SlotArgs {
 public:
  explicit SlotArgs(const binding::Member& member) : member_(member) {
    if (member.params.size() > kMostParameters) throw Failure(E_UNEXPECTED, u"Too many parameters");
  }
  SlotArgs(const SlotArgs&) = delete;
  SlotArgs& operator=(const SlotArgs&) = delete;
  ~SlotArgs() {
    for (size_t i = 0; i < size_; ++i) values()[i].~Variant();
    for (size_t i = 0; i < used_cells_; ++i) cells()[i].~Cell();
  }
  void add(BSTR v) { push(Variant(text_of(v))); }
  void add(BSTR* v) { push(Variant(text_of(*checked(v)))); }
  void add(short v) { push(small(v)); }
  void add(short* v) { push(small(*checked(v))); }
  void add(LONG v) { push(Variant(int32_t{v})); }
  void add(LONG* v) { push(Variant(int32_t{*checked(v)})); }
  void add(float v) { push(Variant::float32_bits(&v)); }
  void add(float* v) { push(Variant::float32_bits(checked(v))); }
  void add(double v) { push(Variant(v)); }
  void add(double* v) { push(Variant(*checked(v))); }
  void add(VARIANT v) { push(core_of(v)); }
  void add(VARIANT* v);
  // An argument already in the core's form.
  void add_value(Variant v) { push(std::move(v)); }
  void add(IDispatch* v) { push(Variant(core_of(static_cast<IUnknown*>(v)))); }

  binding::Args args() noexcept { return binding::Args(values(), size_); }
  void write_back();

 private:
  template <class T>
  static T* checked(T* p) {
    if (!p) throw Failure(E_POINTER, u"Invalid pointer");
    return p;
  }
  // VARIANT_BOOL and short are one C++ type: the declared type decides.
  Variant small(short v) const {
    return declared() == binding::Type::Bool16 ? Variant(Bool16(v)) : Variant(int16_t{v});
  }
  binding::Type declared() const { return member_.params.at(size_).type; }
  void push(Variant v) {
    new (values() + size_) Variant(std::move(v));
    ++size_;
  }

  struct Cell {
    Variant value, original;
    VARIANT* caller = nullptr;
  };
  // Here, not on the heap, and only those used are made: no member has more parameters.
  static constexpr size_t kMostParameters = 8;
  Variant* values() noexcept { return reinterpret_cast<Variant*>(value_storage_); }
  Cell* cells() noexcept { return reinterpret_cast<Cell*>(cell_storage_); }

  const binding::Member& member_;
  alignas(Variant) unsigned char value_storage_[kMostParameters * sizeof(Variant)];
  size_t size_ = 0;
  alignas(Cell) unsigned char cell_storage_[kMostParameters * sizeof(Cell)];
  size_t used_cells_ = 0;
};

// Out-parameters: cleared before the call, filled from the member's result.
void clear_out(BSTR* out);
void clear_out(short* out);
void clear_out(LONG* out);
void clear_out(float* out);
void clear_out(double* out);
void clear_out(VARIANT* out);
template <class I>
void clear_out(I** out) {
  *out = nullptr;
}
void store_result(const Variant& value, BSTR* out);
void store_result(const Variant& value, short* out);
void store_result(const Variant& value, LONG* out);
void store_result(const Variant& value, float* out);
void store_result(const Variant& value, double* out);
void store_result(const Variant& value, VARIANT* out);
template <class I>
void store_result(const Variant& value, I** out) {
  ComRef<IUnknown> object(com_of(to_object(value)));
  if (object.get() && FAILED(object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(out))))
    raise(ErrorNumber::TypeMismatch);
}

struct NoResult {};
inline constexpr NoResult* no_result = nullptr;

// What every interface object shares: the reference count and the core object
// it stands for (whose peer it is while it lives, and which keeps the module
// loaded: DllCanUnloadNow counts core objects).
// Primary is the interface that is its identity; `answers` names the other
// interface identifiers it gives Primary for (IDispatch, the class's own).
template <class Primary>
class ServerBase : public Primary, public ICoreObject {
 public:

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || answers(iid))
      *out = static_cast<Primary*>(this);
    else if (iid == IID_ICoreObject)
      *out = static_cast<ICoreObject*>(this);
    else if (!(*out = other_interface(iid)))
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  Object* STDMETHODCALLTYPE core_object() override { return core_.get(); }

 protected:
  explicit ServerBase(ObjectRef core) : core_(std::move(core)) {
    core_->set_peer(static_cast<Primary*>(this));
  }
  virtual ~ServerBase() {
    if (core_->peer() == static_cast<Primary*>(this)) core_->set_peer(nullptr);
  }
  virtual bool answers(REFIID iid) const = 0;
  virtual void* other_interface(REFIID) { return nullptr; }
  Object& core() const noexcept { return *core_; }
  const ObjectRef& core_ref() const noexcept { return core_; }

 private:
  ULONG references_ = 1;
  ObjectRef core_;
};

// The server of a library class: the default dual interface I, whose slots the
// generated subclass forwards to slot(), IDispatch from the type information,
// and the error information of every failure.
template <class I>
class DualServer : public ServerBase<I>, public ISupportErrorInfo {
 public:
  static IDispatch* unknown_of(DualServer* server) noexcept { return static_cast<I*>(server); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return ServerBase<I>::QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ServerBase<I>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ServerBase<I>::Release(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* info = dispatch_type_info(class_index_);
    if (!info) return TYPE_E_CANTLOADLIBRARY;
    info->AddRef();
    *out = info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* info = interface_type_info(class_index_);
    return info ? DispGetIDsOfNames(info, names, count, ids) : TYPE_E_CANTLOADLIBRARY;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override {
    return invoke_member(class_index_, this->core(), static_cast<I*>(this), id, flags, params, result, exception,
                         argument_error);
  }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == entry().iid ? S_OK : S_FALSE;
  }

 protected:
  DualServer(ObjectRef core, size_t class_index) : ServerBase<I>(std::move(core)), class_index_(class_index) {}
  bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == entry().iid; }
  void* other_interface(REFIID iid) override {
    return iid == IID_ISupportErrorInfo ? static_cast<ISupportErrorInfo*>(this) : nullptr;
  }

  // One slot: the member at `index` of the class's table, with the caller's arguments.
  template <class R, class... A>
  HRESULT slot(size_t index, R* result, A... args) {
    const ClassInfo& info = entry();
    return guarded(info.iid, info.source, [&] {
      if constexpr (!std::is_same_v<R, NoResult>) {
        if (!result) throw Failure(E_POINTER, u"Invalid pointer");
        clear_out(result);
      }
      const binding::Member& member = info.entry->members().members[index];
      SlotArgs call(member);
      (call.add(args), ...);
      const binding::Args member_args = call.args();
      const Variant value = member.entry(this->core(), member_args);
      call.write_back();
      if constexpr (!std::is_same_v<R, NoResult>) store_result(value, result);
    });
  }

 private:
  struct ClassInfo {
    const binding::ClassEntry* entry;
    IID iid;
    Text source;  // the programmatic identifier, as error information names it
  };
  const ClassInfo& entry() const;

  size_t class_index_;
};

// A binding GUID as the platform's (the same fields in the same order).
const IID& native_guid(const binding::Guid& guid);
// "TQMapperUtils380.<class name>".
Text programmatic_id(const binding::ClassEntry& entry);
// The same, made once per class.
const Text& programmatic_id_of(size_t class_index);

// The class's identity for QueryInterface and error information, made once per class.
template <class I>
const typename DualServer<I>::ClassInfo& DualServer<I>::entry() const {
  static const ClassInfo info = [this] {
    const binding::ClassEntry& e = binding::classes()[class_index_];
    return ClassInfo{&e, native_guid(e.interface_id), programmatic_id(e)};
  }();
  return info;
}

}  // namespace tqmapper::server
