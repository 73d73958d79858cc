/*
 * Encodes a synthetic RGBA image as PNG, BMP and JPEG and decodes the bytes again with stb_image.
 * PNG and BMP have to return the source buffer byte for byte, while JPEG is held to a mean colour
 * error and to opaque alpha. Separate tests cover the lookup from file extension to format and the
 * refusal of images whose buffer does not fit their size.
 */
#include <varnoke/io/image_encode.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <stb_image.h>

namespace varnoke {
namespace {

// A map-like image: flat areas, gradients, hard edges and a few
// translucent pixels, so PNG and BMP must keep every byte.
Rgba8Image sample_image(uint32_t w, uint32_t h) {
  Rgba8Image img{w, h, std::vector<uint8_t>(std::size_t{w} * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // The ramp runs from 0 at the first column to 255 at the last. Dividing by w - 1, and by h -
      // 1 below, needs both sides to be at least 2.
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = (x / 8 + y / 8) % 2 ? 200 : 40;
      // Alpha is 10, 70 and 130 in the first three columns and 255 from the fourth on.
      p[3] = x < 3 ? static_cast<uint8_t>(60 * x + 10) : 255;
    }
  return img;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

Decoded decode(const std::vector<uint8_t>& bytes) {
  Decoded d;
  int channels = 0;
  unsigned char* px =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &d.w, &d.h, &channels, 4);
  // A failed decode yields a 0 x 0 result, so the callers' size checks report it.
  if (!px) return {};
  d.rgba.assign(px, px + std::size_t(d.w) * d.h * 4);
  stbi_image_free(px);
  return d;
}

TEST(ImageEncode, FormatsDecodeBack) {
  const Rgba8Image img = sample_image(97, 61);  // odd sizes: row padding, partial JPEG blocks

  auto png = encode_image(img, ImageFormat::Png);
  ASSERT_TRUE(png.ok()) << png.error();
  ASSERT_GE(png->size(), 8u);
  EXPECT_EQ(std::string(png->begin(), png->begin() + 8), "\x89PNG\r\n\x1a\n");
  const Decoded p = decode(*png);
  EXPECT_EQ(p.w, 97);
  EXPECT_EQ(p.h, 61);
  EXPECT_EQ(p.rgba, img.pixels);

  auto bmp = encode_image(img, ImageFormat::Bmp);
  ASSERT_TRUE(bmp.ok()) << bmp.error();
  EXPECT_EQ(std::string(bmp->begin(), bmp->begin() + 2), "BM");
  const Decoded b = decode(*bmp);
  EXPECT_EQ(b.w, 97);
  EXPECT_EQ(b.h, 61);
  EXPECT_EQ(b.rgba, img.pixels);

  auto jpg = encode_image(img, ImageFormat::Jpeg);
  ASSERT_TRUE(jpg.ok()) << jpg.error();
  EXPECT_EQ((*jpg)[0], 0xFF);
  EXPECT_EQ((*jpg)[1], 0xD8);
  const Decoded j = decode(*jpg);
  // Fatal checks, because the loop below uses offsets into j.rgba to index img.pixels.
  ASSERT_EQ(j.w, 97);
  ASSERT_EQ(j.h, 61);
  // Lossy, of the colour channels only: opaque output, colours close on average.
  double error = 0;
  // The mean is over 97 * 61 * 3 = 17,751 samples, so a limit of 12 allows a summed error just
  // under 213,012.
  for (std::size_t i = 0; i < j.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) error += std::abs(int(j.rgba[i + c]) - int(img.pixels[i + c]));
    ASSERT_EQ(j.rgba[i + 3], 255);
  }
  // 4:2:0 subsampling smears the 8 px blue checkers; a broken encoder is off by far more.
  EXPECT_LT(error / (97.0 * 61 * 3), 12.0);
}

TEST(ImageEncode, ExtensionsNameTheFormat) {
  struct Case {
    const char* ext;
    std::optional<ImageFormat> format;
  };
  const Case cases[] = {
      {"png", ImageFormat::Png},  {"PNG", ImageFormat::Png},   {"apng", ImageFormat::Png},
      {"jpg", ImageFormat::Jpeg}, {"JPEG", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},
      {"bmp", ImageFormat::Bmp},  {"gif", std::nullopt},       {"", std::nullopt},
      {"png ", std::nullopt},     {"tiff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(image_format_for_extension(c.ext), c.format) << c.ext;
}

TEST(ImageEncode, RefusesImagesWhosePixelsDoNotMatchTheirSize) {
  // 10 x 10 RGBA pixels need 400 bytes; this buffer is one short.
  Rgba8Image short_rows{10, 10, std::vector<uint8_t>(399)};
  // Here the buffer does match the size, 0 bytes for 0 pixels, and must still be refused.
  Rgba8Image empty{0, 0, {}};
  for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Bmp}) {
    EXPECT_FALSE(encode_image(short_rows, f).ok());
    EXPECT_FALSE(encode_image(empty, f).ok());
  }
}

}  // namespace
}  // namespace varnoke
