#pragma once
// A picture's sheets drawn from their figures alone (picture.h), in the
// manner of DWSIM's own pictures: each block as its type's symbol, each
// stream as its line with an arrowhead at its end and DWSIM's stream arrow
// where its own box is, energy streams with their duty under their name,
// streams of a recycle dotted; labels placed clear of lines, arrowheads and
// one another (sheet_layout.h says how the graphics are read). Sheets stand
// one below the other.
//
// The document's structure, which other tools read (report/README.md):
//   <g class="flowsheet" data-name="..." transform="translate(dx,dy)">  the
//     sheet in the reader's own coordinates, placed by that one transform;
//   <g class="block" data-id="<block id>" data-symbol="<Symbol>"> holding
//     <g class="symbol" transform="..."> and <text class="label">;
//   <g class="stream" data-id="<stream id>" data-kind="material|energy">
//     (data-recycle="true" on recycle streams) holding its <polyline>s (the
//     graphic's path; two when the line into or out of a recycle block is
//     dotted, class "recycle", their points joined giving the path),
//     <polygon class="arrow">, a <polygon class="icon"> or
//     <polygon class="direction">, <text class="label"> and for energy
//     streams <text class="duty"> (a label drawn smaller says its
//     font-size in its style);
//   after the streams, <g class="overlaps"> holding a <rect class="overlap">
//     with a <title> for each stretch where lines of several streams lie on
//     one another (sheet_layout.h).

#include <ostream>

#include "drawing/picture.h"

namespace tqmapper::drawing {

void write_svg(const Picture& picture, std::ostream& out);

}  // namespace tqmapper::drawing
