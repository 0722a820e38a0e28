#include "binding/dispatch.h"

#include <new>

namespace tqmapper::binding {
namespace {

CallResult failed(int32_t status, int32_t argument = -1) {
  CallResult result;
  result.status = status;
  result.argument = argument;
  return result;
}

CallResult member_failed(const Failure& failure) {
  CallResult result;
  result.status = status::kException;
  result.error_status = failure.status();
  result.description = failure.message();
  return result;
}

// The value an omitted optional parameter of a scalar type reads as.
Variant default_of(Type type) {
  switch (type) {
    case Type::Text: return Variant(Text());
    case Type::Bool16: return Variant(kFalse16);
    case Type::Int16: return Variant(int16_t{0});
    case Type::Int32: return Variant(int32_t{0});
    case Type::Float32: return Variant(0.0f);
    case Type::Float64: return Variant(0.0);
    default: return Variant::missing();
  }
}

// Converts one argument to its parameter's type, or throws the conversion's failure.
Variant convert(Variant& argument, const Param& param) {
  switch (param.type) {
    case Type::Variant:
      // By reference: bound to the caller's variable; by value: a copy of the value.
      if (param.by_ref) return argument.is_by_ref() ? argument : Variant::by_ref(argument);
      return argument.deref();
    case Type::Text: {
      // The platform's dispatcher converts without its alphabetic flag: a truth
      // value becomes its number, "-1" for True (a member's own conversion
      // still spells it "True").
      if (const Bool16* truth = argument.if_a<Bool16>()) return Variant(to_text(Variant(truth->bits)));
      return Variant(to_text(argument));
    }
    case Type::Bool16: return Variant(to_bool16(argument));
    case Type::Int16: return Variant(to_int16(argument));
    case Type::Int32: return Variant(to_int32(argument));
    case Type::Float32: return Variant(to_float32(argument));
    case Type::Float64: return Variant(to_float64(argument));
    case Type::Object:
    case Type::Class:
    case Type::Dictionary:
    case Type::Enumerator: return Variant(to_object(argument));
    case Type::Void: break;
  }
  raise(ErrorNumber::TypeMismatch);
}

// The argument itself when it holds its parameter's type already, so that the
// member reads it where it is; nullptr when it needs converting. A variable by
// reference is always converted (copied): the call could change it under the
// member, where nothing can change the caller's own array during the call.
const Variant* of_declared_type(const Variant& argument, const Param& param) {
  if (argument.is_by_ref()) return nullptr;
  bool as_is = false;
  switch (param.type) {
    case Type::Variant: as_is = !param.by_ref; break;
    case Type::Text: as_is = argument.if_text() != nullptr; break;
    case Type::Bool16: as_is = argument.if_a<Bool16>() != nullptr; break;
    case Type::Int16: as_is = argument.if_a<int16_t>() != nullptr; break;
    case Type::Int32: as_is = argument.if_a<int32_t>() != nullptr; break;
    case Type::Float32: as_is = argument.if_a<float>() != nullptr; break;
    case Type::Float64: as_is = argument.if_a<double>() != nullptr; break;
    case Type::Object:
    case Type::Class:
    case Type::Dictionary:
    case Type::Enumerator: as_is = argument.if_object() != nullptr; break;
    case Type::Void: break;
  }
  return as_is ? &argument : nullptr;
}

// The arguments of one call, each the caller's own or a converted value kept
// here: on the stack for every member of the library (none has more than a few
// parameters), on the heap past that.
class ConvertedArguments {
 public:
  explicit ConvertedArguments(size_t declared) {
    if (declared > kInline) {
      heap_values_.reserve(declared);  // never moves what `each_` points at
      heap_each_.resize(declared);
      each_ = heap_each_.data();
    }
  }
  ConvertedArguments(const ConvertedArguments&) = delete;
  ConvertedArguments& operator=(const ConvertedArguments&) = delete;
  ~ConvertedArguments() {
    for (size_t i = 0; i < inline_used_; ++i) inline_values()[i].~Variant();
  }
  void push_back(Variant value) {
    if (each_ == inline_each_) {
      each_[size_++] = new (inline_values() + inline_used_++) Variant(std::move(value));
    } else {
      heap_values_.push_back(std::move(value));
      each_[size_++] = &heap_values_.back();
    }
  }
  void pass(const Variant& argument) { each_[size_++] = &argument; }
  const Variant* const* data() const noexcept { return each_; }

 private:
  static constexpr size_t kInline = 6;
  Variant* inline_values() noexcept { return reinterpret_cast<Variant*>(inline_); }
  alignas(Variant) unsigned char inline_[kInline * sizeof(Variant)];
  size_t inline_used_ = 0;
  const Variant* inline_each_[kInline];
  const Variant** each_ = inline_each_;
  VariantArray heap_values_;
  std::vector<const Variant*> heap_each_;
  size_t size_ = 0;
};

}  // namespace

int32_t CallResult::error_number() const noexcept {
  const auto s = static_cast<uint32_t>(error_status);
  return status == status::kException && (s & 0xFFFF0000u) == 0x800A0000u ? static_cast<int32_t>(s & 0xFFFF) : 0;
}

int32_t dispid_of(const Object& target, TextView name, int32_t& dispid) noexcept {
  const ClassTable* table = table_of(target);
  return table && table->dispid_of(name, dispid) ? status::kOk : status::kUnknownName;
}

CallResult call(const ObjectRef& target, int32_t dispid, uint16_t kind, VariantArray& args) {
  if (!target) return member_failed(Failure(ErrorNumber::ObjectVariableNotSet));
  const ClassTable* table = table_of(*target);
  if (!table) return failed(status::kMemberNotFound);
  const Member* member = table->find(dispid, static_cast<CallKind>(kind));
  if (!member || !member->entry) return failed(status::kMemberNotFound);

  const size_t declared = member->params.size();
  if (args.size() > declared) return failed(status::kBadParamCount);
  // Fewer arguments than the required parameters is a wrong count, as the
  // platform's dispatcher counts before it converts.
  for (size_t i = args.size(); i < declared; ++i)
    if (!member->params[i].optional) return failed(status::kBadParamCount);
  ConvertedArguments converted(declared);
  for (size_t i = 0; i < declared; ++i) {
    const Param& param = member->params[i];
    const bool omitted = i >= args.size() || (args[i].deref().is_missing() && param.type != Type::Variant);
    if (omitted) {
      // The missing marker given for a required scalar cannot be converted to it.
      if (!param.optional) return failed(status::kTypeMismatch, static_cast<int32_t>(i));
      converted.push_back(default_of(param.type));
      continue;
    }
    if (const Variant* as_is = of_declared_type(args[i], param)) {
      converted.pass(*as_is);
      continue;
    }
    try {
      converted.push_back(convert(args[i], param));
    } catch (const Failure& failure) {
      // A none object reference has no value for a scalar at all: the platform
      // calls that a bad type, not a mismatch.
      const ObjectRef* object = args[i].if_object();
      const int32_t status = failure.error_number() == static_cast<int32_t>(ErrorNumber::Overflow) ? status::kOverflow
                             : object && !*object                                                  ? status::kBadVarType
                                                                                                   : status::kTypeMismatch;
      return failed(status, static_cast<int32_t>(i));
    }
  }
  try {
    CallResult result;
    const Args call_args(converted.data(), declared);
    result.value = member->entry(*target, call_args);
    return result;
  } catch (const Failure& failure) {
    return member_failed(failure);
  } catch (const std::bad_alloc&) {
    return member_failed(Failure(ErrorNumber::OutOfMemory));
  }
}

CallResult call(const ObjectRef& target, TextView name, uint16_t kind, VariantArray& args) {
  int32_t dispid = 0;
  if (!target) return member_failed(Failure(ErrorNumber::ObjectVariableNotSet));
  if (dispid_of(*target, name, dispid) != status::kOk) return failed(status::kUnknownName);
  return call(target, dispid, kind, args);
}

}  // namespace tqmapper::binding
