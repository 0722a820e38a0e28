#pragma once
// The library and the baselines behind one shape, so that every workload runs
// the same steps on each: report the road (MapperStreams.Add, then
// MapperStream.Add per result), look a result up by stream and result key,
// walk by position, enumerate, delete at a position.
//
// The baselines do what the library's Add does on the same strings: take the
// component as text, build the key "P!X", fold its case with the library's
// fold_case and hash it with the library's hash; a result already filed gets
// its Value, Unit and ComponentID replaced.
#include <absl/container/flat_hash_map.h>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/road.h"
#include "results/stream.h"

namespace tqmapper::bench {

// The library itself, through its C++ members.
class Library {
 public:
  static constexpr const char* kName = "ours";
  void report(const Road& road);
  const void* look_up(const StreamInput& stream, const ResultInput& result);
  size_t read(const StreamInput& stream, const ResultInput& result);  // look_up, then read Value
  size_t walk();       // Item(i) of every stream and every result, reading Value
  size_t enumerate();  // the same through NewEnum
  int32_t count(size_t stream);
  void remove_at(size_t stream, int32_t position);
  MapperStreams& streams() { return *streams_; }

 private:
  MapperStream& stream_at(size_t stream);
  Ref<MapperStreams> streams_ = make<MapperStreams>();
};

struct PlainResult {
  Text name, value, unit, component_id;
};

// What a consumer does with a baseline's result once found: a copy of Value.
inline size_t read_value(const void* found) { return Text(static_cast<const PlainResult*>(found)->value).size(); }

// What a reported result comes to in every baseline: its folded key, and the
// fields of a new result or of an update.
struct ReportedResult {
  Text name, unit, component_id, folded_key;
  explicit ReportedResult(const ResultInput& r);
  PlainResult fields(const ResultInput& r) { return {std::move(name), r.value, std::move(unit), std::move(component_id)}; }
  void update(PlainResult& filed, const ResultInput& r) {
    filed.value = r.value;
    filed.unit = std::move(unit);
    filed.component_id = std::move(component_id);
  }
};

struct FoldedHash {
  size_t operator()(const Text& folded) const noexcept { return hash_exact(folded); }
};

// (A) and (C): a vector of elements and a hash map from folded key to position.
template <template <class...> class Map>
class IndexedVectors {
 public:
  void report(const Road& road);
  const void* look_up(const StreamInput& stream, const ResultInput& result);
  size_t read(const StreamInput& stream, const ResultInput& result) { return read_value(look_up(stream, result)); }
  size_t walk();
  size_t enumerate();
  int32_t count(size_t stream) { return static_cast<int32_t>(streams_.items[stream].results.items.size()); }
  void remove_at(size_t stream, int32_t position) {
    streams_.items[stream].results.remove_at(static_cast<size_t>(position - 1));
  }

 private:
  template <class T>
  struct List {
    std::vector<T> items;
    Map<Text, uint32_t, FoldedHash> index;
    // The position of `folded`, and whether it was new (then the caller appends).
    std::pair<uint32_t, bool> file(Text folded) {
      auto [it, inserted] = index.try_emplace(std::move(folded), static_cast<uint32_t>(items.size()));
      return {it->second, inserted};
    }
    T* find(const Text& folded) {
      auto it = index.find(folded);
      return it == index.end() ? nullptr : &items[it->second];
    }
    void remove_at(size_t position) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
      for (auto it = index.begin(); it != index.end();) {
        if (it->second == position) {
          index.erase(it++);
          continue;
        }
        if (it->second > position) --it->second;
        ++it;
      }
    }
  };
  struct Stream {
    Text id, display_name;
    List<PlainResult> results;
  };
  List<Stream> streams_;
};

template <class K, class V, class H>
using StdMap = std::unordered_map<K, V, H>;
template <class K, class V, class H>
using AbslMap = absl::flat_hash_map<K, V, H>;

struct BaselineStdMap : IndexedVectors<StdMap> {
  static constexpr const char* kName = "A_std_unordered_map";
};
struct BaselineAbseil : IndexedVectors<AbslMap> {
  static constexpr const char* kName = "C_absl_flat_hash_map";
};

// (B): Boost.MultiIndex, a random-access and a hashed-unique index.
class BaselineMultiIndex {
 public:
  static constexpr const char* kName = "B_boost_multi_index";
  void report(const Road& road);
  const void* look_up(const StreamInput& stream, const ResultInput& result);
  size_t read(const StreamInput& stream, const ResultInput& result) { return read_value(look_up(stream, result)); }
  size_t walk();
  size_t enumerate();
  int32_t count(size_t stream) { return static_cast<int32_t>(streams_[stream].item.results.size()); }
  void remove_at(size_t stream, int32_t position) {
    auto& results = streams_[stream].item.results;
    results.erase(results.begin() + (position - 1));
  }

 private:
  template <class T>
  struct Keyed {
    Text folded_key;
    mutable T item;  // the key alone is indexed
  };
  template <class T>
  using List = boost::multi_index_container<
      Keyed<T>, boost::multi_index::indexed_by<
                    boost::multi_index::random_access<>,
                    boost::multi_index::hashed_unique<
                        boost::multi_index::member<Keyed<T>, Text, &Keyed<T>::folded_key>, FoldedHash>>>;
  struct Stream {
    Text id, display_name;
    List<PlainResult> results;
  };
  List<Stream> streams_;
};

// The floor: the four strings of each result in a vector, no index.
class Floor {
 public:
  static constexpr const char* kName = "floor";
  void report(const Road& road);

 private:
  struct Stream {
    Text id, display_name;
    std::vector<PlainResult> results;
  };
  std::vector<Stream> streams_;
};

}  // namespace tqmapper::bench
