#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include <varnoke/core/project.hpp>

// The plan canvas's small value types that the application state holds.
namespace varnoke {

enum class WallEnd : uint8_t { A = 0, B = 1 };

// The canvas drag in progress. `grab_offset` is the item's position minus the
// press position (metres), so the item keeps its offset from the pointer.
struct DragMoveAccessPoint {
  uint32_t id = 0;
  Vec2 grab_offset;
  bool operator==(const DragMoveAccessPoint&) const = default;
};
struct DragAimAccessPoint {
  uint32_t id = 0;
  bool operator==(const DragAimAccessPoint&) const = default;
};
struct DragMoveMeasurement {
  uint32_t id = 0;
  Vec2 grab_offset;
  bool operator==(const DragMoveMeasurement&) const = default;
};
struct DragMoveWallEnd {
  std::size_t wall_index = 0;
  WallEnd end = WallEnd::A;
  bool operator==(const DragMoveWallEnd&) const = default;
};
struct DragPan {
  bool operator==(const DragPan&) const = default;
};
using CanvasDrag =
    std::variant<DragMoveAccessPoint, DragAimAccessPoint, DragMoveMeasurement, DragMoveWallEnd, DragPan>;

}  // namespace varnoke
