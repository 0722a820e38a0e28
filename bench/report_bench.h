#pragma once
// The report's outputs at scale (report_bench.cc), registered with the
// benchmarks of the binary that runs them.

namespace tqmapper::bench {

void register_report_benchmarks();

}  // namespace tqmapper::bench
