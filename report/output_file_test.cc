// How outputs are written: real files, links and folders in a fresh folder,
// as the current user and, when the test runs as root, with folders and links
// of another user (nobody); a signal sent to a real child process while it
// writes; and the program itself refusing outputs that name its input, one
// file twice, or standard output's own file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dwsim/test_support.h"
#include "report/output_file.h"
#include "report/report_program.h"

extern char** environ;

namespace tqmapper::report {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A fresh folder, removed with everything in it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tqmapper-output-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  fs::path path_;
};

mode_t current_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

mode_t mode_of(const fs::path& path) {
  struct stat found {};
  return ::stat(path.c_str(), &found) == 0 ? found.st_mode & 07777 : 0;
}

// Writes `text` to `path` through an OutputFile; the error's message, or "".
std::string write_output(const fs::path& path, const std::string& text) {
  try {
    OutputFile file(path.string());
    file.stream() << text;
    file.commit();
    return "";
  } catch (const OutputError& error) {
    return error.what();
  }
}

struct PathCase {
  const char* name;
  // Makes what the path finds in the folder and gives the path to write.
  std::function<fs::path(const Folder&)> setup;
  std::string error;  // a part of the message, "" when the output is written
  std::function<void(const Folder&)> check;
};

TEST(OutputFile, WritesWhatEachKindOfPathLeadsTo) {
  const mode_t new_mode = 0666 & ~current_umask();
  const std::string long_name = std::string(250, 'n') + ".json";  // 255 bytes, the longest a name can be
  const std::vector<PathCase> cases{
      {"a new file gets a new file's permissions", [](const Folder& f) { return f / "out.json"; }, "",
       [&](const Folder& f) {
         EXPECT_EQ(file_text(f / "out.json"), "new");
         EXPECT_EQ(mode_of(f / "out.json"), new_mode);
       }},
      {"a file is replaced and keeps its permission bits",
       [](const Folder& f) {
         write_file(f / "out.json", "old", 0640);
         return f / "out.json";
       },
       "",
       [](const Folder& f) {
         EXPECT_EQ(file_text(f / "out.json"), "new");
         EXPECT_EQ(mode_of(f / "out.json"), 0640u);
       }},
      {"but not set-user-ID and set-group-ID",
       [](const Folder& f) {
         write_file(f / "out.json", "old", 06755);
         return f / "out.json";
       },
       "", [](const Folder& f) { EXPECT_EQ(mode_of(f / "out.json"), 0755u); }},
      {"a link stays a link, the file it leads to replaced",
       [](const Folder& f) {
         fs::create_directory(f / "elsewhere");
         write_file(f / "elsewhere/real.json", "old", 0600);
         fs::create_symlink("elsewhere/real.json", f / "out.json");
         return f / "out.json";
       },
       "",
       [](const Folder& f) {
         EXPECT_TRUE(fs::is_symlink(f / "out.json"));
         EXPECT_EQ(file_text(f / "elsewhere/real.json"), "new");
         EXPECT_EQ(mode_of(f / "elsewhere/real.json"), 0600u);
         EXPECT_EQ(f.names(), (std::vector<std::string>{"elsewhere", "out.json"}));
       }},
      {"a chain of links, relative to each link's folder",
       [](const Folder& f) {
         fs::create_directories(f / "a/b");
         write_file(f / "a/b/real.json", "old");
         fs::create_symlink("b/real.json", f / "a/second");
         fs::create_symlink((f / "a/second").string(), f / "first");
         return f / "first";
       },
       "", [](const Folder& f) { EXPECT_EQ(file_text(f / "a/b/real.json"), "new"); }},
      {"a link to nothing yet makes the file it names",
       [](const Folder& f) {
         fs::create_symlink("made.json", f / "out.json");
         return f / "out.json";
       },
       "",
       [](const Folder& f) {
         EXPECT_TRUE(fs::is_symlink(f / "out.json"));
         EXPECT_EQ(file_text(f / "made.json"), "new");
       }},
      {"a link through a folder link",
       [](const Folder& f) {
         fs::create_directory(f / "real");
         fs::create_directory_symlink("real", f / "alias");
         return f / "alias/out.json";
       },
       "", [](const Folder& f) { EXPECT_EQ(file_text(f / "real/out.json"), "new"); }},
      {"a device is written as it is",
       [](const Folder& f) {
         fs::create_symlink("/dev/null", f / "out.json");
         return f / "out.json";
       },
       "",
       [](const Folder& f) {
         EXPECT_TRUE(fs::is_symlink(f / "out.json"));
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
       }},
      {"the longest name there is", [&](const Folder& f) { return f / long_name; }, "",
       [&](const Folder& f) {
         EXPECT_EQ(file_text(f / long_name), "new");
         EXPECT_EQ(f.names(), std::vector<std::string>{long_name});
       }},
      {"a folder", [](const Folder& f) { return f.path(); }, "cannot write the file: Is a directory", {}},
      {"a name ending in a slash", [](const Folder& f) { return f.path().string() + "/new/"; },
       "cannot write the file: Is a directory", {}},
      {"a missing folder", [](const Folder& f) { return f / "missing/out.json"; },
       "cannot write the file: No such file or directory", {}},
      {"a file taken for a folder",
       [](const Folder& f) {
         write_file(f / "plain", "old");
         return f / "plain/out.json";
       },
       "cannot write the file: Not a directory", {}},
      {"a loop of links",
       [](const Folder& f) {
         fs::create_symlink("b", f / "a");
         fs::create_symlink("a", f / "b");
         return f / "a";
       },
       "cannot write the file: Too many levels of symbolic links", {}},
      {"a name longer than a folder holds", [&](const Folder& f) { return f / (long_name + "x"); },
       "cannot write the file: File name too long", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder folder;
    const fs::path path = c.setup(folder);
    const std::vector<std::string> before = folder.names();
    const std::string error = write_output(path, "new");
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(folder.names(), before) << "nothing left behind";
    }
    if (c.check) c.check(folder);
  }
}

// An output abandoned midway (a writer that fails) leaves the path as it was.
TEST(OutputFile, AnAbandonedOutputLeavesNothing) {
  const Folder folder;
  write_file(folder / "out.json", "old");
  {
    OutputFile file((folder / "out.json").string());
    file.stream() << "half";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.json", file.partial_name()}));
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.json"});
  EXPECT_EQ(file_text(folder / "out.json"), "old");
}

// Whoever can write the folder swaps a link to a victim in under the partial
// file's name while the output is written: the file is never opened again by
// name, so the victim keeps its bytes, and the output is refused rather than
// the swapped-in link put in place.
TEST(OutputFile, NeverOpensTheFileAgainByName) {
  const Folder folder, elsewhere;
  write_file(elsewhere / "victim", "secret", 0600);
  write_file(folder / "out.json", "old");
  OutputFile file((folder / "out.json").string());
  file.stream() << std::string(3 << 20, 'a');  // past the buffer: written to the file already
  const fs::path partial = folder / file.partial_name();
  ASSERT_TRUE(fs::exists(partial));
  fs::create_symlink(elsewhere / "victim", folder / "swap");
  fs::rename(folder / "swap", partial);
  file.stream() << std::string(3 << 20, 'b');
  try {
    file.commit();
    ADD_FAILURE() << "a file swapped in from outside was put in place";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("replaced from outside"), std::string::npos) << error.what();
  }
  EXPECT_EQ(file_text(elsewhere / "victim"), "secret");
  EXPECT_EQ(file_text(folder / "out.json"), "old");
  EXPECT_TRUE(fs::is_symlink(partial)) << "not ours to remove";
}

uid_t other_user() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

struct LinkCase {
  bool folder_is_others, sticky, link_is_others;
  bool followed;
};

// The link rule of protected_symlinks and beyond: a link of another user's is
// followed only in a folder of the writer's own that is not sticky. The rows
// with another user need root (CI runs as root); the others run as anyone.
TEST(OutputFile, FollowsOtherUsersLinksOnlyInTheWritersOwnFolder) {
  const bool root = ::geteuid() == 0;
  const uid_t other = other_user();
  const std::vector<LinkCase> cases{
      {false, false, false, true},  {false, true, false, true},  {true, false, false, true},
      {true, true, false, true},    {false, false, true, true},  {false, true, true, false},
      {true, false, true, false},   {true, true, true, false},
  };
  size_t run = 0;
  for (const auto& c : cases) {
    if ((c.folder_is_others || c.link_is_others) && !root) continue;
    ++run;
    SCOPED_TRACE(std::string(c.folder_is_others ? "another user's" : "own") + (c.sticky ? " sticky" : "") +
                 " folder, " + (c.link_is_others ? "another user's" : "own") + " link");
    const Folder shared, elsewhere;
    write_file(elsewhere / "victim", "secret", 0600);
    ASSERT_EQ(::chmod(shared.path().c_str(), c.sticky ? 01777 : 0755), 0);
    if (c.folder_is_others) {
      ASSERT_EQ(::chown(shared.path().c_str(), other, static_cast<gid_t>(-1)), 0);
    }
    // The same planted as a folder on the way: "shared/dir" leading to `elsewhere`.
    for (const char* planted : {"report.json", "dir"}) {
      const fs::path link = shared / planted;
      const fs::path path = std::string(planted) == "dir" ? link / "victim" : link;
      fs::create_symlink(std::string(planted) == "dir" ? elsewhere.path() : elsewhere / "victim", link);
      if (c.link_is_others) {
        ASSERT_EQ(::lchown(link.c_str(), other, static_cast<gid_t>(-1)), 0);
      }
      const std::string error = write_output(path, "json");
      if (c.followed) {
        EXPECT_EQ(error, "") << planted;
        EXPECT_EQ(file_text(elsewhere / "victim"), "json") << planted;
        write_file(elsewhere / "victim", "secret", 0600);
      } else {
        EXPECT_NE(error.find("not following the link " + link.string() + ": it belongs to another user (uid " +
                             std::to_string(other) + ")"),
                  std::string::npos)
            << error;
        EXPECT_EQ(file_text(elsewhere / "victim"), "secret") << planted;
        EXPECT_TRUE(fs::is_symlink(link)) << planted;
      }
    }
  }
  if (!root) std::cout << "[ NOTE     ] " << run << " of " << cases.size() << " rows: the others need root\n";
}

// A child process that writes into a partial file and waits there, ended by
// each signal the program cleans up after: the partial is gone, the earlier
// file is as it was, and the child ended by that signal.
TEST(OutputFile, ASignalRemovesThePartialFileAndEndsTheProcessAsItSays) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Folder folder;
    write_file(folder / "out.json", "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      OutputFile file((folder / "out.json").string());
      file.stream() << "half" << std::flush;
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(folder.names().size(), 2u) << "the partial file is there";
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.json"});
    EXPECT_EQ(file_text(folder / "out.json"), "old");
  }
}

// The program, run as a process of its own.
struct Finished {
  int status;  // as waitpid gives it
  std::string err;
};

Finished run_program(const std::vector<std::string>& arguments, int standard_output,
                     const std::vector<std::string>& environment = {},
                     const std::function<void(pid_t)>& while_running = {}) {
  std::vector<std::string> words{TQMAPPER_REPORT_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables(environment);
  for (char** at = environ; *at != nullptr; ++at) variables.emplace_back(*at);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int errors[2];
  if (::pipe(errors) != 0) return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, standard_output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, errors[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  if (spawned != 0) {
    ::close(errors[0]);
    return {-1, "cannot run the program"};
  }
  if (while_running) while_running(child);
  std::string err;
  char chunk[4096];
  for (ssize_t got; (got = ::read(errors[0], chunk, sizeof chunk)) > 0;) err.append(chunk, static_cast<size_t>(got));
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {status, err};
}

// The workbook is made in a temporary folder and then copied out: a signal
// while the copy waits on a full pipe leaves no temporary behind. The run is
// one of many streams, so that its workbook outgrows the program's buffer.
TEST(ReportProcess, ASignalRemovesTheWorkbooksTemporary) {
#ifndef TQMAPPER_SCRIPTED_READER
  GTEST_SKIP() << "no readers written in Python in this build";
#else
  const Folder scripts;
  write_file(scripts / "many.scripted", R"({"generated": 4000})");
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Folder temporary;
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_GT(::fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096), 0);  // and nobody reads it
    const Finished finished = run_program(
        {"--reader-module", TQMAPPER_SCRIPTED_READER, "--xlsx", "-", (scripts / "many.scripted").string()},
        pipe_ends[1], {"TMPDIR=" + temporary.path().string()}, [&](pid_t child) {
          ::close(pipe_ends[1]);
          pollfd written{pipe_ends[0], POLLIN, 0};
          ASSERT_EQ(::poll(&written, 1, 120000), 1) << "the workbook's copy began";
          EXPECT_EQ(temporary.names().size(), 1u) << "its temporary folder is there";
          ::kill(child, signal_number);
        });
    ::close(pipe_ends[0]);
    EXPECT_TRUE(WIFSIGNALED(finished.status) && WTERMSIG(finished.status) == signal_number)
        << finished.status << " " << finished.err;
    EXPECT_EQ(temporary.names(), std::vector<std::string>{});
  }
#endif
}

// A path that is standard output's own file writes to standard output, which
// then holds that output alone: the file is neither replaced nor given the
// text report.
TEST(ReportProcess, AnOutputThatIsStandardOutputsFileIsStandardOutput) {
  const Folder folder;
  for (const std::string& named : {std::string("/dev/stdout"), (folder / "captured").string()}) {
    SCOPED_TRACE(named);
    const int captured = ::open((folder / "captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(captured, 0);
    struct stat before {};
    ::fstat(captured, &before);
    const Finished finished = run_program({"--json", named, dwsim_test::sample_path()}, captured);
    ::close(captured);
    EXPECT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0) << finished.err;
    const std::string json = file_text(folder / "captured");
    EXPECT_EQ(json.rfind("{\n  \"file\": ", 0), 0u) << json.substr(0, 80);
    EXPECT_EQ(json.find("Methanol flash demo\n"), std::string::npos) << "no text report";
    struct stat after {};
    ::stat((folder / "captured").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
  }
}

TEST(ReportProcess, AFullStandardOutputSaysWhy) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const Finished finished = run_program({dwsim_test::sample_path()}, full);
  ::close(full);
  EXPECT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 1) << finished.status;
  EXPECT_EQ(finished.err, "tqmapper-report: cannot write to standard output: No space left on device\n");
}

struct Refused {
  const char* name;
  std::vector<std::string> arguments;  // "RUN" stands for the run file
  std::string message;
};

// Refused before anything is read or written, with exit status 2.
TEST(ReportProgram, RefusesOutputsThatWouldOverwriteAnInputOrEachOther) {
  const Folder folder;
  const std::string run = (folder / "run.dwxml").string();
  fs::copy_file(dwsim_test::sample_path(), run);
  const std::string original = file_text(run);
  fs::create_symlink("run.dwxml", folder / "link-to-run.json");
  fs::create_hard_link(run, folder / "hard-link-to-run.json");
  write_file(folder / "out.json", "earlier");
  fs::create_symlink("out.json", folder / "link-to-out.json");
  const std::string module = (folder / "reader.py").string();
  write_file(module, "import tqmapper\n");
  const std::string units = (folder / "units.txt").string();
  write_file(units, "base = engineering\n");
  const std::string out = (folder / "out.json").string(), fresh = (folder / "fresh.csv").string();
  const std::vector<Refused> cases{
      {"the run file", {"--json", run, "RUN"}, "--json " + run + " is the input " + run},
      {"a link to it", {"--svg", (folder / "link-to-run.json").string(), "RUN"}, "is the input"},
      {"a hard link to it", {"--csv", (folder / "hard-link-to-run.json").string(), "RUN"}, "is the input"},
      {"the reader module", {"--json", module, "--reader-module", module, "RUN"}, "is the input " + module},
      {"the unit file", {"--csv", units, "--units", units, "RUN"}, "is the input " + units},
      {"one file twice", {"--json", out, "--csv", out, "RUN"}, "--json and --csv name one file, " + out},
      {"through a link", {"--json", out, "--html", (folder / "link-to-out.json").string(), "RUN"}, "name one file"},
      {"a new file twice", {"--json", fresh, "--svg", (folder / "." / "fresh.csv").string(), "RUN"},
       "name one file"},
      {"standard output twice", {"--json", "-", "--svg", "-", "RUN"}, "only one output can go to standard output (--json and --svg both do)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    for (auto& argument : arguments)
      if (argument == "RUN") argument = run;
    std::ostringstream text, err;
    EXPECT_EQ(run_report(arguments, text, err), 2);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(file_text(run), original);
    EXPECT_EQ(file_text(out), "earlier");
    EXPECT_FALSE(fs::exists(fresh));
  }
  // Devices take any number of outputs.
  std::ostringstream text, err;
  EXPECT_EQ(run_report({"--json", "/dev/null", "--csv", "/dev/null", run}, text, err), 0) << err.str();
}

}  // namespace
}  // namespace tqmapper::report
