#include <varnoke/core/ids.hpp>

#include <algorithm>
#include <limits>

namespace varnoke {

uint32_t next_free_id(std::vector<uint32_t> used) {
  if (used.empty()) return 1;
  std::sort(used.begin(), used.end());
  if (used.back() < std::numeric_limits<uint32_t>::max()) return used.back() + 1;
  uint32_t candidate = 1;
  for (uint32_t id : used) {
    if (id < candidate) continue;
    if (id != candidate) break;
    ++candidate;  // cannot pass the largest id: fewer ids than values exist
  }
  return candidate;
}

}  // namespace varnoke
