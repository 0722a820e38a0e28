#pragma once
// Text for a terminal: what a reader or a file hands on may hold escape
// sequences (ESC, CSI, OSC) that would move the cursor, retitle the window or
// worse, so the text report and the program's messages show them escaped.

#include <string>
#include <string_view>

namespace tqmapper::report {

// `text` with each C0 control (tab and line breaks too), DEL and each byte that
// breaks UTF-8 as \xNN, and each C1 control (U+0080 to U+009F) as \u00NN;
// everything else as it is.
std::string printable(std::string_view text);

}  // namespace tqmapper::report
