#include "platform/kept_text_reader.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/error.h"

namespace kveldor {
namespace {

// A text file of at most this many bytes is read whole in one read.
constexpr size_t kLargestWholeText = 64 * 1024;

class RealTextReader : public TextReader {
 public:
  // Reads the file through the descriptor from its start.
  explicit RealTextReader(std::shared_ptr<KeptDescriptor> file)
      : file_(std::move(file)), storage_(new char[kBufferSize]) {}
  // Reads a text already in memory: the whole file, taken from identity.
  // Holds a text already read whole (the identity that of the file read).
  // The descriptor it was read through stays open with the reader, so that
  // while it lives no other file can be given the file's inode number and
  // pass for it.
  RealTextReader(std::string text, FileIdentity identity, std::shared_ptr<KeptDescriptor> held)
      : text_(std::move(text)), in_memory_(true), identity_(identity), held_(std::move(held)) {}

  bool AtEnd() override { return !Fill(); }

  std::string ReadLine() override {
    if (!Fill()) throw KveldorError(err::kInputPastEnd);
    std::string line;
    for (;;) {
      if (!Fill()) return line;
      const char* start = data_ + pos_;
      size_t avail = end_ - pos_;
      size_t i = 0;
      while (i < avail && start[i] != '\r' && start[i] != '\n' && start[i] != kCtrlZ) ++i;
      line.append(start, std::min(i, limit_ - line.size()));
      pos_ += i;
      if (i == avail) continue;
      char c = data_[pos_];
      if (c == kCtrlZ) {
        ended_ = true;
        return line;
      }
      ++pos_;
      if (c == '\r' && Fill() && data_[pos_] == '\n') ++pos_;
      return line;
    }
  }

  void LimitLineLength(size_t limit) override { limit_ = limit; }
  FileIdentity Identity() override { return file_ ? file_->Identity() : identity_; }

 private:
  // Makes at least one byte available; false at the end of the file or at Ctrl-Z.
  bool Fill() {
    if (ended_) return false;
    if (pos_ < end_) {
      if (data_[pos_] == kCtrlZ) ended_ = true;
      return !ended_;
    }
    size_t n = 0;
    if (in_memory_) {
      if (!text_given_) {
        data_ = text_.data();
        n = text_.size();
        text_given_ = true;
      }
    } else {
      n = ReadSome();
      data_ = storage_.get();
    }
    pos_ = 0;
    end_ = n;
    if (n == 0) ended_ = true;
    else if (data_[0] == kCtrlZ) ended_ = true;
    return !ended_;
  }
  size_t ReadSome() {
    const size_t n = ReadUpTo(file_->fd.get(), storage_.get(), kBufferSize, static_cast<off_t>(offset_));
    offset_ += n;
    return n;
  }

  static constexpr size_t kBufferSize = 64 * 1024;
  std::shared_ptr<KeptDescriptor> file_;
  uint64_t offset_ = 0;  // of the next read: the descriptor may be shared
  // Left uninitialized: only the bytes a read has filled are ever looked at.
  std::unique_ptr<char[]> storage_;
  std::string text_;
  bool in_memory_ = false;
  bool text_given_ = false;
  FileIdentity identity_;
  std::shared_ptr<KeptDescriptor> held_;
  const char* data_ = nullptr;
  size_t pos_ = 0, end_ = 0;
  size_t limit_ = std::numeric_limits<size_t>::max();
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<TextReader> ReadKeptText(std::shared_ptr<KeptDescriptor> file, const struct stat& st) {
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kLargestWholeText)
    return std::make_unique<RealTextReader>(std::move(file));
  // A small file is read whole at once. One byte more than the stat found
  // shows a file that grew meanwhile: that one is read as it comes.
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  text.resize(ReadUpTo(file->fd.get(), text.data(), text.size(), 0, true));
  if (text.size() > static_cast<size_t>(st.st_size)) return std::make_unique<RealTextReader>(std::move(file));
  const FileIdentity identity = file->Identity();
  return std::make_unique<RealTextReader>(std::move(text), identity, std::move(file));
}

}  // namespace kveldor
