#include <varnoke/app/shell/app_state.hpp>

namespace varnoke {

void set_status(AppState& state, std::string text, bool is_error) {
  state.status = StatusMessage{std::move(text), is_error, std::chrono::steady_clock::now()};
}

bool has_selection(const AppState& state) {
  return !std::holds_alternative<std::monostate>(state.selection);
}

}  // namespace varnoke
