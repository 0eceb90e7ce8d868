// File services as the server uses them. Names are DOS-style: a backslash is a
// directory separator and every component is matched ignoring ASCII case.
// Every failure throws KveldorError with its error number. Files are opened
// for one use; a handle closes its file when it goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kveldor {

// A text file read line by line. A line ends at CR LF, a lone LF or a lone CR;
// a Ctrl-Z byte ends the file.
class TextReader {
 public:
  virtual ~TextReader() = default;
  virtual bool AtEnd() = 0;
  // Throws error 62 when the file is at its end.
  virtual std::string ReadLine() = 0;
};

// A file opened for appending: every write goes to its end.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual uint64_t Length() = 0;
};

// A file opened for raw reading (and, where asked for, writing in place).
class RawFile {
 public:
  virtual ~RawFile() = default;
  virtual uint64_t Length() = 0;
  // Reads count bytes from the current position into out; error 62 past the
  // end. The caller's buffer need not be initialized.
  virtual void ReadInto(char* out, size_t count) = 0;
  // The same, returned as text.
  std::string Read(size_t count) {
    std::string text(count, '\0');
    ReadInto(text.data(), count);
    return text;
  }
  virtual void WriteAt(uint64_t offset, std::string_view bytes) = 0;
};

// An exclusive advisory lock, held until the handle goes away.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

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
  virtual void Remove(const std::string& name) = 0;
  // Cuts a file back to length bytes (only ever to a length it had before).
  virtual void Truncate(const std::string& name, uint64_t length) = 0;
  // Takes an exclusive lock on an existing file; nullptr when another holder has it.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& name) = 0;
};

}  // namespace kveldor
