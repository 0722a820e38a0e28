#pragma once
// Files that must not outlive the program when a signal ends it: a partial
// output beside the path it will take, the workbook's temporary. While a
// RemovedOnSignal lives, SIGHUP, SIGINT, SIGTERM, SIGPIPE or SIGXFSZ (each
// unless it was ignored when the first one was made) removes its name and
// then ends the process as the signal's default action does, so that the
// caller sees the signal. The handler only unlinks from a fixed table, which
// is safe in a signal handler; the table holds kMaxRemovedOnSignal names.
//
// Make and drop them from one thread. Creating the file and registering its
// name is best done with signals held (SignalsHeld), so that no signal falls
// between the two.

#include <signal.h>

#include <string_view>

namespace tqmapper::report {

inline constexpr int kMaxRemovedOnSignal = 16;

class RemovedOnSignal {
 public:
  enum class Kind { file, folder };
  // `name` relative to the open folder `folder` (or AT_FDCWD), at most
  // PATH_MAX bytes. A full table or a name too long throws std::length_error.
  RemovedOnSignal(int folder, std::string_view name, Kind kind = Kind::file);
  // Forgets the name (removes nothing: the owner has renamed or removed it).
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  int slot_;
};

// Holds the signals above for its lifetime (the calling thread's mask).
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace tqmapper::report
