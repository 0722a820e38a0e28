#pragma once
// The drawing's look-up work on this thread, in steps: each box, coordinate
// and earlier run a line's routing looks at, and each line, mark or label a
// label's place is weighed against. Scale tests check it against the
// size of the sheet instead of timing the routing; a reader that routes its
// lines counts them with its own work (dwsim/work_meter.h).

#include <cstdint>

namespace tqmapper::drawing {

inline thread_local uint64_t look_up_steps = 0;

}  // namespace tqmapper::drawing
