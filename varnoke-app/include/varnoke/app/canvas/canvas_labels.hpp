#pragma once

#include <span>
#include <string>
#include <vector>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>
#include <varnoke/report/label_layout.hpp>

// Where the plan canvas puts its labels so that none lies on another: the
// access points' labels through the maps' own layout (place_labels), a survey
// point's label beside its point. Screen points, plain geometry.
namespace varnoke {

// The label box's top-left corner: the first of the places beside the point
// (above right, below right, above left, below left, `gap` points off the
// point) whose box meets none of `taken`; above right when each does.
Vec2 survey_label_place(Vec2 point, Vec2 size, float gap, std::span<const ScreenRect> taken);

// The texts an access point's label may take on the canvas, longest first
// (access_point_label_forms with its enabled radios' channels in `band`).
std::vector<std::string> access_point_label_texts(const AccessPoint& ap, Band band);

// A ScreenRect as a label box and back.
LabelBox label_box(const ScreenRect& r);
ScreenRect screen_rect(const LabelBox& b);

}  // namespace varnoke
