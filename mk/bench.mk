# Benchmarks (bench/): a release build of their own, without fault injection or
# sanitizers. `make bench` prints the comparison tables of the three binaries
# (the library's structures; the DWSIM reader on a shared case repeated to
# 1,000 ... 20,000 streams, and tqmapper-report with every output on each of
# DWSIM's samples and the shared cases; the drawing on a shared case copied
# 25 ... 1,600 times on a grid and 200 times on one place, against xmllint's
# parse), their documents written into the build folder; the test target
# builds them and runs each once at the smallest N (and every file once), so
# they cannot rot.
BENCH_BUILD = $(BUILD)/benchmarks
XMLLINT = /usr/bin/xmllint
BENCH_NEEDS = $(XMLLINT)=libxml2-utils /usr/include/benchmark/benchmark.h=libbenchmark-dev /usr/include/boost/version.hpp=libboost-dev \
  /usr/include/absl/base/config.h=libabsl-dev $(PYTHON_NEEDS)
# e.g. BENCH_FLAGS=--benchmark_repetitions=3 (the table keeps the fastest run)
BENCH_FLAGS ?=
TEST_NEEDS += $(BENCH_NEEDS)
EXTRA_TESTS += test-bench

.PHONY: bench bench-build test-bench

bench-build: test-deps
	$(CONFIGURE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTQMAPPER_BUILD_BENCHMARKS=ON \
	  -DTQMAPPER_BUILD_TESTS=OFF -DTQMAPPER_BUILD_PYTHON=OFF -DTQMAPPER_FAULT_INJECTION=OFF -DTQMAPPER_SANITIZE=OFF \
	  -DTQMAPPER_XMLLINT=$(XMLLINT) $(CMAKE_FLAGS)
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target tqmapper_bench tqmapper_dwsim_bench tqmapper_drawing_bench \
	  dwsim-repeat-case

BENCH_BINARIES = --binary $(BENCH_BUILD)/bench/tqmapper_bench --binary $(BENCH_BUILD)/bench/tqmapper_dwsim_bench \
  --binary $(BENCH_BUILD)/bench/tqmapper_drawing_bench

bench: bench-build
	$(PYTHON3) bench/compare $(BENCH_BINARIES) $(BENCH_FLAGS)

test-bench: bench-build
	$(PYTHON3) bench/compare $(BENCH_BINARIES) '--benchmark_filter=/1000/|^dwsim_report/|grid/.*/25/' --benchmark_min_time=0.001 >/dev/null
