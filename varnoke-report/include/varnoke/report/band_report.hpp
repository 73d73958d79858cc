#pragma once

#include <cstdint>
#include <vector>

#include <varnoke/core/analysis.hpp>
#include <varnoke/core/channel.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/core/text.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/report/map.hpp>
#include <varnoke/report/pdf_blocks.hpp>
#include <varnoke/report/pdfdoc.hpp>

// The per-floor, per-band analysis of the design report: metric grids, design
// findings and the six heat-map figures, computed on the caller's thread with
// a cache and wall index of its own.
namespace varnoke {

inline constexpr double kMaxReportCells = 1'500'000;

// One map of a band, encoded for the PDF at once so that its pixels need not
// outlive the floor (encode_pdf_image). Its legend is drawn on the page, not
// into the image, so that its text keeps one size whatever the plan's shape.
struct BandMap {
  HeatmapMetric metric = HeatmapMetric::Signal;
  pdf::PdfImage image;
  pdf::FigureLegend legend;
};

struct BandReport {
  Band band = Band::G2_4;
  // Over the report grid. The builder releases the per-cell vectors of the
  // grids and the analysis' zone labels once the floor is done.
  MetricGrids grids;
  BandAnalysis analysis;
  std::vector<BandMap> maps;  // six, in HeatmapMetric order
};

// The report grid of a floor: origin (0, 0), the project's cell (at least
// 0.05 m; NaN or infinite gives 0.05) grown by 1.5 while the rounded counts
// max(1, ceil(w / c)) x max(1, ceil(h / c)) exceed 1.5 million cells. A plan
// whose size in metres is not finite gives a 1 x 1 grid.
GridSpec report_grid(const FloorPlan& plan, float grid_cell_m);

// The cell values a band map shows, NaN for no data: ApCount and
// MeetsRequirements in every analysed cell (mask 1), the other four only where
// some radio is heard at -95 dBm or more.
std::vector<float> report_map_values(const MetricGrids& grids, const std::vector<uint8_t>& mask,
                                     HeatmapMetric metric);

// The access points' label size in pixels on a band map of `base`, so that
// the label reads kMapLabelSize on the page where the figure draws the map
// (band_map_figure).
float report_band_map_label_px(const MapBase& base, const pdf::FigureLegend& legend);

// One BandReport per entry of `bands`, in order, for the project's active
// floor; the radio rasters are computed once for all bands. `plan_image` may
// be null. The maps are the report's: small plans enlarged to
// kReportMapMinSidePx. The six maps of a band are rendered in parallel; the
// result does not depend on it. Never fails.
std::vector<BandReport> build_floor_band_reports(const Project& project, const Rgba8Image* plan_image,
                                                 const std::vector<Band>& bands, Lang lang,
                                                 uint32_t map_width_px);
// The same on the floor's prepared map base (its width is the map width).
std::vector<BandReport> build_floor_band_reports(const Project& project, const MapBase& base,
                                                 const std::vector<Band>& bands, Lang lang);

}  // namespace varnoke
