#pragma once
// Failures. An untrapped failure is a C++ exception carrying a 32-bit status and
// a message; the statuses are the Automation runtime's (0x800A0000 plus the error
// number) so that every client, late-bound or early-bound, sees the numbers it knows.

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "core/text.h"

namespace tqmapper {

enum class ErrorNumber : int32_t {
  InvalidProcedureCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  SubscriptOutOfRange = 9,
  TypeMismatch = 13,
  ObjectVariableNotSet = 91,
  InvalidUseOfNull = 94,
  ObjectDoesntSupport = 438,
  KeyAlreadyAssociated = 457,
  ElementNotFound = 32811,
};

constexpr int32_t status_of(ErrorNumber n) noexcept {
  return static_cast<int32_t>(0x800A0000u | static_cast<uint32_t>(n));
}

// The runtime's standard message for an error number.
const char16_t* standard_message(ErrorNumber n) noexcept;

// Statuses of the platform's dispatcher and class factory.
namespace status {
constexpr int32_t kOk = 0;
constexpr int32_t kMemberNotFound = static_cast<int32_t>(0x80020003u);   // DISP_E_MEMBERNOTFOUND
constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);    // DISP_E_PARAMNOTFOUND
constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80020005u);     // DISP_E_TYPEMISMATCH
constexpr int32_t kUnknownName = static_cast<int32_t>(0x80020006u);      // DISP_E_UNKNOWNNAME
constexpr int32_t kBadVarType = static_cast<int32_t>(0x80020008u);       // DISP_E_BADVARTYPE
constexpr int32_t kException = static_cast<int32_t>(0x80020009u);        // DISP_E_EXCEPTION
constexpr int32_t kOverflow = static_cast<int32_t>(0x8002000Au);         // DISP_E_OVERFLOW
constexpr int32_t kBadParamCount = static_cast<int32_t>(0x8002000Eu);    // DISP_E_BADPARAMCOUNT
constexpr int32_t kParamNotOptional = static_cast<int32_t>(0x8002000Fu); // DISP_E_PARAMNOTOPTIONAL
constexpr int32_t kClassNotAvailable = static_cast<int32_t>(0x80040111u);// CLASS_E_CLASSNOTAVAILABLE
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);      // E_OUTOFMEMORY
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057u);       // E_INVALIDARG
}  // namespace status

class Failure : public std::exception {
 public:
  Failure(int32_t status, Text message);
  explicit Failure(ErrorNumber n) : Failure(status_of(n), standard_message(n)) {}

  int32_t status() const noexcept { return status_; }
  const Text& message() const noexcept { return message_; }
  // The Automation error number (the low 16 bits) when the status is one of the
  // runtime's 0x800A.... statuses, else 0.
  int32_t error_number() const noexcept;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int32_t status_;
  Text message_;
  std::string what_;
};

[[noreturn]] void raise(ErrorNumber n);

// Runs one step of a member that traps failures from that step on: a failure of
// the step is swallowed and the member goes on. Returns whether the step succeeded.
template <class Step>
bool trap(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (const Failure&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace tqmapper
