#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/io/file_error.hpp>

// Seekable byte streams over files and memory, used by the project archive
// and by the one helper that replaces files.
namespace varnoke {

// A seekable byte sink. The archive writer takes it over and calls close()
// once, last, on success; on failure it is destroyed without close().
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual FileResult<Unit> write(const void* data, std::size_t size) = 0;
  // Moves the write position to an absolute offset no larger than the size written.
  virtual FileResult<Unit> seek(uint64_t offset) = 0;
  virtual uint64_t position() const = 0;
  // Flushes, syncs to storage and releases the handle, each step checked.
  virtual FileResult<Unit> close() = 0;
  // Sets the permission bits of the file being written; a sink that is no
  // file has none and succeeds.
  virtual FileResult<Unit> set_permissions(uint32_t /*mode*/) { return Unit{}; }
};

// A seekable byte source.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `size` bytes at the current position; 0 at the end.
  virtual FileResult<std::size_t> read(void* data, std::size_t size) = 0;
  virtual FileResult<Unit> seek(uint64_t offset) = 0;
  virtual FileResult<uint64_t> size() = 0;
};

// Buffered (8 KiB) file streams. create_file_writer empties an existing file.
FileResult<std::unique_ptr<ByteWriter>> create_file_writer(const std::filesystem::path& path);
// Like create_file_writer, but fails (EEXIST) when the name is taken and never
// follows a symbolic link: for temporary names in a user's folder.
FileResult<std::unique_ptr<ByteWriter>> create_new_file_writer(const std::filesystem::path& path);
FileResult<std::unique_ptr<ByteReader>> open_file_reader(const std::filesystem::path& path);

// In-memory streams, for tests and callers holding the bytes already.
class MemoryWriter final : public ByteWriter {
 public:
  // `out` receives the bytes; it must outlive the writer.
  explicit MemoryWriter(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
  FileResult<Unit> write(const void* data, std::size_t size) override;
  FileResult<Unit> seek(uint64_t offset) override;
  uint64_t position() const override { return pos_; }
  FileResult<Unit> close() override { return Unit{}; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pos_ = 0;
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  FileResult<std::size_t> read(void* data, std::size_t size) override;
  FileResult<Unit> seek(uint64_t offset) override;
  FileResult<uint64_t> size() override { return uint64_t{bytes_.size()}; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

}  // namespace varnoke
