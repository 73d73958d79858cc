#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <varnoke/core/coverage.hpp>
#include <varnoke/core/geometry.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/interpolate.hpp>
#include <varnoke/core/measured.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>

// The heat-map computation: what one request holds, the worker's cache kept
// between jobs, the metric raster the view reads and its RGBA image. Headless:
// the worker thread and the shell both build on these plain functions.
namespace varnoke {

enum class HeatmapSource : uint8_t { Predicted = 0, Measured = 1, Difference = 2 };

// Below this best signal a cell shows no data, except for ApCount and
// MeetsRequirements.
inline constexpr float kNoSignalFloorDbm = -95.0f;
// `kind` of a measured-minus-predicted raster; the colour map treats every
// kind above 5 as its difference scale.
inline constexpr uint8_t kDifferenceKind = 255;

// Everything one computation depends on; a full copy owned by its job.
struct HeatmapRequest {
  std::vector<Wall> walls;
  MaterialLibrary materials;
  std::vector<AccessPoint> access_points;  // heard on the current floor
  MeasuredSettings survey_settings;
  std::optional<Survey> survey;  // the active survey of the current floor
  PropagationSettings propagation;
  GridSpec grid;
  Requirements requirements;
  float diff_hide_db = 0.0f;
  Band band = Band::G5;
  HeatmapSource source = HeatmapSource::Predicted;
  HeatmapMetric metric = HeatmapMetric::Signal;
};

struct HeatmapJob {
  uint64_t generation = 0;  // raised by 1 for every job sent, never reset
  HeatmapRequest request;
};

// One metric over the grid. Immutable once built; shared read-only.
struct MetricRaster {
  std::vector<float> values;      // one per cell in cell order; NaN = no data
  std::optional<float> coverage;  // share of evaluated cells meeting min_rssi and min_snr
  GridSpec grid;
  HeatmapSource source = HeatmapSource::Predicted;
  uint8_t kind = 0;  // HeatmapMetric value, or kDifferenceKind
  // The request's band and metric (for a difference, the metric
  // differenced), set by compute_job: what the raster shows, whatever the
  // view has switched to since.
  Band band = Band::G5;
  HeatmapMetric metric = HeatmapMetric::Signal;
};

// Straight-alpha RGBA, rows from the top (grid row 0 first).
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4
};

struct PointDelta {
  uint32_t id = 0;        // survey point id
  float delta_db = 0.0f;  // measured at the point minus predicted best signal of its cell
  bool operator==(const PointDelta&) const = default;
};

struct SurveyComparison {
  float mean_db = 0.0f;
  float rms_db = 0.0f;
  std::vector<PointDelta> deltas;  // in survey order
};

struct HeatmapResult {
  uint64_t generation = 0;  // of the job answered
  RgbaImage image;          // one pixel per cell, transparent where no data
  std::shared_ptr<const MetricRaster> raster;
  // Present exactly when the request carried a survey with measurements.
  std::shared_ptr<const SurveyComparison> comparison;
  std::optional<Variogram> variogram;  // kriging maps only
  uint64_t measured_networks = 0;
  std::chrono::nanoseconds elapsed{0};
  uint64_t recomputed = 0;  // radio rasters computed for this job
};

// What the cached measured map was interpolated from.
struct MeasuredInputs {
  std::vector<Measurement> measurements;
  std::vector<std::string> ssids;
  InterpolationSettings interpolation;
  float missing_rssi = 0.0f;
  GridSpec grid;
  bool operator==(const MeasuredInputs&) const = default;
};

// Kept by the worker between jobs so that a job costs only what changed.
// Compared by IEEE equality: a NaN input rebuilds every time.
struct HeatmapWorkerCache {
  std::optional<std::vector<Wall>> walls;  // walls, materials and wall_index go together
  std::optional<MaterialLibrary> materials;
  std::optional<WallIndex> wall_index;
  std::optional<PropagationSettings> propagation;
  std::optional<CoverageCache> coverage_cache;
  std::optional<MeasuredInputs> measured_inputs;  // present together with measured
  std::optional<MeasuredGrids> measured;

  // Metric grids already built per band, so that switching metric, band or
  // source back and forth costs no rebuild. Predicted ones hold while the
  // rasters (access points, walls, propagation, grid) stay; measured ones
  // while the measured map and the propagation settings stay.
  struct BandGrids {
    Band band = Band::G5;
    Requirements requirements;
    MetricGrids grids;
  };
  std::vector<AccessPoint> grids_access_points;  // what the predicted grids were built from
  std::vector<BandGrids> predicted_grids;
  std::vector<BandGrids> measured_metric_grids;

  // Storage kept for the grid at hand so that a job allocates nothing large:
  // the measured map's neighbour table and buffers, and the arrays of metric
  // grids that went stale, handed to the next ones built.
  MeasuredWorkspace measured_workspace;
  std::vector<MetricGrids> spare_grids;
};

// The whole computation of one job on the calling thread, refreshing `cache`.
// Every request gives a result; heavy loops run on the data-parallel pool.
HeatmapResult compute_job(HeatmapWorkerCache& cache, const HeatmapJob& job);

// While the worker is idle after answering `req` (computed by compute_job on
// this cache): builds and keeps the metric grids of the other bands that have
// rasters, predicted and measured, for the same inputs, so that a later band
// switch costs no rebuild. `stop` is asked between blocks of cells from the
// pool's threads; once it answers true the work ends there (the band being
// built is dropped) and false is returned. The grids kept equal those built on
// demand.
bool prepare_other_bands(HeatmapWorkerCache& cache, const HeatmapRequest& req,
                         const std::function<bool()>& stop);

// Field-by-field equality, floats by IEEE equality.
bool access_point_eq(const AccessPoint& a, const AccessPoint& b);

// One metric of `grids` per cell. `mask`, when given, holds one byte per cell;
// 0 there means no data and the cell is not evaluated.
MetricRaster build_metric_raster(const MetricGrids& grids, HeatmapMetric metric,
                                 const std::vector<uint8_t>* mask, HeatmapSource source);
// Measured minus predicted of one metric; |difference| < hide_db is no data.
MetricRaster difference_raster(const MetricGrids& measured, const std::vector<uint8_t>& mask,
                               const MetricGrids& predicted, HeatmapMetric metric, float hide_db);
// Every cell no data; kind 255 for the Difference source, else the metric.
MetricRaster no_data_raster(const GridSpec& grid, HeatmapSource source, HeatmapMetric metric);
// One pixel per value: NaN transparent, else the kind's colour, opaque.
RgbaImage colorize_raster(const MetricRaster& raster);

}  // namespace varnoke
