// File and memory byte streams.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <varnoke/io/byte_streams.hpp>

namespace varnoke {
namespace {

// Requests of at least this size that the buffered bytes cannot serve go straight between the
// caller's memory and the descriptor.
constexpr std::size_t kBufferSize = 8192;

// write(2) may take fewer bytes than asked, so the loop advances by what was taken and goes on. On
// an error, part of the data may already be in the file.
FileResult<Unit> write_all(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(FileError::from_errno(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Unit{};
}

// Owns the descriptor. pos_ is the logical position and counts bytes still waiting in buffer_;
// they reach the file when a write overflows the buffer, or on seek or close.
class FileWriter final : public ByteWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  // Does not flush: bytes still in buffer_ are dropped, so a writer must be finished with close()
  // and its result checked.
  ~FileWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  FileResult<Unit> write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With 8000 bytes pending, a write of 500 would make 8500, so the 8000 go out first and the
    // 500 are buffered. The flush also keeps the order right for a direct write, which needs an
    // empty buffer.
    if (buffer_.size() + size > kBufferSize) {
      if (auto r = flush(); !r) return r;
    }
    if (size >= kBufferSize) {
      if (auto r = write_all(fd_, bytes, size); !r) return r;
    } else {
      buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
    pos_ += size;
    return Unit{};
  }

  FileResult<Unit> seek(uint64_t offset) override {
    // The pending bytes belong at the old offset and must be written before the descriptor moves.
    if (auto r = flush(); !r) return r;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return err(FileError::from_errno(errno));
    pos_ = offset;
    return Unit{};
  }

  uint64_t position() const override { return pos_; }

  FileResult<Unit> set_permissions(uint32_t mode) override {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return err(FileError::from_errno(errno));
    return Unit{};
  }

  FileResult<Unit> close() override {
    if (auto r = flush(); !r) return r;
    if (::fsync(fd_) != 0) return err(FileError::from_errno(errno));
    const int fd = fd_;
    // Given up before ::close, so the destructor cannot close the same number again, even when
    // ::close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return err(FileError::from_errno(errno));
    return Unit{};
  }

 private:
  FileResult<Unit> flush() {
    if (buffer_.empty()) return Unit{};
    auto r = write_all(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return r;
  }

  int fd_;
  std::vector<uint8_t> buffer_;
  uint64_t pos_ = 0;
};

// Reads with pread at its own pos_, so a seek is only an assignment. buffer_ mirrors buf_len_ file
// bytes from buf_start_ and stays usable across seeks.
class FileReader final : public ByteReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  ~FileReader() override { ::close(fd_); }

  // Loops until the request is filled; a count below `size` means the end of the file was reached.
  FileResult<std::size_t> read(void* data, std::size_t size) override {
    auto* out = static_cast<uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
      // With bytes 0 to 8191 buffered and pos_ at 8000, a request for 500 copies 192 here, then
      // refills at 8192 for the other 308.
      if (pos_ >= buf_start_ && pos_ < buf_start_ + buf_len_) {
        const std::size_t at = static_cast<std::size_t>(pos_ - buf_start_);
        const std::size_t n = std::min(size - done, buf_len_ - at);
        std::memcpy(out + done, buffer_ + at, n);
        done += n;
        pos_ += n;
        continue;
      }
      if (size - done >= kBufferSize) {
        auto n = pread_some(out + done, size - done);
        if (!n) return n;
        if (*n == 0) break;
        done += *n;
        pos_ += *n;
        continue;
      }
      // The window is emptied before the read, so a failed or empty pread leaves no old bytes
      // posing as data of the new start.
      buf_start_ = pos_;
      buf_len_ = 0;
      auto n = pread_some(buffer_, kBufferSize);
      if (!n) return n;
      if (*n == 0) break;
      buf_len_ = *n;
    }
    return done;
  }

  FileResult<Unit> seek(uint64_t offset) override {
    pos_ = offset;
    return Unit{};
  }

  FileResult<uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return err(FileError::from_errno(errno));
    return static_cast<uint64_t>(st.st_size);
  }

 private:
  // Leaves pos_ alone; the caller decides whether the bytes advance it. Zero means end of file.
  FileResult<std::size_t> pread_some(uint8_t* out, std::size_t size) {
    for (;;) {
      const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(pos_));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return err(FileError::from_errno(errno));
    }
  }

  int fd_;
  uint8_t buffer_[kBufferSize];
  uint64_t buf_start_ = 0;
  std::size_t buf_len_ = 0;
  uint64_t pos_ = 0;
};

}  // namespace

// O_TRUNC discards an existing file's content at the moment of opening.
FileResult<std::unique_ptr<ByteWriter>> create_file_writer(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return err(FileError::from_errno(errno));
  return std::unique_ptr<ByteWriter>(std::make_unique<FileWriter>(fd));
}

// O_EXCL makes this fail when the name already exists, symbolic links included, so no existing
// file is written into.
FileResult<std::unique_ptr<ByteWriter>> create_new_file_writer(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return err(FileError::from_errno(errno));
  return std::unique_ptr<ByteWriter>(std::make_unique<FileWriter>(fd));
}

FileResult<std::unique_ptr<ByteReader>> open_file_reader(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(FileError::from_errno(errno));
  return std::unique_ptr<ByteReader>(std::make_unique<FileReader>(fd));
}

// Overwrites from pos_, then appends the rest: with 10 bytes held and pos_ at 8, a write of 5
// replaces 2, appends 3 and leaves pos_ at 13. Needs pos_ within the data, which seek() ensures.
FileResult<Unit> MemoryWriter::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  const std::size_t at = static_cast<std::size_t>(pos_);
  const std::size_t overlap = std::min(size, out_.size() - at);
  std::copy(bytes, bytes + overlap, out_.begin() + static_cast<std::ptrdiff_t>(at));
  out_.insert(out_.end(), bytes + overlap, bytes + size);
  pos_ += size;
  return Unit{};
}

FileResult<Unit> MemoryWriter::seek(uint64_t offset) {
  if (offset > out_.size()) return err(FileError::io("seek past the end of the written data"));
  pos_ = offset;
  return Unit{};
}

FileResult<std::size_t> MemoryReader::read(void* data, std::size_t size) {
  // seek() takes any offset, so this test must come before the subtraction below, which would
  // wrap.
  if (pos_ >= bytes_.size()) return std::size_t{0};
  const std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(pos_));
  std::memcpy(data, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

FileResult<Unit> MemoryReader::seek(uint64_t offset) {
  pos_ = offset;
  return Unit{};
}

}  // namespace varnoke
