/*
 * Files the same road in several stores and reads it back, so that their costs can be compared.
 * Library goes through the mapper's own collection objects; IndexedVectors and BaselineMultiIndex
 * fold the keys themselves and insert or update; Floor only appends. Reading methods expect
 * report() to have run with the same road. The walk and enumerate methods return the summed sizes
 * of the values read, which gives the caller a result to hold on to.
 */
#include "bench/stores.h"

#include <benchmark/benchmark.h>

namespace tqmapper::bench {

void Library::report(const Road& road) {
  for (const StreamInput& s : road.streams) {
    const Ref<MapperStream> stream = streams_->Add(s.id);
    for (const ResultInput& r : s.results) benchmark::DoNotOptimize(stream->Add(r.name, r.value, r.unit, r.component).get());
  }
}

// The address returned serves as a sign that the look-up took place; the references that led to it
// are gone by then, and the benchmark does not read through it.
const void* Library::look_up(const StreamInput& stream, const ResultInput& result) {
  const ObjectRef found = streams_->Item(stream.id_key);
  return static_cast<MapperStream*>(found.get())->Item(result.key).get();
}

size_t Library::read(const StreamInput& stream, const ResultInput& result) {
  const ObjectRef found = streams_->Item(stream.id_key);
  return static_cast<MapperStream*>(found.get())->Item(result.key)->Value().size();
}

MapperStream& Library::stream_at(size_t stream) {
  // Turns the 0-based index into the 1-based position: stream 0 is Item(1). A number in the
  // Variant selects by position, whereas the look-ups above pass a text key.
  const ObjectRef found = streams_->Item(Variant(static_cast<int32_t>(stream + 1)));
  return *static_cast<MapperStream*>(found.get());  // the list keeps it alive
}

size_t Library::walk() {
  size_t read = 0;
  const int32_t streams = streams_->Count();
  for (int32_t i = 1; i <= streams; ++i) {
    // Fetches each stream and each result by position, so the price of positional access is part
    // of the figure; enumerate() reaches the same values through enumerators.
    MapperStream& stream = stream_at(static_cast<size_t>(i - 1));
    const int32_t results = stream.Count();
    for (int32_t j = 1; j <= results; ++j) read += stream.Item(Variant(j))->Value().size();
  }
  return read;
}

size_t Library::enumerate() {
  size_t read = 0;
  const Ref<Enumerator> streams = streams_->NewEnum();
  Variant stream;
  while (streams->next(stream)) {
    const Ref<Enumerator> results = ref_cast<MapperStream>(*stream.if_object())->Results()->NewEnum();
    Variant result;
    while (results->next(result)) read += ref_cast<MapperResult>(*result.if_object())->Value().size();
  }
  return read;
}

int32_t Library::count(size_t stream) { return stream_at(stream).Count(); }

void Library::remove_at(size_t stream, int32_t position) { stream_at(stream).Delete(Variant(position)); }

ReportedResult::ReportedResult(const ResultInput& r)
    : name(r.name), unit(to_text(omitted_as_empty(r.unit))), component_id(to_text(omitted_as_empty(r.component))) {
  // Builds the same key as the road's input: "Property 3" alone, or "Mole Fraction 0!Component 3"
  // when there is a component. Folding it the way look_up() folds its argument is what makes the
  // two meet.
  Text key = name;
  if (!component_id.empty()) key.append(u"!").append(component_id);
  folded_key = fold_case(key);
}

template <template <class...> class Map>
void IndexedVectors<Map>::report(const Road& road) {
  for (const StreamInput& s : road.streams) {
    // file() yields the key's position and whether it is new. A new key's item must be appended at
    // once, or items[at] would not be the element that belongs to it.
    const auto [at, is_new] = streams_.file(fold_case(s.id));
    if (is_new) streams_.items.push_back(Stream{s.id, s.id, {}});
    // This reference holds through the inner loop because streams_.items does not grow there.
    List<PlainResult>& results = streams_.items[at].results;
    for (const ResultInput& r : s.results) {
      ReportedResult reported(r);
      // Gives up the folded key; the name, unit and component stay in `reported` for the lines
      // below.
      const auto [position, inserted] = results.file(std::move(reported.folded_key));
      if (inserted) {
        results.items.push_back(reported.fields(r));
      } else {
        reported.update(results.items[position], r);
      }
      benchmark::DoNotOptimize(&results.items[position]);
    }
  }
}

template <template <class...> class Map>
const void* IndexedVectors<Map>::look_up(const StreamInput& stream, const ResultInput& result) {
  // Expects a stream that report() has filed, and keys that hold a Text, as the road's do: both
  // are dereferenced directly.
  Stream* found = streams_.find(fold_case(*stream.id_key.if_text()));
  return found->results.find(fold_case(*result.key.if_text()));
}

template <template <class...> class Map>
size_t IndexedVectors<Map>::walk() {
  size_t read = 0;
  for (size_t i = 0; i < streams_.items.size(); ++i) {
    const std::vector<PlainResult>& results = streams_.items[i].results.items;
    // Constructs a Text from each value before taking its size, so that cost belongs to the timed
    // read.
    for (size_t j = 0; j < results.size(); ++j) read += Text(results[j].value).size();
  }
  return read;
}

template <template <class...> class Map>
size_t IndexedVectors<Map>::enumerate() {
  size_t read = 0;
  for (const Stream& stream : streams_.items)
    for (const PlainResult& result : stream.results.items) read += Text(result.value).size();
  return read;
}

// The member definitions are in this source file, so each map used elsewhere needs its
// instantiation here; another map needs another line.
template class IndexedVectors<StdMap>;
template class IndexedVectors<AbslMap>;

void BaselineMultiIndex::report(const Road& road) {
  // Index 1 finds by folded key, while index 0 keeps the order of filing for walk() and
  // enumerate().
  auto& streams_by_key = streams_.get<1>();
  for (const StreamInput& s : road.streams) {
    Text folded_id = fold_case(s.id);
    auto stream = streams_by_key.find(folded_id);
    // push_back() returns an iterator of index 0, and project<1> converts it, so `stream` is an
    // iterator of the key index on both paths.
    if (stream == streams_by_key.end())
      stream = streams_.project<1>(streams_.push_back({std::move(folded_id), Stream{s.id, s.id, {}}}).first);
    List<PlainResult>& results = stream->item.results;
    auto& results_by_key = results.get<1>();
    for (const ResultInput& r : s.results) {
      ReportedResult reported(r);
      auto filed = results_by_key.find(reported.folded_key);
      if (filed == results_by_key.end()) {
        Text folded = std::move(reported.folded_key);
        filed = results.project<1>(results.push_back({std::move(folded), reported.fields(r)}).first);
      } else {
        // Changing the item in place leaves the index valid, because the folded key is stored
        // beside the item and not in it.
        reported.update(filed->item, r);
      }
      benchmark::DoNotOptimize(&*filed);
    }
  }
}

const void* BaselineMultiIndex::look_up(const StreamInput& stream, const ResultInput& result) {
  const auto& streams_by_key = streams_.get<1>();
  const auto found = streams_by_key.find(fold_case(*stream.id_key.if_text()));
  const auto& results_by_key = found->item.results.get<1>();
  const auto filed = results_by_key.find(fold_case(*result.key.if_text()));
  // A result key that is not on file gives null; the stream, by contrast, has to exist.
  return filed == results_by_key.end() ? nullptr : &filed->item;
}

size_t BaselineMultiIndex::walk() {
  size_t read = 0;
  for (size_t i = 0; i < streams_.size(); ++i) {
    const List<PlainResult>& results = streams_[i].item.results;
    for (size_t j = 0; j < results.size(); ++j) read += Text(results[j].item.value).size();
  }
  return read;
}

size_t BaselineMultiIndex::enumerate() {
  size_t read = 0;
  for (const auto& stream : streams_)
    for (const auto& result : stream.item.results) read += Text(result.item.value).size();
  return read;
}

// No folding and no search, so this shows the cost of storing the texts alone. Nothing is matched
// either: a second report() would append everything again.
void Floor::report(const Road& road) {
  for (const StreamInput& s : road.streams) {
    streams_.push_back(Stream{s.id, s.id, {}});
    std::vector<PlainResult>& results = streams_.back().results;
    for (const ResultInput& r : s.results)
      results.push_back({r.name, r.value, to_text(omitted_as_empty(r.unit)), to_text(omitted_as_empty(r.component))});
  }
}

}  // namespace tqmapper::bench
