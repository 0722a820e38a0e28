/*
 * Builds the exceptions that report failures: an error number becomes a status and a standard
 * message, and error_number() takes the number back out of the status.
 */
#include "core/failure.h"

namespace tqmapper {

const char16_t* standard_message(ErrorNumber n) noexcept {
  switch (n) {
    case ErrorNumber::InvalidProcedureCall: return u"Invalid procedure call or argument";
    case ErrorNumber::Overflow: return u"Overflow";
    case ErrorNumber::OutOfMemory: return u"Out of memory";
    case ErrorNumber::SubscriptOutOfRange: return u"Subscript out of range";
    case ErrorNumber::TypeMismatch: return u"Type mismatch";
    case ErrorNumber::ObjectVariableNotSet: return u"Object variable or With block variable not set";
    case ErrorNumber::InvalidUseOfNull: return u"Invalid use of Null";
    case ErrorNumber::ObjectDoesntSupport: return u"Object doesn't support this property or method";
    case ErrorNumber::KeyAlreadyAssociated: return u"This key is already associated with an element of this collection";
    case ErrorNumber::ElementNotFound: return u"Element not found";
  }
  // Reached only by a value that has no case above.
  return u"";
}

// The UTF-8 copy is made here because what() hands out a pointer into it. It reads message_, as
// the parameter is already moved from, so message_ must stay declared before what_.
Failure::Failure(int32_t status, Text message)
    : status_(status), message_(std::move(message)), what_(utf8_from_text(message_)) {}

int32_t Failure::error_number() const noexcept {
  const auto s = static_cast<uint32_t>(status_);
  // 0x800A000D gives 13; 0x80020005 has another upper half and gives 0.
  return (s & 0xFFFF0000u) == 0x800A0000u ? static_cast<int32_t>(s & 0xFFFFu) : 0;
}

void raise(ErrorNumber n) { throw Failure(n); }

}  // namespace tqmapper
