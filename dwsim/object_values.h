#pragma once
// The values DWSIM saves under one SimulationObject, outside a stream's
// phases: every result and setting, numbers with their units, texts and
// booleans as written. How each shape of the file is named is in README.md
// ("Block and stream values").

#include <pugixml.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "dwsim/quantity.h"
#include "dwsim/xml_document.h"

namespace tqmapper::dwsim {

// Object name -> unique tag, for sections that refer to other objects (a
// column's feeds and products).
using TagOfObject = std::unordered_map<std::string, std::string>;

// Every value under a block, its headline figures first (per-compound and
// per-reaction conversions and extents, then a column's duties and reflux
// ratio, its stage profiles), the rest in file order. `type` is DWSIM's short
// class name. Throws FormatError for a number beyond the range of a double,
// text that is not UTF-8, a column profile that is not a list of numbers, or
// sections nested more than 16 levels deep.
std::vector<Quantity> read_block_values(const XmlDocument& doc, pugi::xml_node object, const std::string& type,
                                        const TagOfObject& tag_of);

// A stream's values outside Phases and EnergyFlow, in file order.
std::vector<Quantity> read_stream_values(const XmlDocument& doc, pugi::xml_node object, const std::string& type,
                                         const TagOfObject& tag_of);

// Whether a top-level element of a SimulationObject is DWSIM's bookkeeping
// rather than a result or setting (identity, product description, drawing
// box, editor state, status, text reports); see README.md for the list.
bool is_bookkeeping(std::string_view element);

}  // namespace tqmapper::dwsim
