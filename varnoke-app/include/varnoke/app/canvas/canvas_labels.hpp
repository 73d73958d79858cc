#pragma once

#include <span>

#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/core/project.hpp>

// Where the plan canvas puts a survey point's label so that it never lies on
// an access point's label. Screen points, plain geometry.
namespace varnoke {

// The label box's top-left corner: the first of the places beside the point
// (above right, below right, above left, below left, `gap` points off the
// point) whose box meets none of `taken`; above right when each does.
Vec2 survey_label_place(Vec2 point, Vec2 size, float gap, std::span<const ScreenRect> taken);

}  // namespace varnoke
