#pragma once
// The differential test's table of late-bound cases, and the runner that reads
// it and prints every outcome in one form, so that the Linux dispatcher and
// each DLL under Wine can be held to the same lines. Standard C++ only: the
// Windows client compiles it too, and it shares nothing with the library.
//
// A case is a list of statements, one a line:
//   case NAME                      a new case: its variables start empty
//   v = new CLASS                  creates a library class by name
//   [v =] obj.Member [a, b, ...]   a call as a script makes it (method or read;
//                                  with no `v =` a method call alone)
//   obj.Member = value             a property write
//   v = value                      a variable holding a value
//   v = newenum obj                the enumerator For Each takes (identifier -4)
//   v = next e                     one step of an enumerator: its element, or end
// Values: "text" (\uXXXX and \" escapes), i2:N, i4:N, r4:X or r4:#BITS,
// r8:X or r8:#BITS, bool:N (its 16 bits), date:X, empty, null, missing,
// nothing (a none object reference), $v (a variable's value), &v (the
// variable itself, by reference).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parity {

// A value in the runner's own form, for printing and for literals.
struct Value {
  enum Kind { Empty, Null, Missing, Int16, Int32, Float32, Float64, Bool16, Date, Text, Object, Array, Other };
  Kind kind = Empty;
  int64_t integer = 0;  // Int16, Int32, Bool16; Other: the type's number
  uint64_t bits = 0;    // Float32 (low 32 bits), Float64, Date
  std::u16string text;
  const void* object = nullptr;  // identity; nullptr for a none reference
  std::vector<Value> elements;

  static Value number(Kind kind, int64_t integer) {
    Value v;
    v.kind = kind;
    v.integer = integer;
    return v;
  }
};

// How a call ended. Neither a failure's message nor the failing argument's
// position counts: Wine's dispatcher leaves out both, and its dictionary's
// failures carry no message.
struct Outcome {
  enum Kind { Ok, MemberFailed, DispatchFailed } kind = Ok;
  uint32_t status = 0;  // the member's failure status, or the dispatcher's

  static Outcome failed(Kind kind, uint32_t status) {
    Outcome o;
    o.kind = kind;
    o.status = status;
    return o;
  }
};

enum class CallKind { Method, Get, Put };

// One argument: a variable, by value or by reference.
struct Argument {
  int variable;
  bool by_reference;
};

// What a build offers the runner: variables it keeps in its own form, and
// calls on them. Variables are numbered from 0; the runner clears them all
// between cases.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void resize(int variables) = 0;
  virtual void clear() = 0;
  virtual void assign(int variable, const Value& literal) = 0;
  virtual void copy(int to, int from) = 0;
  virtual Value read(int variable) = 0;
  virtual Outcome create(int variable, const std::string& class_name) = 0;
  // result < 0: the result is dropped.
  virtual Outcome call(int result, int target, const std::u16string& member, CallKind kind,
                       const std::vector<Argument>& arguments) = 0;
  virtual Outcome new_enum(int variable, int target) = 0;
  // false at the end.
  virtual Outcome next(int variable, int enumerator, bool& fetched) = 0;
};

// Runs the table's text through `backend`, printing one line per statement and
// a last line "PARITY-END cases=N". Returns false when the table is malformed.
bool run(const std::string& table, Backend& backend, std::string& out);

std::string describe(const Value& value);

}  // namespace parity
