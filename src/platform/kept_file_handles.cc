#include "platform/kept_file_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/mapped_look.h"

namespace kveldor {
namespace {

// Appended bytes whose write-back is started in one go.
constexpr size_t kWriteBackStep = 256 * 1024;

void WriteAll(int fd, std::string_view bytes, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = positioned ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + done)
                           : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KveldorError(ErrorNumberForErrno(errno, false));
    }
    done += static_cast<size_t>(n);
  }
}

struct stat StatOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw KveldorError(ErrorNumberForErrno(errno, false));
  return st;
}

uint64_t LengthOf(int fd) { return static_cast<uint64_t>(StatOf(fd).st_size); }

class RealAppendFile : public AppendFile {
 public:
  RealAppendFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> path, uint64_t length_at_open)
      : file_(std::move(file)), path_(std::move(path)), length_at_open_(length_at_open) {}
  uint64_t Write(std::string_view bytes) override;
  uint64_t Length() override;
  void Sync() override;
  FileIdentity Identity() override { return file_->Identity(); }

 private:
  uint64_t EndOfLastWrite();
  void CutBack(size_t done);
  int fd() const { return file_->fd.get(); }

  std::shared_ptr<KeptDescriptor> file_;
  std::shared_ptr<KeptName> path_;  // null when the file is not kept
  uint64_t length_at_open_;
  bool used_ = false;  // a write or a length taken: the length at open is history
};

class RealRawFile : public RawFile {
 public:
  RealRawFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> path, uint64_t length_at_open)
      : file_(std::move(file)), path_(std::move(path)), length_at_open_(length_at_open) {}
  uint64_t Length() override;
  void ReadInto(char* out, size_t count) override;
  void Seek(uint64_t offset) override { pos_ = offset; }
  void WriteAt(uint64_t offset, std::string_view bytes) override;
  FileIdentity Identity() override { return file_->Identity(); }
  void Look(size_t count, Looker look, void* context) override;

 private:
  std::shared_ptr<KeptDescriptor> file_;
  std::shared_ptr<KeptName> path_;
  uint64_t length_at_open_;
  bool used_ = false;
  uint64_t pos_ = 0;
};

uint64_t RealAppendFile::Write(std::string_view bytes) {
  used_ = true;
  if (bytes.empty()) return LengthOf(fd());
  if (path_) path_->Written();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      if (done > 0) CutBack(done);
      throw KveldorError(ErrorNumberForErrno(e, false));
    }
    done += static_cast<size_t>(n);
  }
  const uint64_t end = EndOfLastWrite();
  // The disk gets the appended bytes on their way while the run goes on, so
  // that the sync before the request file goes has little left to wait for.
  // Only when the write-back starts changes; a failure here changes nothing.
  file_->unstarted += bytes.size();
  if (file_->unstarted >= kWriteBackStep) {
    file_->unstarted = 0;
    sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return end;
}

// The first length asked for before any write is the one the open found.
uint64_t RealAppendFile::Length() {
  if (!std::exchange(used_, true)) return length_at_open_;
  return LengthOf(fd());
}

void RealAppendFile::Sync() {
  while (fdatasync(fd()) != 0)
    if (errno != EINTR) throw KveldorError(ErrorNumberForErrno(errno, false));
}

// Under O_APPEND the file offset is left just past the bytes the last write()
// put at the file's end, whoever else appends.
uint64_t RealAppendFile::EndOfLastWrite() {
  const off_t end = lseek(fd(), 0, SEEK_CUR);
  if (end < 0) throw KveldorError(ErrorNumberForErrno(errno, false));
  return static_cast<uint64_t>(end);
}

// Takes back the done bytes of a write that failed part-way, only when the
// file still ends with them: bytes another process appended after them are
// never cut. Nothing more can be done when this fails too.
void RealAppendFile::CutBack(size_t done) {
  const off_t end = lseek(fd(), 0, SEEK_CUR);
  struct stat st;
  if (end < static_cast<off_t>(done) || fstat(fd(), &st) != 0 || st.st_size != end) return;
  if (ftruncate(fd(), end - static_cast<off_t>(done)) != 0) return;
}

uint64_t RealRawFile::Length() {
  if (!std::exchange(used_, true)) return length_at_open_;
  return LengthOf(file_->fd.get());
}

void RealRawFile::ReadInto(char* out, size_t count) {
  used_ = true;
  if (ReadUpTo(file_->fd.get(), out, count, static_cast<off_t>(pos_)) != count) throw KveldorError(err::kInputPastEnd);
  pos_ += count;
}

void RealRawFile::WriteAt(uint64_t offset, std::string_view bytes) {
  used_ = true;
  if (path_) path_->Written();
  WriteAll(file_->fd.get(), bytes, static_cast<off_t>(offset), true);
}

// A file opened for reading only is looked at in place through its kept
// mapping: no copy. When that does not show what a read would, the bytes are
// read as any other handle reads them.
void RealRawFile::Look(size_t count, Looker look, void* context) {
  used_ = true;
  if (LookInPlace(*file_, count, look, context)) return;
  RawFile::Look(count, look, context);
}

}  // namespace

std::unique_ptr<AppendFile> MakeKeptAppendFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> name,
                                               uint64_t length_at_open) {
  return std::make_unique<RealAppendFile>(std::move(file), std::move(name), length_at_open);
}

std::unique_ptr<RawFile> MakeKeptRawFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> name,
                                         uint64_t length_at_open) {
  return std::make_unique<RealRawFile>(std::move(file), std::move(name), length_at_open);
}

}  // namespace kveldor
