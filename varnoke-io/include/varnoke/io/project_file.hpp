#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <varnoke/core/project.hpp>
#include <varnoke/core/result.hpp>
#include <varnoke/io/file_error.hpp>

// The ".vnk" project file: a zip archive holding "project.json", each floor's
// plan image and the PDF it came from.
namespace varnoke {

// [SECTION] Stored plans and project files

// An encoded plan image exactly as imported: never re-encoded here.
struct RasterBytes {
  std::string ext;  // lower case, "png" or "jpg" from the import
  std::vector<uint8_t> bytes;
  bool operator==(const RasterBytes&) const = default;
};

// Immutable bytes whose copies share one buffer, so the floors made from the
// pages of one PDF (up to 40) hold the PDF once. Compared by content.
class SharedBytes {
 public:
  SharedBytes() : p_(std::make_shared<const std::vector<uint8_t>>()) {}
  SharedBytes(std::vector<uint8_t> bytes) : p_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  const std::vector<uint8_t>& operator*() const { return *p_; }
  const std::vector<uint8_t>* operator->() const { return p_.get(); }
  operator std::span<const uint8_t>() const { return *p_; }
  bool shares_buffer_with(const SharedBytes& o) const { return p_ == o.p_; }
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
  friend bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) { return *a.p_ == b; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> p_;
};

// One floor's plan as the archive holds it. A plain value; the PDF bytes are
// shared between copies (they are never changed).
struct StoredPlan {
  std::optional<RasterBytes> raster;  // absent: the floor has no plan image
  std::optional<SharedBytes> pdf;     // the whole source PDF, absent for PNG/JPEG plans
  uint64_t page = 0;                        // zero-based PDF page the raster shows
  bool operator==(const StoredPlan&) const = default;
};

// A project with one StoredPlan per floor, in floor order.
struct ProjectFile {
  Project project;
  std::vector<StoredPlan> plans;
  bool operator==(const ProjectFile&) const = default;
};

inline constexpr const char* kProjectFormat = "varnoke-project";
inline constexpr const char* kLegacyProjectFormat = "ambertide-project";
inline constexpr uint32_t kProjectFormatVersion = 3;
inline constexpr const char* kProjectGenerator = "Varnoke Heatmap 0.2.0";
inline constexpr const char* kProjectExtension = "vnk";
inline constexpr const char* kLegacyProjectExtension = "amtide";
inline constexpr const char* kProjectTempExtension = "vnk.tmp";

// Entries read from an archive are refused past these uncompressed sizes,
// counted while inflating (the sizes an archive declares are not trusted).
inline constexpr uint64_t kMaxProjectJsonBytes = uint64_t{256} << 20;
inline constexpr uint64_t kMaxPlanEntryBytes = uint64_t{512} << 20;

// [SECTION] Byte streams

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

// [SECTION] Project archive

// Writes the whole archive and finishes it; the writer is released before
// returning. Fails with Json, before anything is written, when a number the
// file requires is not finite or a text is not valid UTF-8.
FileResult<Unit> write_project_file(const ProjectFile& file, std::unique_ptr<ByteWriter> writer);

// Reads a whole archive; no partial result on failure. Access-point ids that
// repeat are renumbered (the first keeps its id, later ones get the next free id).
FileResult<ProjectFile> read_project_file(std::unique_ptr<ByteReader> reader);

// Writes to `path` with its extension replaced by "vnk.tmp", syncs, and then
// renames over `path`. On any failure `path` keeps its previous content.
FileResult<Unit> save_project_file(const ProjectFile& file, const std::filesystem::path& path);
FileResult<ProjectFile> open_project_file(const std::filesystem::path& path);

// "office.vnk" and "office.amtide" -> "office.vnk.tmp"; "office" -> "office.vnk.tmp".
std::filesystem::path project_temp_path(const std::filesystem::path& path);

}  // namespace varnoke
