# Fuzzing the late-bound surface (fuzz/): a libFuzzer target built with
# Debian's clang 14 under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, in its own build directory. `make fuzz` runs it for
# FUZZ_SECONDS; `make test` runs it for 60 seconds from the seed corpus.
# Any finding (crash, leak, broken invariant) exits non-zero; its input is
# written to $(FUZZ_BUILD)/findings/.
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZ_TEST_SECONDS ?= 60
FUZZ_RSS_MB ?= 2048
CLANGXX = /usr/bin/clang++-14
FUZZ_NEEDS = $(BASE_NEEDS) $(CLANGXX)=clang-14 libclang-rt-14-dev
TEST_NEEDS += $(FUZZ_NEEDS)
EXTRA_TESTS += test-fuzz

# New inputs go to the build's own corpus (the first directory); the seeds in
# fuzz/corpus are only read.
FUZZ_RUN = mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings && \
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  $(FUZZ_BUILD)/fuzz/tqmapper_fuzz -rss_limit_mb=$(FUZZ_RSS_MB) -timeout=30 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_BUILD)/corpus fuzz/corpus

.PHONY: fuzz test-fuzz fuzz-build fuzz-deps

fuzz-deps:
	@tools/ensure-packages $(FUZZ_NEEDS)

fuzz-build: fuzz-deps
	$(CONFIGURE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANGXX) \
	  -DTQMAPPER_BUILD_FUZZER=ON -DTQMAPPER_BUILD_TESTS=OFF -DTQMAPPER_BUILD_PYTHON=OFF -DTQMAPPER_FAULT_INJECTION=ON
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target tqmapper_fuzz tqmapper_fuzz_corpus

fuzz: fuzz-build
	$(FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS)

test-fuzz: fuzz-build
	$(FUZZ_RUN) -max_total_time=$(FUZZ_TEST_SECONDS)
