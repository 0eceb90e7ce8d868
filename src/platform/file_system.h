// File services as the server uses them. Names are DOS-style: a backslash is a
// directory separator and every component is matched ignoring ASCII case.
// Every failure throws KveldorError with its error number. Files are opened
// for one use; a handle closes its file when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kveldor {

// Which file an open handle reads: its device and inode (an opaque number pair
// in the twins). A name denotes the file while its identity is the same.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Longest request line kept: the rest of a longer line is skipped up to its
// line end, so one line can never take more memory than this.
inline constexpr size_t kLongestRequestLine = 64 * 1024;

// A text file read line by line. A line ends at CR LF, a lone LF or a lone CR;
// a Ctrl-Z byte ends the file.
class TextReader {
 public:
  virtual ~TextReader() = default;
  virtual bool AtEnd() = 0;
  // Throws error 62 when the file is at its end.
  virtual std::string ReadLine() = 0;
  // From now on a line longer than limit bytes is cut at limit; the rest of it
  // is skipped up to its line end, found by the same rule.
  virtual void LimitLineLength(size_t limit) = 0;
  // The file being read, whatever its name denotes by now.
  virtual FileIdentity Identity() = 0;
};

// A file opened for appending: every write goes to its end.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Appends all the bytes or none: a write that fails part-way (disk full)
  // cuts its own bytes back off while they are still the file's last bytes,
  // then throws. Returns the offset just past the bytes written.
  virtual uint64_t Write(std::string_view bytes) = 0;
  virtual uint64_t Length() = 0;
  // Flushes the bytes written so far to the disk (fdatasync).
  virtual void Sync() = 0;
  // The file this handle appends to, as its open found it. Decorators that
  // do not pass this on report error 57.
  virtual FileIdentity Identity();
};

// A file opened for raw reading (and, where asked for, writing in place).
class RawFile {
 public:
  virtual ~RawFile() = default;
  virtual uint64_t Length() = 0;
  // Reads count bytes from the current position into out; error 62 past the
  // end. The caller's buffer need not be initialized.
  virtual void ReadInto(char* out, size_t count) = 0;
  // Moves the read position to offset.
  virtual void Seek(uint64_t offset) = 0;
  // The same, returned as text.
  std::string Read(size_t count) {
    std::string text(count, '\0');
    ReadInto(text.data(), count);
    return text;
  }
  virtual void WriteAt(uint64_t offset, std::string_view bytes) = 0;
  // Decorators that do not pass this on report error 57.
  virtual FileIdentity Identity();
  // Shows the file's first count bytes to look, which may see them in place
  // rather than copied. When the file turns out cut short under it, look is
  // called again with what a read of them gives, or the read's error 62 is
  // thrown: look must start afresh on each call, and neither throw nor
  // allocate. Here: Seek(0), then ReadInto a buffer of its own.
  using Looker = void (*)(void* context, std::string_view text);
  virtual void Look(size_t count, Looker look, void* context);
};

// A regular file of a directory as a listing finds it.
struct ListedFile {
  std::string name;  // as found in the directory
  uint64_t size = 0;
  int64_t modified_ns = 0;  // its last change of content, nanoseconds since 1970
};

// An exclusive advisory lock, held until the handle goes away.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// What a removal of a name that must still denote a given file did.
enum class RemoveOutcome {
  kRemoved,
  kOtherFile,  // the name denotes another file now (or, for RemoveIfEmpty, one not empty): left alone
  kNoFile,     // the name denotes no file now
  kRefused,    // the file system does not allow it (no write permission, read-only mount)
};

// Every open refuses what is not a regular file (a FIFO, a device, a socket)
// with the error number a directory gets (75), without waiting on it or reading
// it. Opening for reading never creates a file: a name absent in an existing
// folder gives 53, every other failure the number a creating open gives.
// The operations with a default body fail with error 57 unless a file system
// offers them, so a decorator that does not pass one on fails at its first use.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Directory search for one name: true when a regular file of that name exists.
  virtual bool Found(const std::string& name) = 0;
  // Length of an existing regular file, or -1 when there is none.
  virtual int64_t SizeOf(const std::string& name) = 0;
  virtual std::unique_ptr<TextReader> OpenText(const std::string& name) = 0;
  // Opens for appending, creating the file under the name as written when absent.
  virtual std::unique_ptr<AppendFile> OpenAppend(const std::string& name) = 0;
  // Opens for raw reading; with writable, for reading and writing in place,
  // creating the file empty when absent.
  virtual std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) = 0;
  // A removal the file system refuses (no write permission in the folder, a
  // read-only mount) throws 70, and no other failure does.
  virtual void Remove(const std::string& name) = 0;
  // Cuts a file back to length bytes (only ever to a length it had before).
  virtual void Truncate(const std::string& name, uint64_t length) = 0;
  // Takes an exclusive lock on an existing file; nullptr when another holder has it.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& name) = 0;
  // Takes an exclusive lock on an existing directory itself ("" is the working
  // directory), opened for reading: no file is made. nullptr when another
  // holder has it, in this process or another.
  virtual std::unique_ptr<FileLock> TryLockDirectory(const std::string& name);
  // True when the name denotes the file of that identity now.
  virtual bool Denotes(const std::string& name, const FileIdentity& file);
  // Removes the name only when it still denotes the file of that identity.
  // Failures other than a refusal throw as Remove does.
  virtual RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file);
  // The same, only while that file is also empty.
  virtual RemoveOutcome RemoveIfEmpty(const std::string& name, const FileIdentity& file);
  // Removes the name only when it still denotes the file of that identity and
  // nothing has changed the file for at least seconds (its change time lies
  // that far back): a file changed since may be in the middle of a rewrite.
  // True when the name was removed; a refusal gives false, other failures
  // throw as Remove does.
  virtual bool RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds);
  // Flushes a directory's entries (files made, removed, renamed) to the disk.
  virtual void SyncDirectory(const std::string& name);
  // The regular files of a directory ("" is the working directory), in no
  // order; a link counts as what it leads to.
  virtual std::vector<ListedFile> ListFiles(const std::string& directory);
};

}  // namespace kveldor
