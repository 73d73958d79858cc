/*
 * Turns one floor of a project into a report entry per band, each with metric grids, design
 * findings and encoded heat maps. The wall index, coverage cache and area mask are computed once
 * per floor and then read by each band in turn. Within a band the findings need the grids, and the
 * maps need both, so that order is fixed. Maps are rendered in parallel over a shared map base,
 * and their legends travel beside the images instead of being painted into them.
 */
#include <varnoke/report/band_report.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <varnoke/core/coverage.hpp>
#include <varnoke/core/geometry.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/parallel.hpp>

namespace varnoke {
namespace {

// The limit itself is still shown: a best signal of -95.0 is coloured, -95.1 is left blank.
constexpr float kWeakestShownDbm = -95.0f;

// The position in this list also selects the entry of kMapTitles and the slot in BandReport::maps,
// so a change of order here must be made in the titles too.
constexpr HeatmapMetric kMapOrder[] = {HeatmapMetric::Signal,  HeatmapMetric::Snr,
                                       HeatmapMetric::Sinr,    HeatmapMetric::ApCount,
                                       HeatmapMetric::Overlap, HeatmapMetric::MeetsRequirements};

struct MapTitle {
  TextPair name;
  const char* unit;
};
constexpr MapTitle kMapTitles[] = {
    {{"Señal", "Signal"}, " (dBm)"},
    {{"SNR", "SNR"}, " (dB)"},
    {{"SINR", "SINR"}, " (dB)"},
    {{"APs que se escuchan", "APs heard"}, ""},
    {{"Radios solapadas", "Overlapping radios"}, ""},
    {{"Cumple requisitos", "Requirements met"}, ""},
};
// These two label the swatches by position, the first stop of the scale taking the first text.
constexpr TextPair kFails{"No cumple", "Fails"};
constexpr TextPair kMeets{"Cumple", "Meets"};

// Cell count along one side: the quotient in float (a side a whole number of
// cells long keeps that count), rounded up in double so that huge or
// non-finite sizes cannot wrap; at least 1.
double side_cells(float size_m, float cell) {
  // For example 0.3f / 0.1f rounds to exactly 3 in float, while the same quotient taken in double
  // is slightly above 3 and would be rounded up to 4.
  const float quotient = size_m / cell;
  const double n = std::ceil(static_cast<double>(quotient));
  return n >= 1 ? n : 1;  // NaN lands here too
}

}  // namespace

// The legend has to be complete, swatch labels included, because the figure's layout is computed
// from it.
float report_band_map_label_px(const MapBase& base, const pdf::FigureLegend& legend) {
  const auto iw = static_cast<float>(base.image.width), ih = static_cast<float>(base.image.height);
  return pdf::map_label_px(iw, pdf::band_map_figure(iw, ih, legend).layout);
}

// NaN marks a cell as blank, and the cell painter leaves the plan visible there. The mask must
// have an entry for each grid cell.
std::vector<float> report_map_values(const MetricGrids& grids, const std::vector<uint8_t>& mask,
                                     HeatmapMetric m) {
  const uint64_t cells = grids.best_rssi.size();
  std::vector<float> values(cells);
  // These two metrics still mean something where nothing is received, so they ignore the signal
  // limit and depend on the mask alone.
  const bool every_analysed = m == HeatmapMetric::ApCount || m == HeatmapMetric::MeetsRequirements;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (uint64_t c = 0; c < cells; ++c) {
    bool shown = mask[c] != 0;
    if (shown && !every_analysed)
      shown = grids.best_raster[c] != -1 && grids.best_rssi[c] >= kWeakestShownDbm;
    values[c] = shown ? metric_value(grids, m, c) : kNaN;
  }
  return values;
}

// Starts from the project's cell size and enlarges it by half until the cell count fits the limit.
// A 30 m square at 0.5 m has 60 x 60 cells; one step to 0.75 m makes that 40 x 40.
GridSpec report_grid(const FloorPlan& plan, float grid_cell_m) {
  const float p = pixels_per_metre(plan);
  const float w = static_cast<float>(plan.width_px) / p;
  const float h = static_cast<float>(plan.height_px) / p;
  // Sizes below 0.05 m are raised to it, and NaN or infinity becomes 0.05 m as well.
  float c = std::isfinite(grid_cell_m) ? std::max(0.05f, grid_cell_m) : 0.05f;
  GridSpec grid;
  grid.cell_m = c;
  // Leaving here keeps non-finite sides out of the loop and out of the integer conversions below.
  if (!std::isfinite(w) || !std::isfinite(h)) {
    grid.cols = grid.rows = 1;
    return grid;
  }
  // The rounded counts are tested, not w / c x h / c: a 1 px wide plan would
  // otherwise pass with a column of tens of millions of cells.
  while (side_cells(w, c) * side_cells(h, c) > kMaxReportCells && std::isfinite(c * 1.5f)) c *= 1.5f;
  // Written again because the loop may have enlarged the cell; the size and the counts must
  // describe the same grid.
  grid.cell_m = c;
  grid.cols = static_cast<uint64_t>(side_cells(w, c));
  grid.rows = static_cast<uint64_t>(side_cells(h, c));
  return grid;
}

std::vector<BandReport> build_floor_band_reports(const Project& project, const Rgba8Image* plan_image,
                                                 const std::vector<Band>& bands, Lang lang,
                                                 uint32_t map_width_px) {
  // Tested before the base is prepared, so that no plan is resized when there is nothing to draw.
  if (bands.empty()) return {};
  return build_floor_band_reports(
      project, prepare_map_base(project, plan_image, map_width_px, kReportMapMinSidePx), bands, lang);
}

std::vector<BandReport> build_floor_band_reports(const Project& project, const MapBase& base,
                                                 const std::vector<Band>& bands, Lang lang) {
  std::vector<BandReport> out;
  if (bands.empty()) return out;
  const GridSpec grid = report_grid(project.plan, project.grid_cell_m);
  const WallIndex walls = WallIndex::build(project.walls, project.materials);
  CoverageCache cache(grid);
  // The cache is filled before the rasters are taken from it as plain pointers, so it has to stay
  // alive and unchanged until the last band is done.
  update_coverage_cache(cache, visible_access_points(project), walls, project.settings);
  const std::vector<uint8_t> mask = analysis_area_mask(project, grid);
  const std::vector<const RadioRaster*> rasters = sorted_rasters(cache);

  out.reserve(bands.size());
  for (Band band : bands) {
    BandReport report;
    report.band = band;
    report.grids = build_metric_grids(grid, rasters, static_cast<uint8_t>(band_index(band)), project.settings,
                                      project.requirements);
    report.analysis = design_findings(project, band, report.grids, walls);
    // Sized before the tasks start, so that each one assigns its own slot and the vector never
    // reallocates under them.
    report.maps.resize(std::size(kMapOrder));
    const std::array<std::string, 2> labels = {kFails.in(lang), kMeets.in(lang)};
    // Each map has its own canvas and values; the pool joins before return.
    parallel_for(std::size(kMapOrder), 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const HeatmapMetric m = kMapOrder[i];
        const bool meets = m == HeatmapMetric::MeetsRequirements;
        const std::vector<float> values = report_map_values(report.grids, mask, m);
        const MapTitle& t = kMapTitles[i];
        const std::string title = std::string(t.name.in(lang)) + t.unit + " · " + band_label(band);
        MapParams params;
        params.values = values;
        params.grid = grid;
        // Drawn as an alpha of 114 for the requirements map and 153 for the others, out of 255.
        params.opacity = meets ? 0.45f : 0.6f;
        params.metric = static_cast<uint8_t>(m);
        // The zones come from this band's findings and use the same grid as the values, so tints
        // and cells line up.
        if (meets) params.gaps = MapGaps{report.analysis.zone_labels, report.analysis.zones, grid};
        // Both limits must be the base's own; render_floor_map requires them to be equal.
        params.max_width_px = base.max_width_px;
        params.min_side_px = base.min_side_px;
        params.label_scale = 2.4f;
        params.show_walls = true;
        params.show_aps = true;
        params.band = static_cast<uint8_t>(band_index(band));
        pdf::FigureLegend legend{title, static_cast<uint8_t>(m), {}};
        if (meets) legend.labels.assign(labels.begin(), labels.end());
        // Computed only after the swatch labels are in the legend. A positive result decides the
        // size of markers and labels in place of label_scale.
        params.label_px = report_band_map_label_px(base, legend);
        report.maps[i] =
            BandMap{m, pdf::encode_pdf_image(render_floor_map(project, base, params)), std::move(legend)};
      }
    });
    out.push_back(std::move(report));
  }
  return out;
}

}  // namespace varnoke
