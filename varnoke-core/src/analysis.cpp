#include <varnoke/core/analysis.hpp>

#include <algorithm>
#include <limits>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/numeric.hpp>
#include <varnoke/core/predict.hpp>

namespace varnoke {

namespace {

// Thresholds, as f32.
constexpr float kCoverageTarget = 0.95f;
constexpr float kOverlapLimit = 0.2f;
constexpr float kMinZoneAreaM2 = 1.0f;
constexpr uint8_t kOverlapCount = 2;
constexpr std::size_t kDenseEntries = 4;
constexpr std::size_t kGapFindings = 3;

struct Entry {
  const AccessPoint* ap;
  const Radio* radio;
};

std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

template <typename Pred>
std::vector<std::string> entry_names(const std::vector<Entry>& entries, Pred pred) {
  std::vector<std::string> names;
  for (const Entry& e : entries) {
    if (pred(e)) names.push_back(e.ap->name);
  }
  return sorted_unique(std::move(names));
}

float fraction(uint64_t part, uint64_t whole) {
  if (whole == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(part) / static_cast<double>(whole));
}

struct Gap {
  uint64_t cells = 0;
  double sum_x = 0.0;
  double sum_y = 0.0;
  Vec2 min_centre{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max_centre{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  std::optional<float> strongest;
  float area = 0.0f;
};

}  // namespace

std::vector<std::string> sorted_ap_names(const std::vector<AccessPoint>& aps) {
  std::vector<std::string> names;
  names.reserve(aps.size());
  for (const AccessPoint& ap : aps) names.push_back(ap.name);
  return sorted_unique(std::move(names));
}

std::vector<uint8_t> analysis_area_mask(const Project& project, const GridSpec& grid) {
  const uint64_t cells = grid.cell_count();
  if (project.walls.empty()) return std::vector<uint8_t>(cells, 1);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float min_x = kInf, min_y = kInf, max_x = -kInf, max_y = -kInf;
  for (const Wall& w : project.walls) {
    for (const Vec2 p : {w.segment.a, w.segment.b}) {
      min_x = fmin_num(min_x, p.x);
      max_x = fmax_num(max_x, p.x);
      min_y = fmin_num(min_y, p.y);
      max_y = fmax_num(max_y, p.y);
    }
  }
  std::vector<uint8_t> mask(cells, 0);
  for (uint64_t row = 0; row < grid.rows; ++row) {
    for (uint64_t col = 0; col < grid.cols; ++col) {
      const Vec2 c = grid.cell_centre(col, row);
      mask[row * grid.cols + col] = min_x <= c.x && c.x <= max_x && min_y <= c.y && c.y <= max_y;
    }
  }
  return mask;
}

BandAnalysis design_findings(const Project& project, Band band, const MetricGrids& grids,
                             const WallIndex& walls) {
  const GridSpec& grid = grids.grid;
  const uint64_t cells = grid.cell_count();
  require(grids.best_rssi.size() >= cells && grids.snr.size() >= cells && grids.overlap.size() >= cells &&
              grids.best_raster.size() >= cells,
          "metric grids do not cover their grid");
  const Requirements& req = grids.requirements;

  BandAnalysis out;
  out.band = band;

  // Analysed area, coverage and overlap. A comparison with NaN is "not met".
  const std::vector<uint8_t> mask = analysis_area_mask(project, grid);
  std::vector<uint8_t> failing(cells, 0);
  uint64_t meeting = 0, covered = 0, overlapped = 0;
  for (uint64_t c = 0; c < cells; ++c) {
    if (!mask[c]) continue;
    ++out.analysed_cells;
    const bool heard = grids.best_raster[c] != -1;
    const bool strong = heard && grids.best_rssi[c] >= req.min_rssi;
    const bool meets = strong && grids.snr[c] >= req.min_snr;
    meeting += meets;
    if (strong) {
      ++covered;
      overlapped += grids.overlap[c] >= kOverlapCount;
    }
    failing[c] = !meets;
  }
  out.coverage = fraction(meeting, out.analysed_cells);
  out.overlap = fraction(overlapped, covered);

  // Gaps by flood fill over the four side neighbours. An explicit stack: a gap
  // may span the whole grid.
  std::vector<uint32_t> gap_of(cells, 0);  // 1-based gap id, 0 for none
  std::vector<Gap> gaps;
  std::vector<uint64_t> stack;
  const float half = grid.cell_m * 0.5f;
  const float cell_area = grid.cell_m * grid.cell_m;
  for (uint64_t start = 0; start < cells; ++start) {
    if (!failing[start] || gap_of[start] != 0) continue;
    require(gaps.size() < std::numeric_limits<uint32_t>::max(), "too many coverage gaps");
    gaps.emplace_back();
    Gap& g = gaps.back();
    const uint32_t id = static_cast<uint32_t>(gaps.size());
    gap_of[start] = id;
    stack.push_back(start);
    while (!stack.empty()) {
      const uint64_t c = stack.back();
      stack.pop_back();
      const uint64_t row = c / grid.cols, col = c % grid.cols;
      const Vec2 centre = grid.cell_centre(col, row);
      ++g.cells;
      g.sum_x += centre.x;
      g.sum_y += centre.y;
      g.min_centre = {std::min(g.min_centre.x, centre.x), std::min(g.min_centre.y, centre.y)};
      g.max_centre = {std::max(g.max_centre.x, centre.x), std::max(g.max_centre.y, centre.y)};
      if (grids.best_raster[c] != -1) {
        g.strongest = g.strongest ? fmax_num(*g.strongest, grids.best_rssi[c]) : grids.best_rssi[c];
      }
      auto visit = [&](uint64_t n) {
        if (failing[n] && gap_of[n] == 0) {
          gap_of[n] = id;
          stack.push_back(n);
        }
      };
      if (col > 0) visit(c - 1);
      if (col + 1 < grid.cols) visit(c + 1);
      if (row > 0) visit(c - grid.cols);
      if (row + 1 < grid.rows) visit(c + grid.cols);
    }
    g.area = static_cast<float>(g.cells) * cell_area;
  }

  // Keep the gaps of at least 1 m^2, largest first; equal areas keep the order
  // of their first cell.
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i].area >= kMinZoneAreaM2) kept.push_back(i);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [&](uint32_t a, uint32_t b) { return total_less(gaps[b].area, gaps[a].area); });
  std::vector<uint32_t> number_of(gaps.size() + 1, 0);
  for (uint32_t n = 0; n < kept.size(); ++n) {
    const Gap& g = gaps[kept[n]];
    number_of[kept[n] + 1] = n + 1;
    CoverageZone z;
    z.strongest_dbm = g.strongest;
    z.number = n + 1;
    z.centroid = {static_cast<float>(g.sum_x / static_cast<double>(g.cells)),
                  static_cast<float>(g.sum_y / static_cast<double>(g.cells))};
    z.bbox_min = {g.min_centre.x - half, g.min_centre.y - half};
    z.bbox_max = {g.max_centre.x + half, g.max_centre.y + half};
    z.area_m2 = g.area;
    out.zones.push_back(z);
  }
  for (uint32_t& label : gap_of) label = number_of[label];
  out.zone_labels = std::move(gap_of);

  // Radios of the floor's own access points in this band.
  std::vector<Entry> entries;
  for (const AccessPoint& ap : project.aps) {
    for (const Radio& r : ap.radios) {
      if (r.enabled && r.channel.band == band) entries.push_back({&ap, &r});
    }
  }
  auto add = [&](auto finding) { out.findings.push_back(DesignFinding{std::move(finding)}); };
  if (entries.empty()) {
    add(DesignFinding::NoEnabledRadios{});
    return out;
  }

  if (out.coverage >= kCoverageTarget && !out.zones.empty()) {
    float area = 0.0f;
    for (const CoverageZone& z : out.zones) area += z.area_m2;
    add(DesignFinding::SmallGaps{static_cast<uint32_t>(out.zones.size()), area});
  }
  if (out.coverage < kCoverageTarget) {
    add(DesignFinding::CoverageBelowTarget{out.coverage});
    for (std::size_t i = 0; i < out.zones.size() && i < kGapFindings; ++i) {
      add(DesignFinding::CoverageGap{out.zones[i].number, out.zones[i].centroid, out.zones[i].area_m2});
    }
  }
  if (out.overlap > kOverlapLimit) add(DesignFinding::HighOverlap{out.overlap});

  // Co-channel pairs: only the first-listed radio is evaluated, at the other
  // access point's position.
  WallStamps stamps(walls.wall_count());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SpanMhz si = channel_span_mhz(entries[i].radio->channel);
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[i].ap->id == entries[j].ap->id) continue;
      const SpanMhz sj = channel_span_mhz(entries[j].radio->channel);
      if (!(std::min(si.hi, sj.hi) - std::max(si.lo, sj.lo) > 0.0f)) continue;
      const Vec2 at = entries[j].ap->position;
      const float power =
          received_power_at(*entries[i].ap, *entries[i].radio, at.x, at.y, walls, project.settings, stamps);
      if (power >= req.cca_threshold) {
        add(DesignFinding::CoChannelPair{entries[i].ap->name, entries[j].ap->name,
                                         entries[i].radio->channel.number, power});
      }
    }
  }

  if (band == Band::G2_4) {
    auto off_grid = [](const Entry& e) {
      const uint16_t n = e.radio->channel.number;
      return n != 1 && n != 6 && n != 11;
    };
    auto wide = [](const Entry& e) { return e.radio->channel.width != ChannelWidth::Mhz20; };
    if (std::any_of(entries.begin(), entries.end(), off_grid)) {
      add(DesignFinding::Outside1611{entry_names(entries, off_grid)});
    }
    if (std::any_of(entries.begin(), entries.end(), wide))
      add(DesignFinding::Wide24{entry_names(entries, wide)});
  } else {
    ChannelWidth widest = ChannelWidth::Mhz20;
    for (const Entry& e : entries) widest = std::max(widest, e.radio->channel.width);
    if (out.overlap > kOverlapLimit && entries.size() >= kDenseEntries && widest >= ChannelWidth::Mhz80) {
      add(DesignFinding::WideChannelsDense{
          widest, entry_names(entries, [&](const Entry& e) { return e.radio->channel.width == widest; })});
    }
  }

  if (out.findings.empty()) add(DesignFinding::BandMeetsRequirements{});
  return out;
}

}  // namespace varnoke
