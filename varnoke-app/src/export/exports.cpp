#include <varnoke/app/export/exports.hpp>

#include <varnoke/app/shell/app_state.hpp>

namespace varnoke {

void export_survey_csv(AppState& state, Gui& gui) {
  (void)state;
  (void)gui;
}

}  // namespace varnoke
