#pragma once
// The reader's look-up work on this thread, in steps: each sibling walked or
// numbered to name an element's place, each look-up in the line table (a
// binary search), each name tried for a unique tag, each object passed in a
// scan or found through an index, and each box, coordinate and earlier run a
// stream line's routing looks at. The scale tests check it against the size
// of the file instead of timing the reading.

#include <cstdint>

namespace tqmapper::dwsim {

inline thread_local uint64_t look_up_steps = 0;

}  // namespace tqmapper::dwsim
