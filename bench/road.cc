/*
 * Builds the inputs that the stores and tallies are fed with: road() makes streams, their results
 * and a shuffled visiting order, error_reports() a long list of repeating texts. Strings are
 * derived from indices and the generators have fixed seeds, so asking again for a size gives equal
 * data. Each function keeps just its latest product, so a reference from road() dies when another
 * layout or size is asked for, and error_reports() refills the same vector.
 */
#include "bench/road.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace tqmapper::bench {
namespace {

Text text_of(const std::string& s) { return text_from_utf8(s); }

// Result j of a list: even ones a plain property, odd ones a mole fraction of
// one of 25 components, so that keys are distinct within the list.
ResultInput result_input(size_t j) {
  static const Variant units[] = {Variant(Text(u"K")), Variant(Text(u"kg/s")), Variant(Text(u"kPa")),
                                  Variant(Text(u"mol/mol"))};
  ResultInput r;
  // A pair of neighbours shares k: j = 52 gives "Property 26", j = 53 gives "Mole Fraction 1" of
  // "Component 1", with the key "Mole Fraction 1!Component 1".
  const size_t k = j / 2;
  if (j % 2 == 0) {
    r.name = text_of("Property " + std::to_string(k));
    r.component = Variant::missing();
    r.key = Variant(r.name);
  } else {
    r.name = text_of("Mole Fraction " + std::to_string(k / 25));
    const Text component = text_of("Component " + std::to_string(k % 25));
    r.component = Variant(component);
    r.key = Variant(r.name + u"!" + component);
  }
  // Values of one length at every N, so that reading one costs the same everywhere.
  r.value = text_of(std::to_string(100 + j % 900) + ".25");
  r.unit = units[j % 4];
  return r;
}

}  // namespace

const char* layout_name(Layout layout) { return layout == Layout::SmallLists ? "small" : "one"; }

const Road& road(Layout layout, size_t results) {
  static std::unique_ptr<Road> kept;
  if (kept && kept->layout == layout && kept->results == results) return *kept;
  // Frees the old road first, so that two large ones are not held at once.
  kept.reset();
  auto built = std::make_unique<Road>();
  built->layout = layout;
  built->results = results;
  const size_t per_stream = layout == Layout::SmallLists ? 100 : results;
  // Whole division: 1000 results in small lists make 10 streams of 100, and a remainder would be
  // dropped.
  const size_t streams = results / per_stream;
  built->streams.resize(streams);
  for (size_t s = 0; s < streams; ++s) {
    StreamInput& stream = built->streams[s];
    stream.id = text_of("Stream " + std::to_string(s));
    stream.id_key = Variant(stream.id);
    stream.results.reserve(per_stream);
    for (size_t j = 0; j < per_stream; ++j) stream.results.push_back(result_input(j));
    for (size_t j = 0; j < per_stream; ++j)
      built->shuffled.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(j));
  }
  std::mt19937_64 random(42);
  std::shuffle(built->shuffled.begin(), built->shuffled.end(), random);
  kept = std::move(built);
  return *kept;
}

const std::vector<Text>& error_reports(size_t reports) {
  static std::vector<Text> kept;
  if (kept.size() == reports) return kept;
  std::vector<Text> distinct;
  for (int i = 0; i < 1000; ++i)
    distinct.push_back(text_of("Flash calculation did not converge in stage " + std::to_string(i)));
  std::mt19937_64 random(7);
  kept.clear();
  kept.reserve(reports);
  for (size_t i = 0; i < reports; ++i) kept.push_back(distinct[random() % distinct.size()]);
  return kept;
}

}  // namespace tqmapper::bench
