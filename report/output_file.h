#pragma once
// Writing the files a user names, as coreutils and rsync do, so that an output
// path cannot be turned against the user who writes it (root writing into a
// folder others can write, say).
//
// OutputFile opens the folder that will hold the file once, and does
// everything else relative to that open folder: it creates a new file beside
// the path with O_EXCL | O_NOFOLLOW, writes only through the descriptor that
// created it, and renames it over the path once the output is whole, the one
// operation on the path's name. A failed or abandoned output removes its file
// (also when a signal ends the program: removed_on_signal.h), and the path
// keeps what it held.
//
// What a path leads to:
// - nothing: a new file, with the permissions a new file gets (umask);
// - a file: replaced, the new file with the old one's permission bits (not
//   set-user-ID and set-group-ID);
// - a link: it stays a link, and the file it leads to is replaced (or made),
//   following a chain of links as the kernel would. A link owned by another
//   user is followed only in a folder of the writer's own that is not sticky:
//   in a sticky folder (/tmp) or in another user's folder it is refused, as
//   Linux's protected_symlinks refuses it in sticky folders, since whoever
//   planted it chose what would be overwritten;
// - anything else (a device, a pipe): written directly, as it is.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "report/removed_on_signal.h"

namespace tqmapper::report {

// A failure to write: "cannot write the file: <the system's reason>" and the like.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream buffer over a file descriptor it does not own. A failed write()
// throws OutputError naming the system's reason (an ostream with badbit in
// its exceptions() passes it on; otherwise the stream goes bad and reason()
// keeps it). Interrupted and partial writes are resumed.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor, size_t buffer_bytes = size_t{1} << 20);
  ~DescriptorBuffer() override;
  // The last failure's reason ("No space left on device"), "" when none.
  const std::string& reason() const { return reason_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool drain();
  void write_all(const char* data, size_t size);

  int descriptor_;
  std::vector<char> buffer_;
  std::string reason_;
};

// What a path names for the checks made before anything is written: the same
// identity for two paths that would write one file.
struct OutputIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // for a file not there yet: its name in the folder (device, inode)
  mode_t type = 0;   // S_IFREG, S_IFCHR, ...; 0 for a file not there yet
  bool operator==(const OutputIdentity&) const = default;
};

// The file or place `path` would write, links followed as OutputFile follows
// them; nothing when that cannot be known (a missing folder, a refused link),
// which OutputFile will report.
std::optional<OutputIdentity> output_identity(const std::string& path);
// The file an open descriptor or an existing path names (links followed).
std::optional<OutputIdentity> file_identity(int descriptor);
std::optional<OutputIdentity> file_identity(const std::string& path);

class OutputFile {
 public:
  // Opens the way to `path` and creates the file to write (or opens a
  // device). Throws OutputError: "cannot write the file: <reason>", or why a
  // link is refused.
  explicit OutputFile(const std::string& path);
  // Removes the file written unless it was put in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write the output to; it throws OutputError when a write fails.
  std::ostream& stream() { return stream_; }
  // Writes what is buffered and puts the file in place of the path. Throws
  // OutputError; the path then holds what it held before.
  void commit();

  // The name of the file being written, in the folder of the file it
  // replaces; empty for a device. For tests and messages.
  const std::string& partial_name() const { return partial_name_; }

 private:
  void open_path(const std::string& path);
  void create_partial(const std::string& name, bool replaces_a_file);
  void release() noexcept;
  void remove_partial() noexcept;

  bool partial_is_ours() const noexcept;
  void forget_partial() noexcept;

  int folder_ = -1;      // the open folder of the file written
  int descriptor_ = -1;  // the file written
  dev_t partial_device_ = 0;
  ino_t partial_inode_ = 0;
  std::string target_name_, partial_name_;
  std::optional<mode_t> kept_mode_;  // the replaced file's
  std::optional<RemovedOnSignal> removed_on_signal_;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream stream_{nullptr};
};

}  // namespace tqmapper::report
