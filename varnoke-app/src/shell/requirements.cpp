/*
 * Moves the editable requirement and propagation settings between a Project and a flat
 * RequirementsValues, and writes them back only when something changed. The same eight values
 * appear in read_requirements, same_requirements and apply_requirements_edit; one missing from the
 * comparison would have its edits ignored.
 */
#include <varnoke/app/shell/requirements.hpp>

#include <variant>

namespace varnoke {
namespace {

bool same_model(const PathLossModel& a, const PathLossModel& b) {
  const auto* la = std::get_if<LogDistance>(&a);
  const auto* lb = std::get_if<LogDistance>(&b);
  // If only one side is LogDistance they differ; if neither is, they count as equal with no
  // further comparison.
  if (!la || !lb) return la == nullptr && lb == nullptr;
  for (std::size_t i = 0; i < la->exponent.values.size(); ++i)
    if (!(la->exponent.values[i] == lb->exponent.values[i])) return false;
  return la->ref_distance_m == lb->ref_distance_m;
}

}  // namespace

RequirementsValues read_requirements(const Project& project) {
  // Filled by position, so the order must match the fields of RequirementsValues.
  return {project.requirements.min_rssi,     project.requirements.min_snr,
          project.requirements.cca_threshold, project.settings.model,
          project.settings.receiver_height_m, project.settings.receiver_gain,
          project.settings.noise_figure,      project.grid_cell_m};
}

bool same_requirements(const RequirementsValues& a, const RequirementsValues& b) {
  return a.min_rssi == b.min_rssi && a.min_snr == b.min_snr && a.cca_threshold == b.cca_threshold &&
         same_model(a.model, b.model) && a.receiver_height_m == b.receiver_height_m &&
         a.receiver_gain == b.receiver_gain && a.noise_figure == b.noise_figure && a.grid_cell_m == b.grid_cell_m;
}

bool apply_requirements_edit(Document& document, const RequirementsValues& edited, SteadyTime now) {
  if (same_requirements(read_requirements(document.project), edited)) return false;
  // Has to run before the assignments, so that the undo step holds the old values. An unchanged
  // edit has returned by now and leaves no step.
  push_undo_tagged_at(document, "settings", now);
  Project& p = document.project;
  p.requirements.min_rssi = edited.min_rssi;
  p.requirements.min_snr = edited.min_snr;
  p.requirements.cca_threshold = edited.cca_threshold;
  p.settings.model = edited.model;
  p.settings.receiver_height_m = edited.receiver_height_m;
  p.settings.receiver_gain = edited.receiver_gain;
  p.settings.noise_figure = edited.noise_figure;
  p.grid_cell_m = edited.grid_cell_m;
  return true;
}

PathLossModel default_log_distance() {
  return LogDistance{PerBand{{2.0f, 2.0f, 2.0f}}, 1.0f};
}

}  // namespace varnoke
