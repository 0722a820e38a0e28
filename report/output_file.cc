/*
 * Writes an output file so that an existing one is replaced only when the new one is complete.
 * resolve() walks the path name by name, judging each link itself, and yields an open folder and a
 * name in it; later calls work relative to that folder. For a regular file OutputFile writes
 * through a DescriptorBuffer into a partial file in the same folder, and commit() renames it over
 * the target. Without commit() the destructor removes the partial file. Devices and pipes are
 * opened and written directly.
 */
#include "report/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>

namespace tqmapper::report {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's ELOOP
// How many partial names are tried before giving up with EEXIST.
constexpr int kMaxAttempts = 100;

[[noreturn]] void cannot_write(int error) {
  throw OutputError(std::string("cannot write the file: ") + std::strerror(error));
}

// Owns one descriptor and closes it at the end; -1 means it holds none.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  // Swapping leaves the old descriptor in `other`, which closes it when it goes. In resolve() the
  // next folder is thus opened relative to the old one before the old one is closed.
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

Descriptor open_folder(int at, const char* path) {
  // O_PATH gives a handle for lookups without needing read permission on the folder. O_DIRECTORY
  // makes the open fail on a link, which O_PATH with O_NOFOLLOW alone would open as itself.
  Descriptor folder(::openat(at, path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) cannot_write(errno);
  return folder;
}

// Where a path leads: the open folder, the name in it, and what the name
// holds (never a link); nothing when there is no such file yet.
struct Place {
  Descriptor folder;
  std::string name;
  std::optional<struct stat> found;
};

// Empty names are skipped, so "a//b/" gives "a" and "b". The trailing slash is lost here, which is
// why resolve() tests for it separately.
std::deque<std::string> names_in(std::string_view path) {
  std::deque<std::string> names;
  for (size_t at = 0; at < path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

std::string read_link(int folder, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (length < 0) cannot_write(errno);
  // readlinkat cuts a long target short without an error, so a completely filled buffer counts as
  // too long.
  if (static_cast<size_t>(length) >= target.size()) cannot_write(ENAMETOOLONG);
  target.resize(static_cast<size_t>(length));
  // After this, resolve() may look at the target's first and last characters.
  if (target.empty()) cannot_write(ENOENT);
  return target;
}

// A link is followed when it is the writer's own, or lies in a folder of the
// writer's own that is not sticky: anyone else who could plant it there chose
// the file it would have us overwrite.
void check_link(const struct stat& link, int folder, const std::string& shown) {
  const uid_t writer = ::geteuid();
  if (link.st_uid == writer) return;
  // The owner is read from the open folder and not by its path, so it is the same folder in which
  // the link was found.
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) cannot_write(errno);
  if (holder.st_uid == writer && (holder.st_mode & S_ISVTX) == 0) return;
  throw OutputError("not following the link " + shown + ": it belongs to another user (uid " +
                    std::to_string(link.st_uid) + ") and lies in " +
                    ((holder.st_mode & S_ISVTX) != 0 ? "a sticky folder" : "another user's folder") +
                    "; name the file it leads to instead");
}

// Walks `path` a name at a time from an open folder, never following a link
// the kernel would follow for us unchecked.
Place resolve(const std::string& path) {
  if (path.empty()) cannot_write(ENOENT);
  if (path.back() == '/') cannot_write(EISDIR);
  Descriptor folder = open_folder(AT_FDCWD, path.front() == '/' ? "/" : ".");
  // The names still to be walked. Following a link puts the names of its target in front, so a
  // link at any place in the path is handled by the same loop.
  std::deque<std::string> left = names_in(path);
  std::string shown = path.front() == '/' ? "/" : "";
  for (int links = 0;;) {
    if (left.empty()) cannot_write(EISDIR);
    const std::string name = std::move(left.front());
    left.pop_front();
    const bool last = left.empty();
    if (last && (name == "." || name == "..")) cannot_write(EISDIR);
    shown += (shown.empty() || shown.back() == '/' ? "" : "/") + name;
    struct stat found {};
    if (::fstatat(folder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      // Only the last name may be missing, as the file is yet to be made; a missing folder on the
      // way is an error.
      if (errno == ENOENT && last) return {std::move(folder), name, std::nullopt};
      cannot_write(errno);
    }
    if (S_ISLNK(found.st_mode)) {
      if (++links > kMaxLinks) cannot_write(ELOOP);
      check_link(found, folder.get(), shown);
      const std::string target = read_link(folder.get(), name);
      if (last && target.back() == '/') cannot_write(EISDIR);
      std::deque<std::string> names = names_in(target);
      // For "a/b/c" with b leading to "x/y", `left` holds "c" here and becomes "x", "y", "c".
      left.insert(left.begin(), names.begin(), names.end());
      if (target.front() == '/') {
        folder = open_folder(AT_FDCWD, "/");
        shown.assign(1, '/');
      } else {
        // A relative target starts from the folder holding the link, so `folder` stays and only
        // the link's name is cut from `shown`: "a/b" becomes "a/".
        shown.resize(shown.size() - name.size());
      }
      continue;
    }
    if (last) return {std::move(folder), name, found};
    if (!S_ISDIR(found.st_mode)) cannot_write(ENOTDIR);
    folder = open_folder(folder.get(), name.c_str());
  }
}

OutputIdentity identity_of(const struct stat& file) { return {file.st_dev, file.st_ino, "", file.st_mode & S_IFMT}; }

// `name` cut to at most `room` bytes, at a character's start.
std::string fitted(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  // name[cut] is the first byte to be dropped. While that is a UTF-8 continuation byte the cut
  // moves back: "aé" is three bytes, and with room for two only "a" is kept.
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

}  // namespace

// At least one byte of buffer, since overflow() stores its character right after draining.
DescriptorBuffer::DescriptorBuffer(int descriptor, size_t buffer_bytes)
    : descriptor_(descriptor), buffer_(std::max<size_t>(buffer_bytes, 1)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Bytes still pending are not written here, so the stream has to be flushed first, as commit()
// does.
DescriptorBuffer::~DescriptorBuffer() = default;

// write may take only part of the data, so it is repeated for the rest, and again after an
// interruption. A result of zero counts as EIO, or the loop might never end. The reason is stored
// before throwing, because a stream may swallow the exception and just set its badbit.
void DescriptorBuffer::write_all(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      reason_ = std::strerror(error);
      cannot_write(error);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

bool DescriptorBuffer::drain() {
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  // The buffer is emptied before the write, so that bytes whose write failed are not sent again by
  // a later flush.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  write_all(buffer_.data(), pending);
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  drain();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* data, std::streamsize size) {
  const auto bytes = static_cast<size_t>(size);
  if (bytes <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, bytes);
    pbump(static_cast<int>(size));
    return size;
  }
  // What is pending goes out first to keep the order. Then a piece under half the buffer is
  // copied, and a larger one is written directly: with a buffer of 65536 bytes, 32767 are copied
  // and 32768 are not.
  drain();
  if (bytes < buffer_.size() / 2) {
    std::memcpy(pptr(), data, bytes);
    pbump(static_cast<int>(size));
  } else {
    write_all(data, bytes);
  }
  return size;
}

int DescriptorBuffer::sync() {
  drain();
  return 0;
}

std::optional<OutputIdentity> output_identity(const std::string& path) {
  try {
    const Place place = resolve(path);
    if (place.found) return identity_of(*place.found);
    struct stat folder {};
    if (::fstat(place.folder.get(), &folder) != 0) return std::nullopt;
    // A file not made yet has no inode, so its folder's device and inode stand in, together with
    // the name.
    return OutputIdentity{folder.st_dev, folder.st_ino, place.name, 0};
  } catch (const OutputError&) {
    return std::nullopt;
  }
}

std::optional<OutputIdentity> file_identity(int descriptor) {
  struct stat file {};
  if (::fstat(descriptor, &file) != 0) return std::nullopt;
  return identity_of(file);
}

std::optional<OutputIdentity> file_identity(const std::string& path) {
  struct stat file {};
  // stat follows links by itself, without the rules of check_link that output_identity applies.
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  return identity_of(file);
}

OutputFile::OutputFile(const std::string& path) {
  try {
    open_path(path);
  } catch (...) {
    // A constructor that throws runs no destructor, so whatever open_path had opened is let go
    // here.
    release();
    throw;
  }
  buffer_ = std::make_unique<DescriptorBuffer>(descriptor_);
  // rdbuf() also clears the stream's error state, so it comes before exceptions(), which throws at
  // once if badbit is set. From then on a failed write reaches the caller as an exception.
  stream_.rdbuf(buffer_.get());
  stream_.exceptions(std::ios::badbit);
}

void OutputFile::open_path(const std::string& path) {
  Place place = resolve(path);
  folder_ = place.folder.release();
  target_name_ = place.name;
  if (place.found && !S_ISREG(place.found->st_mode)) {
    // A device or a pipe is written as it is; O_NOFOLLOW in case a link took its place.
    descriptor_ = ::openat(folder_, target_name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) cannot_write(errno);
    struct stat opened {};
    if (::fstat(descriptor_, &opened) != 0) cannot_write(errno);
    // The open neither creates nor truncates, so a regular file found here has not been changed.
    if (S_ISREG(opened.st_mode)) throw OutputError("cannot write the file: it was replaced while it was opened");
  } else {
    if (place.found) kept_mode_ = place.found->st_mode & 0777;
    create_partial(place.name, place.found.has_value());
  }
}

void OutputFile::create_partial(const std::string& name, bool replaces_a_file) {
  const long name_max = ::fpathconf(folder_, _PC_NAME_MAX);
  const size_t longest = name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string&&.
    std::string suffix(".partial-");
    suffix.append(std::to_string(::getpid()));
    if (attempt > 0) suffix.append(1, '-').append(std::to_string(attempt));
    // The name is shortened to leave room for the suffix: with a limit of 255 bytes and
    // ".partial-123", which is 12, up to 243 bytes of it remain.
    const std::string partial = fitted(name, longest > suffix.size() ? longest - suffix.size() : 0) + suffix;
    // A file that replaces another is private until it takes the other's bits.
    const SignalsHeld held;
    // O_EXCL fails if the name exists in any form, even as a link, and the loop then tries the
    // next name.
    descriptor_ = ::openat(folder_, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           replaces_a_file ? 0600 : 0666);
    if (descriptor_ >= 0) {
      struct stat made {};
      ::fstat(descriptor_, &made);  // cannot fail on a descriptor just opened
      // Device and inode let partial_is_ours() tell later whether the name still leads to this
      // file.
      partial_device_ = made.st_dev;
      partial_inode_ = made.st_ino;
      partial_name_ = partial;
      removed_on_signal_.emplace(folder_, partial_name_);
      return;
    }
    if (errno != EEXIST) cannot_write(errno);
  }
  cannot_write(EEXIST);
}

bool OutputFile::partial_is_ours() const noexcept {
  struct stat named {};
  return ::fstatat(folder_, partial_name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == partial_device_ && named.st_ino == partial_inode_;
}

void OutputFile::forget_partial() noexcept {
  removed_on_signal_.reset();
  partial_name_.clear();
}

void OutputFile::remove_partial() noexcept {
  // An empty name means there is nothing to remove: a device or pipe is being written, or the
  // partial file was already renamed or given up.
  if (partial_name_.empty()) return;
  const SignalsHeld held;
  // Whoever can write the folder may have put something else under the name.
  if (partial_is_ours()) ::unlinkat(folder_, partial_name_.c_str(), 0);
  forget_partial();
}

void OutputFile::commit() {
  stream_.flush();
  // The mode is set before the rename, so the target never appears under its name with the
  // temporary 0600.
  if (kept_mode_ && ::fchmod(descriptor_, *kept_mode_) != 0) cannot_write(errno);
  // Taken out of the member before closing, so that release() does not close it a second time if
  // this fails.
  const int descriptor = std::exchange(descriptor_, -1);
  if (::close(descriptor) != 0) cannot_write(errno);  // where NFS reports a failed write
  if (partial_name_.empty()) return;
  const SignalsHeld held;
  if (!partial_is_ours()) {
    forget_partial();
    throw OutputError("cannot write the file: the file it was written into was replaced from outside");
  }
  // A rename within one folder is atomic: others see the old file or the whole new one. If it
  // fails, partial_name_ is still set and the destructor removes the partial file.
  if (::renameat(folder_, partial_name_.c_str(), folder_, target_name_.c_str()) != 0) cannot_write(errno);
  forget_partial();
}

// The partial file goes first, because unlinkat needs folder_ still open. Everything is reset on
// the way, so a second call does nothing.
void OutputFile::release() noexcept {
  remove_partial();
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

OutputFile::~OutputFile() { release(); }

}  // namespace tqmapper::report
