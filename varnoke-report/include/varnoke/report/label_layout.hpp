#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/project.hpp>

// Where the labels of markers on a map go so that no label covers another
// label or a marker: plain geometry in the caller's units (map pixels, screen
// points), shared by the report's maps, the image export and the plan canvas.
namespace varnoke {

struct LabelBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LabelBox&) const = default;
};

// Whether two boxes share more than an edge.
bool boxes_overlap(const LabelBox& a, const LabelBox& b);

// The places a label may take beside its marker, in the order tried.
enum class LabelSide : uint8_t { Below, Above, Right, Left, AboveRight, BelowRight, AboveLeft, BelowLeft };

struct LabelRequest {
  Vec2 anchor;              // the marker's centre
  float marker_radius = 0;  // the marker, which other labels keep clear of
  float gap = 0;            // from the anchor to the box's near edge
  std::vector<Vec2> forms;  // box sizes of the label's texts, preferred first
  std::vector<LabelSide> sides = {LabelSide::Below,     LabelSide::Above,      LabelSide::Right,
                                  LabelSide::Left,      LabelSide::BelowRight, LabelSide::AboveRight,
                                  LabelSide::BelowLeft, LabelSide::AboveLeft};
};

struct PlacedLabel {
  LabelBox box;
  std::size_t form = 0;         // index into the request's forms
  bool leader = false;          // away from its marker: a line joins them
  Vec2 leader_from, leader_to;  // the marker's rim and the box's nearest point
  bool crowded = false;         // no free place anywhere: may cover another label
};

// Each label in request order takes the first free place of: its form 0 at
// each of its sides, then each shorter form at each side, then the nearest
// free place farther from the marker (with a leader line), first in form 0,
// then in the shortest form. A place is free when its box lies inside
// `area`, keeps `spacing` from every label placed before it, and meets
// neither another request's marker nor any of `obstacles`. A box is slid
// along its marker's side to stay inside `area`. With no free place the
// label takes its shortest form at its first side, inside the area as far as
// it fits, marked crowded. A request whose anchor lies outside `area` is
// placed at its first side unmoved and is no obstacle to the others (the
// caller clips it); a request without forms gets an empty box.
std::vector<PlacedLabel> place_labels(std::span<const LabelRequest> requests, const LabelBox& area,
                                      std::span<const LabelBox> obstacles, float spacing);

// The texts of an access point's label, longest first: "{name} · ch {36/100}",
// "{name} · 36/100" and the name alone; the name alone without channels.
std::vector<std::string> access_point_label_forms(std::string_view name, std::string_view channels);

}  // namespace varnoke
