# Fuzzing (fuzz/): two libFuzzer targets built with Debian's clang 14 under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, in their own
# build directory: tqmapper_fuzz over the late-bound surface and
# tqmapper_reader_fuzz over the DWSIM reader and the report's outputs.
# `make fuzz` runs each for FUZZ_SECONDS; `make test` runs each for 60 seconds
# from its seed corpus. Any finding (crash, leak, broken invariant) exits
# non-zero; its input is written to $(FUZZ_BUILD)/findings/ or
# $(FUZZ_BUILD)/reader-findings/. FUZZ_FLAGS goes to both, e.g. -fork=4.
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZ_TEST_SECONDS ?= 60
FUZZ_RSS_MB ?= 2048
FUZZ_FLAGS ?=
# The reader's inputs are documents: large enough for a flowsheet of a few
# blocks, small enough that an input takes milliseconds with every output.
READER_MAX_LEN ?= 16384
CLANGXX = /usr/bin/clang++-14
FUZZ_NEEDS = $(BASE_NEEDS) $(CLANGXX)=clang-14 libclang-rt-14-dev $(DWSIM_NEEDS) $(REPORT_NEEDS) \
  /usr/include/libxml2/libxml/parser.h=libxml2-dev
TEST_NEEDS += $(FUZZ_NEEDS)
EXTRA_TESTS += test-fuzz

FUZZ_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
# New inputs go to the build's own corpus (the first directory); the seeds in
# fuzz/corpus and fuzz/reader_corpus, and those written from the DWSIM files,
# are only read.
FUZZ_RUN = mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings && $(FUZZ_ENV) \
  $(FUZZ_BUILD)/fuzz/tqmapper_fuzz -rss_limit_mb=$(FUZZ_RSS_MB) -timeout=30 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus fuzz/corpus
READER_SEED_FILES = dwsim/sample/flash-drum.dwxml $(wildcard $(DWSIM_CASES)/*.dwxmz)
READER_FUZZ_RUN = mkdir -p $(FUZZ_BUILD)/reader-corpus $(FUZZ_BUILD)/reader-findings && \
  $(FUZZ_BUILD)/fuzz/tqmapper_reader_seeds $(READER_MAX_LEN) $(FUZZ_BUILD)/reader-seeds $(READER_SEED_FILES) >/dev/null && \
  $(FUZZ_ENV) $(FUZZ_BUILD)/fuzz/tqmapper_reader_fuzz -rss_limit_mb=$(FUZZ_RSS_MB) -timeout=30 \
  -max_len=$(READER_MAX_LEN) -dict=fuzz/dwsim.dict -print_final_stats=1 \
  -artifact_prefix=$(FUZZ_BUILD)/reader-findings/ $(FUZZ_FLAGS) \
  $(FUZZ_BUILD)/reader-corpus fuzz/reader_corpus $(FUZZ_BUILD)/reader-seeds

.PHONY: fuzz test-fuzz fuzz-build fuzz-deps

fuzz-deps:
	@tools/ensure-packages $(FUZZ_NEEDS)

fuzz-build: fuzz-deps
	$(CONFIGURE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CLANGXX) \
	  -DTQMAPPER_BUILD_FUZZER=ON -DTQMAPPER_BUILD_TESTS=OFF -DTQMAPPER_BUILD_PYTHON=OFF -DTQMAPPER_FAULT_INJECTION=ON
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target tqmapper_fuzz tqmapper_fuzz_corpus tqmapper_reader_fuzz \
	  tqmapper_reader_seeds

fuzz: fuzz-build
	$(FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS)
	$(READER_FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS)

test-fuzz: fuzz-build
	$(FUZZ_RUN) -max_total_time=$(FUZZ_TEST_SECONDS)
	$(READER_FUZZ_RUN) -max_total_time=$(FUZZ_TEST_SECONDS)
