#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <varnoke/io/files.hpp>
#include <varnoke/io/project_file.hpp>

// Seams of the project archive for tests: chosen size caps and a chosen writer.
namespace varnoke {

struct ArchiveLimits {
  uint64_t json_bytes = kMaxProjectJsonBytes;   // project.json and floorplan-source.json
  uint64_t plan_bytes = kMaxPlanEntryBytes;     // each raster and PDF
  uint64_t total_bytes = kMaxProjectReadBytes;  // every entry of one read together
};

FileResult<ProjectFile> read_project_file_limited(std::unique_ptr<ByteReader> reader,
                                                  const ArchiveLimits& limits);

FileResult<Unit> save_project_file_with(const ProjectFile& file, const std::filesystem::path& path,
                                        const WriterFactory& create_writer);

// Gives every access point whose id an earlier one (in floor order) already
// has the next free id: one above the highest id of the project.
void renumber_duplicate_ap_ids(Project& project);

}  // namespace varnoke
