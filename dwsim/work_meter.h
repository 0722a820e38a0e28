#pragma once
// The reader's look-up work on this thread, in steps: each sibling walked or
// numbered to name an element's place, each look-up in the line table (a
// binary search), each name tried for a unique tag, each object passed in a
// scan or found through an index, and the routing of the stream lines it asks
// of the drawing (one count with it). The scale tests check it against the
// size of the file instead of timing the reading.

#include "drawing/work_meter.h"

namespace tqmapper::dwsim {

using drawing::look_up_steps;

}  // namespace tqmapper::dwsim
