#pragma once

#include <cstdint>
#include <vector>

// The program logo, painted in code: a rounded blue square with three signal
// arcs and a white dot.
namespace varnoke {

// N x N straight-alpha RGBA pixels, rows from the top; empty for N = 0.
std::vector<uint8_t> render_logo(uint32_t n);

}  // namespace varnoke
