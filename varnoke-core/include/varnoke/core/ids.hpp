#pragma once

#include <cstdint>
#include <vector>

namespace varnoke {

// The id for a new item among `used`: one past the largest, or, when that
// would wrap past 4294967295 to 0 and repeat, the smallest unused id from 1.
// 1 when nothing is used.
uint32_t next_free_id(std::vector<uint32_t> used);

}  // namespace varnoke
