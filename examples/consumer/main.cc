// A program outside the project, built against the installed package alone.
// A tiny reader hands out a run made of the library's objects; the consumer
// walks it through ITQMapperReader, drives an object late-bound as a
// scripting client would, and, where the package has the DWSIM reader, reads
// the saved flowsheet named on the command line. Exits 1, saying what, when
// anything comes back other than expected.

#include <cstdio>

#include "binding/dispatch.h"
#include "binding/library.h"
#include "reader/for_each_element.h"
#include "reader/itqmapper_reader.h"
#include "results/stream.h"
#ifdef CONSUMER_HAS_DWSIM_READER
#include "dwsim/dwsim_reader.h"
#endif

namespace {

using namespace tqmapper;

class OneStreamReader final : public ITQMapperReader {
 public:
  const char* class_name() const noexcept override { return "OneStreamReader"; }

  ObjectRef StreamIDs() override {
    auto streams = make<MapperStreams>();
    auto feed = streams->Add(u"Feed");
    feed->Add(u"Temperature", u"298.15", Variant(u"K"));
    feed->Add(u"MassFlow", u"1.5", Variant(u"kg/s"), Variant(u"Water"));
    return streams;
  }
};

int failures = 0;

void expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "consumer: %s\n", what);
  ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  Ref<ITQMapperReader> reader = make<OneStreamReader>();
  int streams = 0, results = 0;
  for_each_element<MapperStreams, MapperStream>(reader->StreamIDs(), [&](MapperStream& stream) {
    ++streams;
    for_each_element<Collection, MapperResult>(stream.Results(), [&](MapperResult&) { ++results; });
  });
  expect(streams == 1 && results == 2, "the reader's run walked through ITQMapperReader");

  ObjectRef stream = binding::create(u"MapperStream");
  VariantArray add{Variant(u"Pressure"), Variant(u"101325"), Variant(u"Pa")}, none;
  expect(binding::call(stream, u"Add", binding::kMethod, add).ok(), "a late-bound Add");
  const binding::CallResult count = binding::call(stream, u"Count", binding::kMethod, none);
  expect(count.ok() && count.value == Variant(int32_t{1}), "a late-bound Count after one Add");

#ifdef CONSUMER_HAS_DWSIM_READER
  expect(argc > 1, "a DWSIM file to read (the first argument)");
  if (argc > 1) {
    auto dwsim = make<dwsim::DwsimReader>();
    expect(static_cast<bool>(dwsim->OpenResultsFile(text_from_utf8(argv[1]), u"")), "the DWSIM reader opens the file");
    int read = 0;
    for_each_element<MapperStreams, MapperStream>(dwsim->StreamIDs(), [&](MapperStream&) { ++read; });
    expect(read > 0, "the DWSIM reader's streams");
  }
#else
  (void)argc;
  (void)argv;
#endif
  if (failures == 0) std::puts("consumer: ok");
  return failures == 0 ? 0 : 1;
}
