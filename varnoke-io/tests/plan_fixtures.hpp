/*
 * Builds test inputs in memory as byte vectors, then puts them on disk for tests that need a path.
 * PNG output is collected by a libpng write callback that appends to the caller's vector, while
 * JPEG output is copied out of the buffer TurboJPEG allocates. Deliberately odd files are
 * assembled or patched byte by byte. The test fixture ties these together: its set-up makes the
 * folder, tests drop generated bytes into it and pass on the returned path, and its tear-down
 * deletes the folder with everything in it.
 */
#pragma once

// Small generated plan files: PNG and JPEG through the real encoders, PDFs
// written object by object with a correct cross-reference table.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <turbojpeg.h>
#include <zlib.h>

#include "pdf_fixture.hpp"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnoke::test {

using Bytes = std::vector<uint8_t>;

inline Bytes to_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Replaces any file already there. A failed open leaves the stream in a failed state, so the one
// check after the write catches that too.
inline void write_file(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

// Samples per pixel, which make_png uses to size and index its rows. RGBA is the default branch,
// and a palette type would land there as well, so palette images go through make_packed_png, which
// takes finished rows.
inline int png_channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

namespace detail {
// libpng calls this with successive pieces of the file. The I/O pointer is the vector given to
// png_set_write_fn, so that vector must outlive the write struct.
inline void append_png(png_structp png, png_bytep d, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), d, d + n);
}
// A vector has nothing to flush.
inline void flush_png(png_structp) {}
}  // namespace detail

// PNG of a grey, grey+alpha, RGB or RGBA colour type; sample(x, y, c) gives
// each sample (0..255, or 0..65535 at depth 16).
template <typename Sample>
Bytes make_png(uint32_t w, uint32_t h, int color_type, int depth, Sample sample, bool interlace = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int channels = png_channels(color_type);
  // Whole bytes per sample. Depths below 8 pack several pixels into a byte, which this layout
  // cannot express.
  const std::size_t bps = depth == 16 ? 2 : 1;
  std::vector<uint8_t> row(static_cast<std::size_t>(w) * channels * bps);
  // libpng reports errors by jumping back here, so this must precede the calls that can fail. The
  // vectors are built above it, so a jump does not skip their construction.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encoding failed");
  png_set_write_fn(png, &out, detail::append_png, detail::flush_png);
  png_set_IHDR(png, info, w, h, depth, color_type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise. libpng picks the pixels of the current pass out of
  // full rows, so the loop feeds it the whole image on every pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c) {
          const unsigned v = sample(x, y, c);
          // Byte offset of the sample: at depth 16 in RGB, x = 2 and c = 1 give (2 * 3 + 1) * 2 =
          // 14.
          const std::size_t at = (static_cast<std::size_t>(x) * channels + c) * bps;
          if (bps == 2) {
            row[at] = static_cast<uint8_t>(v >> 8);  // PNG samples are big-endian
            row[at + 1] = static_cast<uint8_t>(v & 0xFF);
          } else {
            row[at] = static_cast<uint8_t>(v);
          }
        }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// PNG from rows already packed at the given depth (for 1-, 2- and 4-bit
// samples and palette images), with an optional palette and tRNS alphas.
inline Bytes make_packed_png(uint32_t w, int color_type, int depth, const std::vector<Bytes>& rows,
                             const std::vector<png_color>& palette = {}, const Bytes& trns = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encoding failed");
  png_set_write_fn(png, &out, detail::append_png, detail::flush_png);
  png_set_IHDR(png, info, w, static_cast<uint32_t>(rows.size()), depth, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info, which writes them out. A tRNS list
  // shorter than the palette leaves the remaining entries opaque.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // Each row must hold all its packed bits, rounded up to whole bytes: 10 pixels of 1 bit take 2
  // bytes. The length is not checked here.
  for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Signature, IHDR and an empty IDAT: a decoder learns the size and fails only
// once it reads pixel data.
inline Bytes png_header_only(uint32_t w, uint32_t h, int color_type, int depth) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: big-endian length, type, data, CRC. The length counts the data alone, while
  // the CRC covers type and data.
  auto chunk = [&b](const char* type, const Bytes& data) {
    const uint32_t len = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(len >> s));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    b.insert(b.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(crc >> s));
  };
  Bytes ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  // With the two sizes this makes the 13 bytes of an IHDR; the closing zeros are the compression,
  // filter and interlace methods.
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(color_type), 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {});
  chunk("IEND", {});
  return b;
}

// Baseline JPEG of RGB pixels (3 bytes each, rows from the top).
inline Bytes make_jpeg(uint32_t w, uint32_t h, const Bytes& rgb, bool grey = false, int quality = 95) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows, so rgb must hold w * h * 3 bytes. 4:4:4 sampling keeps
  // colour edges from bleeding into neighbouring pixels through shared chroma.
  const int rc = tjCompress2(tj, rgb.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &buf,
                             &size, grey ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
  if (rc != 0) throw std::runtime_error(tjGetErrorStr2(tj));
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// Inserts an EXIF APP1 segment with the given orientation tag after SOI.
inline Bytes with_exif_orientation(Bytes jpeg, uint16_t orientation) {
  const Bytes tiff = {'M',
                      'M',
                      0,
                      42,
                      0,
                      0,
                      0,
                      8,  // header, IFD at 8
                      0,
                      1,  // one entry
                      0x01,
                      0x12,
                      0,
                      3,
                      0,
                      0,
                      0,
                      1,  // Orientation, SHORT, 1
                      static_cast<uint8_t>(orientation >> 8),
                      static_cast<uint8_t>(orientation),
                      0,
                      0,  // value
                      0,
                      0,
                      0,
                      0};  // no next IFD
  Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker: 10 + 26 bytes built, less 2,
  // gives 34.
  const std::size_t len = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(len >> 8);
  app1[3] = static_cast<uint8_t>(len);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// A fresh folder per test for the files handed to the importers.
class PlanFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("varnoke-plan-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path put(const std::string& name, const Bytes& bytes) {
    auto p = dir_ / name;
    write_file(p, bytes);
    return p;
  }
  // Tests also join names to this without writing them, to get paths of absent files.
  std::filesystem::path dir_;
};

}  // namespace varnoke::test
