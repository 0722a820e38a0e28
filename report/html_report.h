#pragma once
// The walked run as one self-contained HTML page that works offline: the
// drawing (write_svg's, inline), per flowsheet its stream table (streams as
// columns, the mixture's key rows first) and its blocks (results, errors,
// ports), the components and every error. Clicking a stream or a block in the
// drawing marks its column or section; a search box filters the rows of every
// table. The page fetches nothing: its style and script are inline and its
// Content-Security-Policy forbids any other source.
//
// In the page a stream's cells carry data-stream="<id>", a block's section
// data-block="<id>", with the ids as the drawing's data-id attributes spell them.

#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

void write_html(const WalkedRun& run, const Units& units, std::ostream& out);

}  // namespace tqmapper::report
