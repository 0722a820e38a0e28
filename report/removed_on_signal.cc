/*
 * Removes registered files and folders when a signal ends the process. Each RemovedOnSignal claims
 * a slot in a fixed table, moving it from kFree through kFilling to kArmed, and its destructor
 * frees it again. The handler acts on armed slots alone, then raises the signal anew under its
 * default action.
 */
#include "report/removed_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace tqmapper::report {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ};

enum SlotState : int { kFree, kFilling, kArmed };

struct Slot {
  std::atomic<int> state{kFree};
  // Used by the handler as it stands, so a descriptor given here must stay open while the slot is
  // armed.
  int folder = AT_FDCWD;
  int flags = 0;  // AT_REMOVEDIR for a folder
  char name[PATH_MAX];
};

Slot slots[kMaxRemovedOnSignal];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

void remove_armed(int flags) {
  for (Slot& slot : slots)
    if (slot.state.load() == kArmed && slot.flags == flags) unlinkat(slot.folder, slot.name, slot.flags);
}

extern "C" void remove_and_end(int signal_number) {
  // Files before the folders that may hold them.
  remove_armed(0);
  // unlinkat removes a folder only when it is empty, hence this second pass.
  remove_armed(AT_REMOVEDIR);
  // SA_RESETHAND has put back the default action; the signal is held until
  // this handler returns, and then ends the process as it would have.
  raise(signal_number);
}

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

void install_handlers_once() {
  static const bool installed = [] {
    for (int signal_number : kSignals) {
      struct sigaction old {};
      if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup's, say
      struct sigaction action {};
      action.sa_handler = remove_and_end;
      // Blocks the other handled signals too, so none interrupts the removal halfway.
      action.sa_mask = handled_signals();
      action.sa_flags = SA_RESETHAND;
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(int folder, std::string_view name, Kind kind) : slot_(-1) {
  // Checked before a slot is claimed, so that throwing leaves none taken; a length below PATH_MAX
  // leaves room for the terminator.
  if (name.size() >= PATH_MAX) throw std::length_error("a name too long to remove on a signal");
  install_handlers_once();
  for (int i = 0; i < kMaxRemovedOnSignal && slot_ < 0; ++i) {
    // Reset on each turn, because a failed exchange overwrites it with the state found.
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) slot_ = i;
  }
  if (slot_ < 0) throw std::length_error("too many files to remove on a signal");
  Slot& slot = slots[slot_];
  slot.folder = folder;
  slot.flags = kind == Kind::folder ? AT_REMOVEDIR : 0;
  std::memcpy(slot.name, name.data(), name.size());
  slot.name[name.size()] = '\0';
  // Must come last: a signal arriving earlier finds kFilling and skips the half-written name.
  slot.state.store(kArmed);
}

RemovedOnSignal::~RemovedOnSignal() { slots[slot_].state.store(kFree); }

SignalsHeld::SignalsHeld() {
  const sigset_t held = handled_signals();
  // Keeps the previous mask for the destructor, so nested holds release the signals only when the
  // outermost ends.
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tqmapper::report
