// The keyed collection and the reader's road at scale, the library against
// its baselines in one binary. Every benchmark is named
// workload/layout/implementation/N; `ops` is the number of operations one
// iteration makes, so time per operation is the iteration's time over ops.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/road.h"
#include "bench/stores.h"
#include "bench/tally.h"
#include "binding/dispatch.h"
#include "results/block.h"

namespace tqmapper::bench {
namespace {

// Multiples of 100, so that small lists divide evenly and a road holds exactly n results, the
// number reported as ops.
constexpr size_t kSizes[] = {1000, 10000, 100000, 1000000};
constexpr Layout kLayouts[] = {Layout::SmallLists, Layout::OneList};

void set_ops(benchmark::State& state, size_t ops) { state.counters["ops"] = static_cast<double>(ops); }

// A store filled with the road once, shared by the benchmarks that only read or
// update it in place; the last one asked for is kept.
template <class Store>
Store& filled(const Road& road) {
  // These statics exist once per Store type, so each implementation keeps its own filled store
  // beside the others'.
  static std::unique_ptr<Store> kept;
  static const Road* kept_for = nullptr;
  static size_t kept_results = 0;
  static Layout kept_layout{};
  // The address alone does not identify a road: road() frees the old one before building the next,
  // which may land at the same address. Size and layout are therefore compared as well.
  if (!kept || kept_for != &road || kept_results != road.results || kept_layout != road.layout) {
    kept.reset();
    kept = std::make_unique<Store>();
    kept->report(road);
    kept_for = &road;
    kept_results = road.results;
    kept_layout = road.layout;
  }
  return *kept;
}

// Peak and retained heap bytes per filed result of one fill, measured once.
template <class Store>
std::pair<double, double> memory_per_result(const Road& road) {
  // One table per Store type. The library may call a benchmark function several times while it
  // settles the iteration count, and the table spares a new measurement each time.
  static std::map<std::pair<int, size_t>, std::pair<double, double>> measured;
  const auto at = std::make_pair(static_cast<int>(road.layout), road.results);
  if (auto found = measured.find(at); found != measured.end()) return found->second;
  // Made before the window opens, so the empty store itself is not counted, just what report()
  // allocates.
  auto store = std::make_unique<Store>();
  HeapWindow::open();
  store->report(road);
  // Read while the store is still alive, so this is what the fill leaves behind. The peak also
  // covers temporaries and outgrown buffers, and can be read after close() because closing only
  // stops the counting.
  const double retained = static_cast<double>(HeapWindow::live_bytes());
  HeapWindow::close();
  const double peak = static_cast<double>(HeapWindow::peak_bytes());
  // Released after the window has closed, so these frees do not touch the counters.
  store.reset();
  const auto per_result = std::make_pair(peak / road.results, retained / road.results);
  measured.emplace(at, per_result);
  return per_result;
}

template <class Store>
void fill(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  // Measured ahead of the timed loop, so the window is closed again and the byte counting adds no
  // work to the timed fills.
  const auto [peak, retained] = memory_per_result<Store>(r);
  for (auto _ : state) {
    auto store = std::make_unique<Store>();
    store->report(r);
    // The store is destroyed inside the pause; left to the end of the loop body, its destruction
    // would be timed as part of the fill.
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  set_ops(state, n);
  state.counters["peak_bytes_per_result"] = peak;
  state.counters["retained_bytes_per_result"] = retained;
}

template <class Store>
void upsert(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  Store& store = filled<Store>(r);
  // filled() has already reported this same road, so every iteration meets keys that are on file.
  for (auto _ : state) store.report(r);
  set_ops(state, n);
}

template <class Store>
void look_up(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  Store& store = filled<Store>(r);
  // Visits the results in the road's shuffled order, so that neighbouring look-ups do not simply
  // follow the order of filing. One iteration covers each result once, hence n operations.
  for (auto _ : state)
    for (const auto& [s, j] : r.shuffled)
      benchmark::DoNotOptimize(store.look_up(r.streams[s], r.streams[s].results[j]));
  set_ops(state, n);
}

// The consumer's whole step: the look-up, then reading the result's Value.
template <class Store>
void look_up_and_read(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  Store& store = filled<Store>(r);
  for (auto _ : state)
    for (const auto& [s, j] : r.shuffled) benchmark::DoNotOptimize(store.read(r.streams[s], r.streams[s].results[j]));
  set_ops(state, n);
}

template <class Store>
void walk(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  Store& store = filled<Store>(r);
  // Handing the returned total to DoNotOptimize keeps the compiler from dropping the reads behind
  // it.
  for (auto _ : state) benchmark::DoNotOptimize(store.walk());
  set_ops(state, n);
}

template <class Store>
void enumerate(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  Store& store = filled<Store>(r);
  for (auto _ : state) benchmark::DoNotOptimize(store.enumerate());
  set_ops(state, n);
}

// 1% of the elements at random positions; in one list of N every delete moves
// O(N) elements, so that layout deletes at most 100 per iteration.
template <class Store>
void remove(benchmark::State& state, Layout layout, size_t n) {
  const Road& r = road(layout, n);
  // With n = 1,000,000, small lists get 10,000 deletes and the one list min(10,000, 100) = 100;
  // with n = 1000 both get 10.
  const size_t deletes = layout == Layout::SmallLists ? n / 100 : std::min<size_t>(n / 100, 100);
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    store->report(r);
    // Seeded anew in each iteration, so each freshly filled store loses the same sequence of
    // positions.
    std::mt19937_64 random(11);
    state.ResumeTiming();
    for (size_t d = 0; d < deletes; ++d) {
      const size_t stream = random() % r.streams.size();
      // The count is asked for again before each delete, because earlier ones have shortened the
      // lists. The remainder runs from 0 to count - 1, and adding 1 turns it into the 1-based
      // position that remove_at() takes.
      const int32_t position = static_cast<int32_t>(random() % static_cast<uint64_t>(store->count(stream))) + 1;
      store->remove_at(stream, position);
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  set_ops(state, deletes);
}

template <class Tally>
void tally(benchmark::State& state, size_t n) {
  const std::vector<Text>& reports = error_reports(n);
  for (auto _ : state) {
    Tally tally;
    for (const Text& text : reports) tally.add(text);
    // Moving the tally into a local of the inner block makes its contents die during the pause.
    // What the end of the iteration destroys under the clock is just the moved-from object.
    state.PauseTiming();
    { Tally released = std::move(tally); }
    state.ResumeTiming();
  }
  set_ops(state, n);
}

// Gives the library's block the add() that the tally template calls. The member initialiser makes
// a new block for each LibraryTally, so no iteration sees the counts of the one before.
struct LibraryTally {
  Ref<MapperBlock> block = make<MapperBlock>();
  void add(const Text& text) { block->AddError(text); }
};

// Late-bound calls of two representative members against the direct call:
// MapperStream.Add of a filed key (an upsert, four arguments) and
// MapperStream.Item by key (one argument).
enum class Binding { Direct, ById, ByName };
const char* binding_name(Binding b) { return b == Binding::Direct ? "direct" : b == Binding::ById ? "by_id" : "by_name"; }

// Arguments packed ahead of the timed loop, indexed by stream and then by result like the road
// itself, so that building the arrays is not charged to the late-bound calls.
struct LateBoundCalls {
  std::vector<Ref<MapperStream>> streams;
  std::vector<std::vector<VariantArray>> add_args, item_args;
};

const LateBoundCalls& late_bound_calls(const Road& r) {
  static std::unique_ptr<LateBoundCalls> kept;
  static size_t kept_results = 0;
  // Comparing the size is enough: the one caller, late_bound(), asks for the small-lists layout
  // only.
  if (kept && kept_results == r.results) return *kept;
  kept = std::make_unique<LateBoundCalls>();
  kept_results = r.results;
  Library& library = filled<Library>(r);
  for (size_t s = 0; s < r.streams.size(); ++s) {
    kept->streams.emplace_back(ref_cast<MapperStream>(library.streams().Item(r.streams[s].id_key)));
    auto& adds = kept->add_args.emplace_back();
    auto& items = kept->item_args.emplace_back();
    for (const ResultInput& in : r.streams[s].results) {
      // The order has to match the parameters of the direct call: name, value, unit, component.
      adds.push_back({Variant(in.name), Variant(in.value), in.unit, in.component});
      items.push_back({in.key});
    }
  }
  return *kept;
}

void late_bound(benchmark::State& state, const char* member, Binding binding, size_t n) {
  const Road& r = road(Layout::SmallLists, n);
  const LateBoundCalls& calls = late_bound_calls(r);
  const bool is_add = std::string(member) == "Add";
  const Text name = is_add ? u"Add" : u"Item";
  int32_t dispid = 0;
  // Resolved once, outside the loop. The by-id figure thus leaves the name resolution out, whereas
  // the by-name arm passes the name with every call.
  binding::dispid_of(*calls.streams.front(), name, dispid);
  // late_bound_calls() creates the object as non-const, so casting the const away from its
  // reference is defined behaviour.
  auto& args = is_add ? const_cast<LateBoundCalls&>(calls).add_args : const_cast<LateBoundCalls&>(calls).item_args;
  for (auto _ : state) {
    for (size_t s = 0; s < calls.streams.size(); ++s) {
      const Ref<MapperStream>& stream = calls.streams[s];
      const StreamInput& in = r.streams[s];
      for (size_t j = 0; j < in.results.size(); ++j) {
        const ResultInput& result = in.results[j];
        // The switch is taken for each call under all three bindings, so its cost is in each
        // figure alike.
        switch (binding) {
          case Binding::Direct:
            if (is_add)
              benchmark::DoNotOptimize(stream->Add(result.name, result.value, result.unit, result.component).get());
            else
              benchmark::DoNotOptimize(stream->Item(result.key).get());
            break;
          case Binding::ById: {
            // args[s][j] was packed from the same stream and result that the direct arm uses, so
            // the bindings do equal work.
            const binding::CallResult called = binding::call(stream, dispid, binding::kMethod, args[s][j]);
            benchmark::DoNotOptimize(called.status);
            break;
          }
          case Binding::ByName: {
            const binding::CallResult called = binding::call(stream, name, binding::kMethod, args[s][j]);
            benchmark::DoNotOptimize(called.status);
            break;
          }
        }
      }
    }
  }
  set_ops(state, n);
}

// For example "fill/small/" followed by the store's kName and "/1000". A command-line filter
// matches against these names.
std::string name_of(const char* workload, const char* layout, const char* implementation, size_t n) {
  return std::string(workload) + "/" + layout + "/" + implementation + "/" + std::to_string(n);
}

// With kIndexed false a store needs no more than kName and report(). The `if constexpr` matters: a
// plain `if` would still instantiate the other workloads and demand their methods.
template <class Store, bool kIndexed = true>
void register_store_workloads(Layout layout, size_t n) {
  const char* l = layout_name(layout);
  // Returns the registered benchmark, so that a caller can chain further settings, as the delete
  // workload does.
  const auto add = [&](const char* workload, void (*run)(benchmark::State&, Layout, size_t)) {
    return benchmark::RegisterBenchmark(name_of(workload, l, Store::kName, n).c_str(), run, layout, n)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  };
  add("fill", fill<Store>);
  if constexpr (kIndexed) {
    add("upsert", upsert<Store>);
    add("lookup", look_up<Store>);
    add("lookup_read", look_up_and_read<Store>);
    add("walk", walk<Store>);
    add("enumerate", enumerate<Store>);
    // Each iteration fills a store afresh, untimed and some 30 times longer than
    // the deletes it times: a short timed total keeps the run to minutes.
    add("delete", remove<Store>)->MinTime(0.05);
  }
}

template <class Tally>
void register_tally(const char* implementation, size_t n) {
  benchmark::RegisterBenchmark(name_of("tally", "block", implementation, n).c_str(), tally<Tally>, n)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

void register_all() {
  // By size, then layout, so that each road is built once.
  for (size_t n : kSizes) {
    for (Layout layout : kLayouts) {
      register_store_workloads<Library>(layout, n);
      register_store_workloads<BaselineStdMap>(layout, n);
      register_store_workloads<BaselineMultiIndex>(layout, n);
      register_store_workloads<BaselineAbseil>(layout, n);
      register_store_workloads<Floor, false>(layout, n);
    }
    // Two members times three bindings make six benchmarks per size, named like
    // "late_bound_Add/small/by_id/1000".
    for (const char* member : {"Add", "Item"})
      for (Binding b : {Binding::Direct, Binding::ById, Binding::ByName})
        benchmark::RegisterBenchmark(
            name_of((std::string("late_bound_") + member).c_str(), "small", binding_name(b), n).c_str(), late_bound,
            member, b, n)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    register_tally<LibraryTally>("ours", n);
    register_tally<ListTally<StdTallyMap>>("A_std_unordered_map", n);
    register_tally<MultiIndexTally>("B_boost_multi_index", n);
    register_tally<ListTally<AbslTallyMap>>("C_absl_flat_hash_map", n);
  }
}

}  // namespace
}  // namespace tqmapper::bench

int main(int argc, char** argv) {
  // Initialize() takes the flags it knows out of argv, so whatever is left is a mistake and ends
  // the run with 1. Registering only records the functions; roads and stores are built when a
  // selected benchmark runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tqmapper::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
