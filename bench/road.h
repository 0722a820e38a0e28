#pragma once
// The reader's road as the benchmarks drive it: streams, each with results
// reported through Add, half of them per component (key "P!X"). The same
// strings feed the library and every baseline.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text.h"
#include "core/variant.h"

namespace tqmapper::bench {

enum class Layout {
  SmallLists,  // N/100 streams of 100 results
  OneList,     // one stream of N results
};

const char* layout_name(Layout layout);

struct ResultInput {
  Text name;
  Text value;
  Variant unit;       // a Text, by reference in Add
  Variant component;  // Missing for half of the results
  Variant key;        // the result key as a Text, for Item
};

struct StreamInput {
  Text id;
  Variant id_key;  // id as a Text, for Item
  std::vector<ResultInput> results;
};

struct Road {
  Layout layout;
  size_t results = 0;
  std::vector<StreamInput> streams;
  // Every result as (stream, result), in a fixed random order.
  std::vector<std::pair<uint32_t, uint32_t>> shuffled;
};

// The road of `results` results in `layout`; the last one asked for is kept,
// so benchmarks of one size share it.
const Road& road(Layout layout, size_t results);

// The tally workload: `reports` texts drawn from 1,000 distinct error texts.
const std::vector<Text>& error_reports(size_t reports);

}  // namespace tqmapper::bench
