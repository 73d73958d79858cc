#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/core/result.hpp>
#include <varnoke/io/plan_import.hpp>

// Encoders of 8-bit RGBA images to file bytes in memory, for the image
// export. Pure functions, safe on any thread; errors are the encoder's text.
namespace varnoke {

enum class ImageFormat : uint8_t { Png, Jpeg, Bmp };

// The format a file extension (without the dot, ASCII case ignored) names:
// "png"/"apng", "jpg"/"jpeg"/"jfif", "bmp"; nothing for any other.
std::optional<ImageFormat> image_format_for_extension(std::string_view extension);

using EncodedImage = Result<std::vector<uint8_t>, std::string>;

// 8-bit RGBA PNG at zlib's fast level: an export runs inside one frame.
EncodedImage encode_png_rgba(const Rgba8Image& image);
// Baseline JPEG of the red, green and blue channels (alpha dropped), 4:2:0
// chroma subsampling, `quality` 1..100.
EncodedImage encode_jpeg_rgb(const Rgba8Image& image, int quality);
// 32-bit BMP with its alpha channel.
EncodedImage encode_bmp_rgba(const Rgba8Image& image);
// The format's encoder; JPEG at quality 75.
EncodedImage encode_image(const Rgba8Image& image, ImageFormat format);

}  // namespace varnoke
