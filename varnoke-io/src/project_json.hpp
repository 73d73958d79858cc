#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varnoke/core/project.hpp>
#include <varnoke/io/file_error.hpp>

#include "json_messages.hpp"

// "project.json" and "floorplan-source.json": the header around the project,
// the JSON form of ProjectRepr, and a floor's source information.
namespace varnoke {

// The header of "project.json" as read; "generator" and unknown members are skipped.
struct HeaderIn {
  std::string format;
  uint32_t format_version = 0;
  Json project;
};

// A floor's "floorplan-source.json".
struct SourceInfo {
  uint64_t page = 0;
  std::optional<uint64_t> same_as;  // earlier floor holding the same PDF
  bool operator==(const SourceInfo&) const = default;
};

// Values the tree of "project.json" may hold: far above any real project
// (a wall is about a dozen, a survey reading six).
inline constexpr std::size_t kMaxProjectJsonValues = 4'000'000;

// Parses the document and reads its header; messages carry line and column.
// Members that no record reads are skipped unbuilt.
// `max_values` is a seam for tests.
FileResult<HeaderIn> read_header(std::string_view text, std::size_t max_values = kMaxProjectJsonValues);
FileResult<SourceInfo> read_source_info(std::string_view text);

// Builds the ProjectRepr from the value of "project". Messages carry no position.
ReadError read_project_repr(const Json& value, ProjectRepr& out);

// The whole "project.json" text. Fails with Json when a value could not be
// read back (a non-finite required number, a text that is not UTF-8).
FileResult<std::string> project_json_text(const ProjectRepr& repr);
// {"page":N} or {"page":N,"same_as":J}.
std::string source_info_text(const SourceInfo& info);

}  // namespace varnoke
