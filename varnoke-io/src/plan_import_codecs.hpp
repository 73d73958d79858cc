#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/io/plan_import.hpp>

// The PNG and JPEG codecs behind the plan import. Each call owns its decoder
// state; the C libraries' longjmp error paths never leave these functions.
namespace varnoke::plan_codec {

// Keep: return the RGBA pixels. Measure: decode every pixel to prove the data
// is sound, but keep only a row at a time and return an image without pixels.
enum class Mode : uint8_t { Keep, Measure };

// PNG follows decode_plan_image's order: budget from the header, full
// decode, then the 8192 px check. JPEG checks the side from the header too.
FileResult<Rgba8Image> decode_png(std::span<const uint8_t> bytes, Mode mode);
FileResult<Rgba8Image> decode_jpeg(std::span<const uint8_t> bytes, Mode mode);

// decode_plan_image's decoder choice, with the mode passed through.
FileResult<Rgba8Image> decode(std::string_view ext, std::span<const uint8_t> bytes, Mode mode);

// 8-bit RGB PNG (colour type 2) of `height` rows of 3 * width bytes, `stride`
// bytes apart. The error is the encoder's message.
Result<std::vector<uint8_t>, std::string> encode_png_rgb(const uint8_t* rows, uint32_t width, uint32_t height,
                                                         std::size_t stride);

// 8-bit RGBA PNG of tightly packed rows (zlib's fast level, the Up filter).
Result<std::vector<uint8_t>, std::string> encode_png_rgba(const uint8_t* rows, uint32_t width,
                                                          uint32_t height);
// Baseline JPEG of tightly packed RGBA rows, the fourth byte ignored.
Result<std::vector<uint8_t>, std::string> encode_jpeg_rgbx(const uint8_t* rows, uint32_t width,
                                                           uint32_t height, int quality);

// Pixels a page is drawn into; never zero-filled (every page clears what it uses).
struct PagePixels {
  std::unique_ptr<uint8_t[]> data;
  std::size_t size = 0;
};

// render_pdf_page drawing into `pixels`, grown when the page needs more and
// otherwise reused as it is: a caller rendering many pages keeps one buffer
// sized for the largest. The same PNG bytes as render_pdf_page.
FileResult<std::vector<uint8_t>> render_pdf_page(std::span<const uint8_t> pdf, uint64_t page,
                                                 PagePixels& pixels);

// "image is W×H px; the maximum is 8192 px per side" as Unsupported when a side
// is too long.
std::optional<FileError> side_limit_error(uint32_t width, uint32_t height);
// Image error when width × height × bytes_per_pixel, plus what the decoder
// holds besides (`working_bytes`), exceeds the budget.
std::optional<FileError> budget_error(uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                                      uint64_t working_bytes = 0);

}  // namespace varnoke::plan_codec
