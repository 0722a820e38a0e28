#pragma once
// The error tally of a block: a count per error text, the texts in the order
// of their latest report. The library's AddError against hand-written tallies.
#include <absl/container/flat_hash_map.h>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <list>
#include <unordered_map>

#include "core/failure.h"
#include "core/text.h"

namespace tqmapper::bench {

struct ExactHash {
  size_t operator()(const Text& text) const noexcept { return hash_exact(text); }
};

struct Tallied {
  Text text;
  int16_t count = 0;
};

// (A) and (C): a list in report order and a hash map from text to its node.
template <template <class...> class Map>
class ListTally {
 public:
  void add(const Text& error_text) {
    auto [it, inserted] = index_.try_emplace(error_text);
    if (inserted) it->second = order_.insert(order_.end(), Tallied{error_text, 0});
    auto node = it->second;
    if (node->count == 32767) raise(ErrorNumber::Overflow);
    ++node->count;
    order_.splice(order_.end(), order_, node);
  }

 private:
  std::list<Tallied> order_;
  Map<Text, std::list<Tallied>::iterator, ExactHash> index_;
};

template <class K, class V, class H>
using StdTallyMap = std::unordered_map<K, V, H>;
template <class K, class V, class H>
using AbslTallyMap = absl::flat_hash_map<K, V, H>;

// (B): Boost.MultiIndex, a sequenced and a hashed-unique index.
class MultiIndexTally {
 public:
  void add(const Text& error_text) {
    auto& by_text = tally_.get<1>();
    auto it = by_text.find(error_text);
    if (it == by_text.end()) it = by_text.insert(Entry{error_text, 0}).first;
    if (it->count == 32767) raise(ErrorNumber::Overflow);
    ++it->count;
    tally_.relocate(tally_.end(), tally_.project<0>(it));
  }

 private:
  struct Entry {
    Text text;
    mutable int16_t count;
  };
  boost::multi_index_container<
      Entry, boost::multi_index::indexed_by<
                 boost::multi_index::sequenced<>,
                 boost::multi_index::hashed_unique<boost::multi_index::member<Entry, Text, &Entry::text>, ExactHash>>>
      tally_;
};

}  // namespace tqmapper::bench
