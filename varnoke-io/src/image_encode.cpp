#include <varnoke/io/image_encode.hpp>

#include <cstring>
#include <new>

#include <stb_image_write.h>

#include "plan_import_codecs.hpp"

namespace varnoke {

namespace {

// A wrong pixel count would make the encoders read past the buffer.
std::optional<std::string> shape_error(const Rgba8Image& image) {
  if (image.width == 0 || image.height == 0) return "the image is empty";
  if (image.pixels.size() / 4 / image.width != image.height ||
      image.pixels.size() % (4ull * image.width) != 0)
    return "the image's pixels do not match its size";
  return std::nullopt;
}

struct BmpSink {
  std::vector<uint8_t> bytes;
  bool failed = false;
};

void bmp_append(void* context, void* data, int size) {
  auto* sink = static_cast<BmpSink*>(context);
  if (sink->failed || size <= 0) return;
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    sink->bytes.insert(sink->bytes.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    sink->failed = true;
  }
}

}  // namespace

std::optional<ImageFormat> image_format_for_extension(std::string_view extension) {
  std::string e(extension);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (e == "png" || e == "apng") return ImageFormat::Png;
  if (e == "jpg" || e == "jpeg" || e == "jfif") return ImageFormat::Jpeg;
  if (e == "bmp") return ImageFormat::Bmp;
  return std::nullopt;
}

EncodedImage encode_png_rgba(const Rgba8Image& image) {
  if (auto e = shape_error(image)) return err(std::move(*e));
  return plan_codec::encode_png_rgba(image.pixels.data(), image.width, image.height);
}

EncodedImage encode_jpeg_rgb(const Rgba8Image& image, int quality) {
  if (auto e = shape_error(image)) return err(std::move(*e));
  return plan_codec::encode_jpeg_rgbx(image.pixels.data(), image.width, image.height, quality);
}

EncodedImage encode_bmp_rgba(const Rgba8Image& image) {
  if (auto e = shape_error(image)) return err(std::move(*e));
  // The header's sizes are 32-bit signed fields.
  if (image.pixels.size() > 0x7FFFFF00u || image.width > 0x7FFFFFFFu || image.height > 0x7FFFFFFFu)
    return err(std::string("the image is too large for a BMP file"));
  BmpSink sink;
  if (!stbi_write_bmp_to_func(bmp_append, &sink, static_cast<int>(image.width),
                              static_cast<int>(image.height), 4, image.pixels.data()))
    return err(std::string("the BMP encoder failed"));
  if (sink.failed) return err(std::string("out of memory"));
  return std::move(sink.bytes);
}

EncodedImage encode_image(const Rgba8Image& image, ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return encode_png_rgba(image);
    case ImageFormat::Jpeg: return encode_jpeg_rgb(image, 75);
    case ImageFormat::Bmp: return encode_bmp_rgba(image);
  }
  return err(std::string("unknown image format"));
}

}  // namespace varnoke
