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
#include <varnoke/io/byte_streams.hpp>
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
  SharedBytes(std::vector<uint8_t> bytes)
      : p_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  const std::vector<uint8_t>& operator*() const { return *p_; }
  const std::vector<uint8_t>* operator->() const { return p_.get(); }
  operator std::span<const uint8_t>() const { return *p_; }
  bool shares_buffer_with(const SharedBytes& o) const { return p_ == o.p_; }
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }
  friend bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) { return *a.p_ == b; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> p_;
};

// One floor's plan as the archive holds it. A plain value; the PDF bytes are
// shared between copies (they are never changed).
struct StoredPlan {
  std::optional<RasterBytes> raster;  // absent: the floor has no plan image
  std::optional<SharedBytes> pdf;     // the whole source PDF, absent for PNG/JPEG plans
  uint64_t page = 0;                  // zero-based PDF page the raster shows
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
// All entries of one read together: many floors (or many directory records
// naming one entry) must not add up to more than this.
inline constexpr uint64_t kMaxProjectReadBytes = uint64_t{1} << 30;

// [SECTION] Project archive

// Writes the whole archive and finishes it; the writer is released before
// returning. Fails with Json, before anything is written, when a number the
// file requires is not finite or a text is not valid UTF-8.
FileResult<Unit> write_project_file(const ProjectFile& file, std::unique_ptr<ByteWriter> writer);

// Reads a whole archive; no partial result on failure. Access-point ids that
// repeat are renumbered (the first keeps its id, later ones get the next free id).
FileResult<ProjectFile> read_project_file(std::unique_ptr<ByteReader> reader);

// Writes to `path` with its extension replaced by "vnk.tmp", syncs, and then
// renames over `path`. On any failure `path` keeps its previous content and
// the temporary file is removed.
FileResult<Unit> save_project_file(const ProjectFile& file, const std::filesystem::path& path);
FileResult<ProjectFile> open_project_file(const std::filesystem::path& path);

// "office.vnk" and "office.amtide" -> "office.vnk.tmp"; "office" -> "office.vnk.tmp".
std::filesystem::path project_temp_path(const std::filesystem::path& path);

}  // namespace varnoke
