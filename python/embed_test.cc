// A C++ program loads readers written in Python by path and drives them
// through ITQMapperReader, with the program's own copy of the library.
#include "python/embed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/leak_check.h"
#include "python/outline.h"
#include "results/stream.h"

namespace tqmapper::python {
namespace {

// Gives each test a folder for its Python files. The interpreter outlives the tests and keeps
// loaded modules in sys.modules, so the tests use file names of their own.
class PythonReaderFile : public LeakCheckedTest {
 protected:
  // Writes `source` to a file of its own and returns the path.
  std::string write(const std::string& stem, const std::string& source) {
    const auto path = folder_ / (stem + ".py");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(path) << source;
    return path.string();
  }
  void SetUp() override {
    LeakCheckedTest::SetUp();
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() / ("tqmapper_embed_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The folder goes before the base class's TearDown, the reverse of the order in SetUp.
    std::filesystem::remove_all(folder_);
    LeakCheckedTest::TearDown();
  }

  std::filesystem::path folder_;
};

// Covers what a load has to handle: an import from the file's own folder, extensions in upper
// case, and a constructor that makes a library object.
constexpr const char* kStreamsReader = R"(
import tqmapper
from helper import UNIT

class StreamsReader(tqmapper.Reader):
    name = "Streams"
    extensions = (".STR", ".str2")

    def __init__(self):
        self.streams = tqmapper.create("MapperStreams")

    def OpenResultsFile(self, path, registry):
        for line in open(path):
            sid, name, value = line.split()
            self.streams.Add(sid).Add(name, value, UNIT)
        return True

    def RunName(self):
        return "from Python"

    def StreamIDs(self):
        return self.streams

    def StreamResults(self, sid):
        return self.streams.Item(sid).Results
)";

TEST_F(PythonReaderFile, LoadsAReaderAndACppConsumerWalksIt) {
  // Written before the load, because the reader's import of helper runs while the file is being
  // loaded.
  write("helper", "UNIT = 'C'\n");
  const std::string data = (folder_ / "run.str").string();
  std::ofstream(data) << "FEED TEMP 25\nVAP TEMP 40\n";
  const PythonReaderClass loaded = load_python_reader(write("streams_reader", kStreamsReader));
  EXPECT_EQ(loaded.name, "Streams");
  EXPECT_EQ(loaded.extensions, (std::vector<std::string>{".str", ".str2"}));

  Ref<ITQMapperReader> reader = loaded.make();
  // The outline shows that the calls reached Python and came back: "FEED TEMP 25" is split by
  // OpenResultsFile, and the C is UNIT from helper.py.
  EXPECT_EQ(outline(*reader, text_from_utf8(data), Text()),
            "run from Python of :  (scale 0)\n"
            "stream FEED\n  FEED TEMP = 25 C\n"
            "stream VAP\n  VAP TEMP = 40 C\n");
  // The Python reader's objects are the program's own classes.
  const ObjectRef stream_list = reader->StreamIDs();
  // The cast succeeds only if the Python reader made its object with the same class that this
  // program uses, not with one from a second copy of the library.
  auto* streams = dynamic_cast<MapperStreams*>(stream_list.get());
  ASSERT_NE(streams, nullptr);
  EXPECT_EQ(streams->Count(), 2);
  // The first reader is still held here, so its address cannot have been reused for the new one.
  EXPECT_NE(loaded.make().get(), reader.get());  // a new reader each time
}

TEST_F(PythonReaderFile, NamesTheClassAmongSeveral) {
  const std::string path = write("two_readers", R"(
import tqmapper
class First(tqmapper.Reader):
    def RunName(self): return "first"
class Second(First):
    def RunName(self): return "second"
)");
  // Second derives from Reader through First, so both count and a load without a name cannot
  // choose.
  EXPECT_THROW(load_python_reader(path), ReaderLoadError);
  const PythonReaderClass second = load_python_reader(path, "Second");
  // Neither class sets name or extensions, so the class's own name and an empty list come back.
  EXPECT_EQ(second.name, "Second");
  EXPECT_TRUE(second.extensions.empty());
  EXPECT_EQ(second.make()->RunName(), u"second");
}

TEST_F(PythonReaderFile, ReaderFailuresReachTheProgram) {
  const PythonReaderClass broken = load_python_reader(write("broken_reader", R"(
import tqmapper
class Broken(tqmapper.Reader):
    def __init__(self): self.streams = tqmapper.create("MapperStreams")  # must go with the reader
    def RunName(self): raise ValueError("no run")
    def StreamIDs(self): tqmapper.create("MapperStreams").Delete("NOPE")
    def OpenGraphicsFile(self, name): return 40000
)"));
  Ref<ITQMapperReader> reader = broken.make();
  try {
    reader->RunName();
    FAIL() << "RunName did not fail";
  } catch (const Failure& failure) {
    // An ordinary Python exception arrives as its type name and message.
    EXPECT_EQ(utf8_from_text(failure.message()), "ValueError: no run");
  }
  // Delete fails inside Python as an AutomationError. It crosses back with its own status, hence
  // number 5 rather than the unspecified failure that other exceptions become.
  EXPECT_EQ(TQ_ERROR_NUMBER(reader->StreamIDs()), 5);
  // The method itself succeeds; it is the conversion of its result, 40000, that fails, with number
  // 6 for overflow.
  EXPECT_EQ(TQ_ERROR_NUMBER(reader->OpenGraphicsFile(u"x")), 6);
  EXPECT_FALSE(reader->CloseResultsFile());  // left out: the default
}

TEST_F(PythonReaderFile, RefusesWhatIsNoReader) {
  // These stop at different steps: the missing file before Python is asked, the next two while the
  // module runs, and the last two when no class is found. Importing Reader does not count, as the
  // base class itself is excluded.
  const std::string cases[] = {
      (folder_ / "missing.py").string(),
      write("bad_syntax", "class :\n"),
      write("raises", "raise RuntimeError('at import')\n"),
      write("no_reader", "import tqmapper\nclass Other: pass\n"),
      write("imports_only", "from tqmapper import Reader\n"),
  };
  for (const std::string& path : cases) EXPECT_THROW(load_python_reader(path), ReaderLoadError) << path;
  // X exists but is no class, while Y in the next line is not there at all; the two take different
  // paths to the same exception type.
  EXPECT_THROW(load_python_reader(write("plain", "X = 1\n"), "X"), ReaderLoadError);
  EXPECT_THROW(load_python_reader(write("plain2", "X = 1\n"), "Y"), ReaderLoadError);
}

TEST_F(PythonReaderFile, ConstructorFailureIsAFailure) {
  // Loading succeeds because it reads the class without making an instance; the constructor's
  // OSError appears only at make.
  const PythonReaderClass loaded = load_python_reader(write("init_fails", R"(
import tqmapper
class InitFails(tqmapper.Reader):
    def __init__(self): raise OSError("no licence")
)"));
  EXPECT_THROW(loaded.make(), Failure);
}

// Python's garbage collector must not take a cycle through a reader that the
// program still holds, though nothing in Python refers to it.
TEST_F(PythonReaderFile, ACycleThroughAReaderTheProgramHoldsStaysWhole) {
  // The cycle runs from the reader through its held attribute to the Results collection, and from
  // there back to the reader, which is item 1.
  const std::string path = write("cyclic", R"(
import gc
import tqmapper

class Cyclic(tqmapper.Reader):
    def __init__(self):
        self.held = tqmapper.create("MapperStream").Results
        self.held.Add(self)

    def RunName(self):
        return "whole" if self.held[1] is self else "cleared"

class Collector(tqmapper.Reader):
    def RunName(self):
        gc.collect()
        return "collected"
)");
  Ref<ITQMapperReader> cyclic = load_python_reader(path, "Cyclic").make();
  // The second load runs the file again as a new module, so the two readers come from separate
  // copies of its classes.
  const Ref<ITQMapperReader> collector = load_python_reader(path, "Collector").make();
  // At this point the program's Ref is what keeps the cycle alive; a collector that overlooked it
  // would clear the attributes that RunName reads next.
  EXPECT_EQ(collector->RunName(), u"collected");
  EXPECT_EQ(cyclic->RunName(), u"whole");
  // Drops the program's hold, which leaves the cycle referring only to itself, so that the next
  // collection can free it before the fixture's leak check.
  cyclic = nullptr;
  EXPECT_EQ(collector->RunName(), u"collected");  // and now it goes
}

}  // namespace
}  // namespace tqmapper::python
