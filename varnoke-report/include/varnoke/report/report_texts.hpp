#pragma once

#include <string>
#include <vector>

#include <varnoke/core/analysis.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/core/text_format.hpp>  // fixed_text
#include <varnoke/report/band_report.hpp>
#include <varnoke/report/pdfdoc.hpp>

// The report's data-dependent sentences and table cells, in the report's own
// language (never the interface's). Pure functions; any thread.
namespace varnoke {

// The report's status colours; a fraction is GOOD from 0.95, WARN from 0.8,
// BAD below.
inline constexpr pdf::Rgb GOOD{0.09f, 0.64f, 0.29f};
inline constexpr pdf::Rgb WARN{0.85f, 0.47f, 0.02f};
inline constexpr pdf::Rgb BAD{0.86f, 0.15f, 0.15f};
pdf::Rgb status_colour(float fraction);

// The recommendation sentence of a finding and the colour of its note.
std::string describe_finding(const DesignFinding& finding, Lang lang);
pdf::Rgb finding_colour(const DesignFinding& finding);

struct MapKindText {
  std::string title;
  std::string caption;
};
// Title and caption of a heat-map figure; captions of ApCount, Overlap and
// MeetsRequirements carry the project's requirements.
MapKindText describe_map_kind(HeatmapMetric kind, const Project& project, Lang lang);

// "Results by band" cells: [floor,] band, enabled radios in the band,
// coverage %, gaps, overlap %.
std::vector<std::string> band_result_rows(const std::string& floor_name, const std::vector<AccessPoint>& aps,
                                          const BandReport& report, bool multi_floor);
// Inventory cells: name, [floor,] model, position, mounting, radios (one line
// per radio).
std::vector<std::string> format_inventory_row(const std::string& floor_name, const AccessPoint& ap,
                                              bool multi_floor, Lang lang);

// Enabled radios of the access points whose channel is in `band`.
uint64_t enabled_radios_in_band(const std::vector<AccessPoint>& aps, Band band);

}  // namespace varnoke
