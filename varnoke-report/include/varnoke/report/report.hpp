#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/core/project.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/band_report.hpp>
#include <varnoke/report/pdfdoc.hpp>

// The design report: a project turned into an A4 PDF in one language, floor
// by floor so that at most one plan and one floor's grids are held at once.
namespace varnoke {

struct ReportOptions {
  bool compare_with_survey = false;
  uint64_t survey_index = 0;
  std::vector<Band> bands;  // empty: the bands in use
  std::string author;
  std::optional<std::string> date;  // absent: today (UTC)
  uint32_t map_width_px = 1400;
  bool english = false;
  bool operator==(const ReportOptions&) const = default;
};

// One floor of the report as the layout needs it: numbers, zones, findings
// and the maps already encoded; no grids, plan pixels or cache.
struct FloorSection {
  std::string name;
  FloorInfo info;
  FloorPlan plan;
  std::vector<AccessPoint> aps;
  uint64_t wall_count = 0;
  std::vector<BandReport> bands;
  // The floor page's placement figure (multi-floor only) is drawn on this
  // scaled plan when the page's room is known, so its labels read at their
  // size on paper.
  std::shared_ptr<const MapBase> placement_base;
};

// The decoded plan of a floor, asked for once per floor in floor order; null
// when the floor has none or it does not decode. The builder drops it before
// asking for the next one.
using PlanSource = std::function<std::shared_ptr<const Rgba8Image>(std::size_t floor)>;

// "{:04}-{:02}-{:02}" of the UTC day of `now`; a time before 1970 gives
// 1970-01-01.
std::string report_date_text(std::chrono::system_clock::time_point now);

// The laid-out report, ready for write_pdf (which adds the page furniture).
// Reads only the clock (when no date is given). Never fails; running out of
// memory throws std::bad_alloc.
pdf::PdfDocument build_report_document(const ReportOptions& options, const Project& project,
                                       const PlanSource& plans);
// The PDF bytes of the report.
std::vector<uint8_t> build_report(const ReportOptions& options, const Project& project,
                                  const PlanSource& plans);

// The floor page (multi-floor) and the band pages of one floor; the section's
// images move into the document. `project` gives the requirements.
void add_floor_pages(pdf::PdfDocument& doc, FloorSection& section, const Project& project, bool multi_floor,
                     Lang lang);

}  // namespace varnoke
