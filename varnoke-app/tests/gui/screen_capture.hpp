#pragma once

// A screenshot read straight from an X server, without a helper program or
// an image file in between: the GUI tests take one every few hundred
// milliseconds while they wait, and a helper's start and the PNG round trip
// cost more than the program under test on a two-core machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnoke::test {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The whole screen of `display` (its root window) as 8-bit RGB, rows top to
// bottom; nothing when the server cannot be reached or read.
std::optional<Image> capture_screen(const std::string& display);

// Writes the image as a PNG (quickly compressed: the files are kept for a
// failure's post-mortem, not for their size); false when it cannot.
bool write_png(const Image& image, const std::string& path);

}  // namespace varnoke::test
