#pragma once
// The values DWSIM saves under one SimulationObject, outside a stream's
// phases: every result and setting, numbers with their units, texts and
// booleans as written. How each shape of the file is named is in README.md
// ("Block and stream values").

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwsim/name_pair_map.h"
#include "dwsim/names.h"
#include "dwsim/quantity.h"
#include "dwsim/xml_document.h"

namespace tqmapper::dwsim {

// Object name -> unique tag, for sections that refer to other objects (a
// column's feeds and products).
using TagOfObject = std::unordered_map<std::string, std::string>;
// The identifier of something else the file names (a property package, a
// reaction set) -> its name.
using NameOfReference = std::unordered_map<std::string, std::string>;

// Reads the values of one file's objects into `names`, each name's facts (its
// unit for a class and component, its headline rank, whether it is
// bookkeeping) looked up once for the file rather than once per value.
class ObjectValues {
 public:
  // A text value that is the whole identifier of an object, a property
  // package or a reaction set (`PropertyPackage` "PP-c579...",
  // `SelectedObjectID` "MAT-...") is filed as its tag or name instead.
  ObjectValues(const XmlDocument& doc, Names& names, const TagOfObject& tag_of, const NameOfReference& named);

  // Every value under a block, its headline figures first (per-compound and
  // per-reaction conversions and extents, then a column's duties and reflux
  // ratio, its stage profiles), the rest in file order. `type` is DWSIM's
  // short class name. Throws FormatError for a number beyond the range of a
  // double, text that is not UTF-8, a column profile that is not a list of
  // numbers, or sections nested more than 16 levels deep.
  std::vector<Quantity> block_values(pugi::xml_node object, std::string_view type);

  // A stream's values outside Phases and EnergyFlow, in file order.
  std::vector<Quantity> stream_values(pugi::xml_node object, std::string_view type);

 private:
  friend class ValueWalker;
  // What is known of a name as a top-level element of an object.
  enum class TopLevel : uint8_t { unknown, value, bookkeeping, skipped };
  TopLevel top_level(NameId name);
  int headline_rank(NameId key);
  // The unit of (key, component) for class `type`, from `units`, that class's units.
  NameId unit_of(NamePairMap<NameId>& units, NameId type, NameId key, NameId component);
  // A text value as it is filed: the name of what it refers to, or itself.
  NameId shown_text(NameId text);

  const XmlDocument& doc_;
  Names& names_;
  const TagOfObject& tag_of_;
  const NameOfReference& named_;
  std::vector<TopLevel> top_level_;
  std::vector<uint32_t> shown_texts_;  // by text: the text filed, plus one; 0 before it is looked up
  std::vector<int8_t> ranks_;
  // By class: each (key, component)'s unit.
  std::unordered_map<uint32_t, NamePairMap<NameId>> units_;
  // What a block filed, cleared for each object: DWSIM writes some sections twice.
  NamePairMap<bool> filed_;
  std::vector<Quantity> values_;
  std::string joined_;
};

// Whether a top-level element of a SimulationObject is DWSIM's bookkeeping
// rather than a result or setting (identity, product description, drawing
// box, editor state, status, text reports); see README.md for the list.
bool is_bookkeeping(std::string_view element);

}  // namespace tqmapper::dwsim
