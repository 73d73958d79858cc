#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/geometry.hpp>
#include <varnoke/core/grid.hpp>
#include <varnoke/core/metrics.hpp>
#include <varnoke/core/project.hpp>

// Design analysis of one band of one floor: coverage share, coverage gaps,
// overlap, co-channel neighbours and channel practice, as findings that the
// report turns into recommendations.
namespace varnoke {

// One coverage gap: connected failing cells (four side neighbours).
struct CoverageZone {
  // Strongest best signal among the zone's cells where some radio is heard.
  std::optional<float> strongest_dbm;
  uint32_t number = 0;  // 1 for the largest zone, then in list order
  Vec2 centroid;        // mean of the cell centres, metres
  Vec2 bbox_min;        // corners of the rectangle holding the cells' squares
  Vec2 bbox_max;
  float area_m2 = 0.0f;  // cells * cell_m^2
  bool operator==(const CoverageZone&) const = default;
};

// One finding; value.index() is the finding's number (0 to 10). Name lists are
// sorted by byte order with each name once.
struct DesignFinding {
  struct NoEnabledRadios {
    bool operator==(const NoEnabledRadios&) const = default;
  };
  struct CoverageBelowTarget {
    float coverage = 0.0f;
    bool operator==(const CoverageBelowTarget&) const = default;
  };
  struct CoverageGap {
    uint32_t zone = 0;
    Vec2 centroid;
    float area_m2 = 0.0f;
    bool operator==(const CoverageGap&) const = default;
  };
  struct HighOverlap {
    float overlap = 0.0f;
    bool operator==(const HighOverlap&) const = default;
  };
  // The first access point's radio heard at the second one's position.
  struct CoChannelPair {
    std::string first;
    std::string second;
    uint16_t channel = 0;
    float power_dbm = 0.0f;
    bool operator==(const CoChannelPair&) const = default;
  };
  struct Outside1611 {
    std::vector<std::string> aps;
    bool operator==(const Outside1611&) const = default;
  };
  struct Wide24 {
    std::vector<std::string> aps;
    bool operator==(const Wide24&) const = default;
  };
  struct WideChannelsDense {
    ChannelWidth width = ChannelWidth::Mhz80;
    std::vector<std::string> aps;
    bool operator==(const WideChannelsDense&) const = default;
  };
  // Added by the report from its survey comparison; never produced here.
  struct SurveyOffset {
    uint32_t points = 0;
    float mean_db = 0.0f;
    float rms_db = 0.0f;
    bool operator==(const SurveyOffset&) const = default;
  };
  struct SmallGaps {
    uint32_t zones = 0;
    float area_m2 = 0.0f;
    bool operator==(const SmallGaps&) const = default;
  };
  struct BandMeetsRequirements {
    bool operator==(const BandMeetsRequirements&) const = default;
  };

  using Value =
      std::variant<NoEnabledRadios, CoverageBelowTarget, CoverageGap, HighOverlap, CoChannelPair, Outside1611,
                   Wide24, WideChannelsDense, SurveyOffset, SmallGaps, BandMeetsRequirements>;
  Value value;
  bool operator==(const DesignFinding&) const = default;
};

struct BandAnalysis {
  std::vector<CoverageZone> zones;      // largest first
  std::vector<uint32_t> zone_labels;    // per cell: its zone's number, 0 for none
  std::vector<DesignFinding> findings;  // in the order produced
  uint64_t analysed_cells = 0;
  float coverage = 0.0f;  // analysed cells meeting the requirements / analysed cells
  float overlap = 0.0f;   // covered cells hearing 2+ overlapping radios / covered cells
  Band band = Band::G2_4;
};

// Analyses `band` of the project's active floor from that band's metric grids
// (whose requirements are used, not the project's) and the floor's wall index.
// Runs on the calling thread; never fails. Metric grids shorter than their
// grid stop the program.
BandAnalysis design_findings(const Project& project, Band band, const MetricGrids& grids,
                             const WallIndex& walls);

// One flag per cell of `grid` (1 = analysed): every cell without walls on the
// active floor, else the cells whose centre lies inside the walls' bounding box,
// borders included; coordinates that are not numbers are ignored.
std::vector<uint8_t> analysis_area_mask(const Project& project, const GridSpec& grid);

// The access points' names, sorted by byte order, each once.
std::vector<std::string> sorted_ap_names(const std::vector<AccessPoint>& aps);

}  // namespace varnoke
