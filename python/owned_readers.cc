#include "owned_readers.h"

#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/held_references.h"
#include "python_reader.h"

namespace tqmapper::python {
namespace {

// Whether an object or an array holds anything to walk on to.
class HoldsAny final : public HeldReferences {
 public:
  bool any = false;
  void object(const Object&) override { any = true; }
  void array(const VariantArray&, long) override { any = true; }
};

bool holds_any(const VariantArray& elements) {
  HoldsAny probe;
  for (const Variant& element : elements) {
    probe.value(element);
    if (probe.any) return true;
  }
  return false;
}

PyObject* python_object_of(const Object& object) noexcept {
  const auto* reader = object_cast<PythonReader>(const_cast<Object*>(&object));
  return reader ? reader->implementation() : nullptr;
}

// Everything reached from the root that holds something, or is a reader (the
// other leaves lead to no reader), with the references found to each.
class Walk final : public HeldReferences {
 public:
  explicit Walk(const Object& root) {
    add(&root, Node{&root, nullptr, root.reference_count(), 0, python_object_of(root)});
    nodes_.front().found = 1;  // the Python object's own reference
    while (!to_expand_.empty()) {
      from_ = to_expand_.back();
      to_expand_.pop_back();
      const Node node = nodes_[from_];  // a copy: nodes_ grows meanwhile
      if (node.array) {
        for (const Variant& element : *node.array) value(element);
      } else if (!node.reader) {
        node.object->visit_held(*this);
      }
    }
  }

  void object(const Object& held) override {
    PyObject* reader = python_object_of(held);
    if (!reader) {
      HoldsAny probe;
      held.visit_held(probe);
      if (!probe.any) return;
    }
    reach(&held, Node{&held, nullptr, held.reference_count(), 0, reader});
  }

  void array(const VariantArray& elements, long owners) override {
    if (holds_any(elements)) reach(&elements, Node{nullptr, &elements, static_cast<uint64_t>(owners), 0, nullptr});
  }

  // Calls `visit` with each reader that no way from the root reaches through
  // something also held from elsewhere.
  int visit_owned(visitproc visit, void* arg) const {
    // Shared: found fewer references than it has. Everything reached from a
    // shared node is shared too.
    std::vector<bool> shared(nodes_.size());
    std::vector<uint32_t> to_mark;
    for (uint32_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i].found != nodes_[i].count) to_mark.push_back(i);
    if (!to_mark.empty()) {
      // The edges by the node they leave.
      std::vector<uint32_t> first(nodes_.size() + 1), targets(edges_.size());
      for (const auto& [from, to] : edges_) ++first[from + 1];
      for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
      std::vector<uint32_t> next = first;
      for (const auto& [from, to] : edges_) targets[next[from]++] = to;
      for (uint32_t i : to_mark) shared[i] = true;
      while (!to_mark.empty()) {
        const uint32_t at = to_mark.back();
        to_mark.pop_back();
        for (uint32_t e = first[at]; e < first[at + 1]; ++e)
          if (!shared[targets[e]]) {
            shared[targets[e]] = true;
            to_mark.push_back(targets[e]);
          }
      }
    }
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!nodes_[i].reader || shared[i]) continue;
      if (const int stop = visit(nodes_[i].reader, arg)) return stop;
    }
    return 0;
  }

 private:
  struct Node {
    const Object* object;        // or
    const VariantArray* array;   // the elements of an array
    uint64_t count;              // the references it has
    uint64_t found;              // the references found to it
    PyObject* reader;            // a Python reader's Python object
  };

  uint32_t add(const void* identity, const Node& node) {
    const auto [at, added] = index_.try_emplace(identity, static_cast<uint32_t>(nodes_.size()));
    if (added) {
      nodes_.push_back(node);
      to_expand_.push_back(at->second);
    }
    return at->second;
  }

  void reach(const void* identity, const Node& node) {
    const uint32_t to = add(identity, node);
    ++nodes_[to].found;
    edges_.emplace_back(from_, to);
  }

  std::vector<Node> nodes_;
  std::unordered_map<const void*, uint32_t> index_;
  std::vector<std::pair<uint32_t, uint32_t>> edges_;
  std::vector<uint32_t> to_expand_;
  uint32_t from_ = 0;
};

}  // namespace

int visit_owned_readers(const Object& root, visitproc visit, void* arg) noexcept {
  try {
    return Walk(root).visit_owned(visit, arg);
  } catch (const std::bad_alloc&) {
    return 0;  // owning nothing is always safe
  }
}

}  // namespace tqmapper::python
