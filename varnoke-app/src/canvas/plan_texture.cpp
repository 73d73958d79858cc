/*
 * Keeps the floor plan's texture in step with the active floor and its plan. sync_plan_texture
 * compares a key of floor and plan serial with the stored one and returns early when they match,
 * so it can be called every frame. On a change it decodes, shrinks and uploads the new image,
 * frees the old texture, and clears view state that belonged to the previous plan.
 */
#include <varnoke/app/canvas/plan_texture.hpp>

#include <algorithm>
#include <utility>

#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/project_texts.hpp>
#include <varnoke/io/file_error.hpp>

namespace varnoke {
namespace {

// An empty result means no raster, a failed decode or an image with a zero side; just the decode
// failure is reported in the status.
std::optional<TextureHandle> build_texture(AppState& state, Gui& gui, const PlanEntry& plan) {
  if (!plan.raster) return std::nullopt;
  FileResult<Rgba8Image> decoded = decode_plan_image(plan.raster->ext, plan.raster->bytes);
  if (!decoded) {
    set_status(state, format_text(tr(texts::kCouldNotDecodePlan), {describe_file_error(decoded.error())}), true);
    return std::nullopt;
  }
  Rgba8Image image = shrink_plan_image(std::move(*decoded), gui.max_texture_side());
  if (image.width == 0 || image.height == 0) return std::nullopt;
  return gui.create_texture("floor-plan", image.width, image.height, image.pixels);
}

bool size_changed(const std::optional<TextureHandle>& before, const std::optional<TextureHandle>& after) {
  if (before.has_value() != after.has_value()) return true;
  return before && (before->width != after->width || before->height != after->height);
}

}  // namespace

// Drops what refers to the plan that was on screen. fit_requested is left alone, so a fit asked
// for by sync_plan_texture survives this call.
void reset_plan_view(AppState& state, Gui& gui) {
  state.selection = std::monostate{};
  state.wall_detect = WallDetectState{};
  state.pending_calibration.reset();
  state.hover_info.reset();
  state.drag.reset();
  state.wall_anchor.reset();
  state.scale_first_point.reset();
  state.last_canvas_size.reset();
  // Goes off together with the stored canvas size; left on, begin_canvas_view would refit because
  // the size is missing.
  state.auto_fit = false;
  // Free the texture before the reset below, which discards the handle needed to do so.
  if (state.heatmap_view.heatmap_texture) gui.free_texture(*state.heatmap_view.heatmap_texture);
  state.heatmap_view.heatmap_texture.reset();
  state.heatmap_view.heatmap_raster.reset();
  state.heatmap_view.comparison.reset();
  // The map is gone from the screen, so the next request is sent even when
  // it equals the last one (two empty floors of one size): otherwise the new
  // floor would stay without a map until its first edit.
  state.last_request.reset();
  state.active_survey = 0;
}

Rgba8Image shrink_plan_image(Rgba8Image image, uint32_t max_side) {
  const uint64_t limit = std::max<uint32_t>(max_side, 1);
  const uint64_t longer = std::max(image.width, image.height);
  // Rounded up, so the longer side ends within the limit. At 5000 by 3000 with a limit of 2048, n
  // is 3 and the result is 1666 by 1000; the two columns left over at the right are dropped. A
  // side shorter than n comes out as 0, which build_texture turns into no texture.
  const uint64_t n = (longer + limit - 1) / limit;
  if (n < 2) return image;

  Rgba8Image out;
  out.width = static_cast<uint32_t>(image.width / n);
  out.height = static_cast<uint32_t>(image.height / n);
  out.pixels.resize(uint64_t{out.width} * out.height * 4);
  const uint64_t stride = uint64_t{image.width} * 4;
  const uint64_t area = n * n;
  for (uint64_t y = 0; y < out.height; ++y) {
    for (uint64_t x = 0; x < out.width; ++x) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint64_t by = 0; by < n; ++by) {
        const uint8_t* row = image.pixels.data() + (y * n + by) * stride + x * n * 4;
        for (uint64_t bx = 0; bx < n; ++bx)
          for (int c = 0; c < 4; ++c) sum[c] += row[bx * 4 + c];
      }
      uint8_t* dst = out.pixels.data() + (y * out.width + x) * 4;
      // Each channel is the truncated mean of an n by n block, so it fits a byte again.
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(sum[c] / area);
    }
  }
  return out;
}

void sync_plan_texture(AppState& state, Gui& gui) {
  if (!state.document) {
    // The texture handle stays in the state; the next build picks it up as the old texture and
    // frees it.
    state.plan_texture_key.reset();
    return;
  }
  Document& document = *state.document;
  sync_plan_slots(document);
  const uint64_t floor = document.project.active_floor;
  const PlanHandle& plan = current_plan(document);
  const PlanTextureKey key{floor, plan->serial};
  if (state.plan_texture_key == key) return;

  const std::optional<TextureHandle> before = state.plan_texture;
  const bool had_key = state.plan_texture_key.has_value();
  // Set before decoding: a plan that fails is tried once, not every frame.
  state.plan_texture_key = key;
  std::optional<TextureHandle> after = build_texture(state, gui, *plan);
  if (before) gui.free_texture(*before);
  state.plan_texture = after;
  // Without an earlier key this is the first plan since there was no document, so the view state
  // is kept.
  if (!had_key) return;

  // A plan of the same texture size keeps the current pan and zoom, so switching between matching
  // floors does not jump.
  if (size_changed(before, after)) state.fit_requested = true;
  reset_plan_view(state, gui);
}

}  // namespace varnoke
