#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <varnoke/core/channel.hpp>
#include <varnoke/core/project.hpp>

// One floor's walls in a uniform cell grid, queried for the summed wall loss
// along a straight path.
namespace varnoke {

// Side of a wall-index cell for indexes built from walls (metres).
inline constexpr float kWallCellSize = 1.5f;
// Largest number of cells a wall index may hold; a larger grid takes a bigger
// cell size instead, so no wall is ever left out.
inline constexpr uint64_t kMaxWallIndexCells = 16777216;

// True when the query segment p -> p2 and the wall s -> t touch, with the
// fixed tolerances of the wall model (ends count, collinear overlap counts,
// a zero-length query counts walls within 1e-6 m).
bool segments_intersect(Vec2 p, Vec2 p2, Vec2 s, Vec2 t);

// Scratch a wall-loss query updates so that each wall is tested once. One per
// thread or parallel task, never shared. A list of the wrong length is replaced
// by the next query, so a default-constructed value is always usable.
struct WallStamps {
  std::vector<uint32_t> stamps;
  uint32_t generation = 0;
  // Walls crossed by the current query; kept here so a query allocates nothing
  // once the list has grown.
  std::vector<uint32_t> hits;

  WallStamps() = default;
  explicit WallStamps(std::size_t wall_count) : stamps(wall_count, 0) {}

  // Starts a new query over `wall_count` walls: after this, no stamp equals
  // `generation`. Clears the stamps when the counter wraps, resizes them when
  // the length differs.
  void begin_query(std::size_t wall_count);
};

// The factor on a material's attenuation for this wall: its thickness over the
// material's reference thickness, clamped to 0.1-5, when both are set and the
// reference is positive; else 1.
float wall_thickness_factor(const Wall& wall, const Material& material);

// Immutable once built; any number of threads may query it at once, each with
// its own WallStamps.
class WallIndex {
 public:
  // Empty index: no walls, no cells.
  WallIndex() = default;

  // The floor's walls with their per-band losses from the library (a material
  // id that names no material gives zero loss). Never fails. `cell_size` is
  // for tests and benchmarks; a non-positive value stops the program.
  static WallIndex build(const std::vector<Wall>& walls, const MaterialLibrary& materials,
                         float cell_size = kWallCellSize);
  // Geometry only (every loss zero). A cell size that is not positive stops
  // the program ("cell_size must be positive"). When the grid would exceed
  // kMaxWallIndexCells the cell size is doubled until it fits.
  static WallIndex build_grid(const std::vector<Segment>& segments, float cell_size);

  // Summed loss (dB) in `band` of every wall the segment p -> q touches, each
  // wall once. The sum is taken in wall order, so it does not depend on the
  // cells walked. Updates only `stamps`.
  float loss_along(Vec2 p, Vec2 q, Band band, WallStamps& stamps) const;

  const std::vector<Segment>& segments() const { return segments_; }
  std::size_t wall_count() const { return segments_.size(); }
  Vec2 origin() const { return origin_; }
  uint64_t cols() const { return cols_; }
  uint64_t rows() const { return rows_; }
  float cell_size() const { return cell_size_; }
  uint64_t cell_count() const { return cols_ * rows_; }
  // Walls passing through cell row * cols + col, increasing, each once.
  std::span<const uint32_t> cell_walls(uint64_t cell) const {
    return {cell_walls_.data() + cell_offsets_[cell], cell_walls_.data() + cell_offsets_[cell + 1]};
  }
  // Loss of wall i in the 2.4, 5 and 6 GHz bands.
  std::array<float, 3> losses(std::size_t wall) const {
    const WallRecord& w = records_[wall];
    return {w.loss[0], w.loss[1], w.loss[2]};
  }

  // Hot-path form of one wall: start point, direction, max(length, 1) and
  // losses, contiguous in wall order.
  struct WallRecord {
    float sx = 0, sy = 0;  // start point S
    float dx = 0, dy = 0;  // T - S
    float len1 = 1;        // max(|T - S|, 1)
    float loss[3] = {0, 0, 0};
  };
  const std::vector<WallRecord>& records() const { return records_; }
  const std::vector<uint64_t>& cell_offsets() const { return cell_offsets_; }
  const std::vector<uint32_t>& cell_wall_list() const { return cell_walls_; }

 private:
  std::vector<Segment> segments_;
  std::vector<WallRecord> records_;
  // Cell lists in one flat array: cell c holds cell_walls_[offsets[c] .. offsets[c+1]).
  std::vector<uint64_t> cell_offsets_;
  std::vector<uint32_t> cell_walls_;
  Vec2 origin_;
  uint64_t cols_ = 0;
  uint64_t rows_ = 0;
  float cell_size_ = kWallCellSize;
};

}  // namespace varnoke
