/*
 * Checks how image bytes become RGBA pixels and how plan files on disk become imported plans. The
 * decoder tests are table driven: each case builds its bytes through a stored function, decodes
 * them under a given extension, and compares either size and chosen pixels or error kind and text.
 * The import tests write such bytes into a temporary folder and run the single-plan and the
 * all-plans entry points on the same path, expecting matching results. Several refusals depend on
 * the order of the checks, so their sizes are picked to trip one limit while staying under
 * another.
 */
#include <varnoke/io/plan_import.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "hostile_fixtures.hpp"
#include "plan_fixtures.hpp"

namespace varnoke {
namespace {

using test::Bytes;

// One expected pixel: its position from the top left, then its four channel values.
struct Px {
  uint32_t x, y;
  uint8_t r, g, b, a;
};

// Pixel check with a tolerance for lossy JPEG.
void expect_pixels(const Rgba8Image& img, const std::vector<Px>& want, int tolerance,
                   const std::string& label) {
  // Stops before the indexing below could run past a short buffer. An ASSERT in a helper leaves
  // only the helper, so the calling test goes on to its next case.
  ASSERT_EQ(img.pixels.size(), std::size_t{img.width} * img.height * 4) << label;
  for (const Px& p : want) {
    // Rows run from the top without padding, four bytes per pixel: (2,1) in an image 3 wide starts
    // at (3 + 2) * 4 = 20. Widening to size_t first keeps the product out of 32-bit arithmetic.
    const uint8_t* q = &img.pixels[(std::size_t{p.y} * img.width + p.x) * 4];
    const int got[4] = {q[0], q[1], q[2], q[3]};
    const int exp[4] = {p.r, p.g, p.b, p.a};
    for (int c = 0; c < 4; ++c)
      EXPECT_LE(std::abs(got[c] - exp[c]), tolerance)
          << label << " pixel (" << p.x << "," << p.y << ") channel " << c;
  }
}

// Turns either outcome into text, so results with different value types can be compared with one
// expected string. An unexpected success shows up as "ok" against the error text.
template <typename R>
std::string result_text(const R& r) {
  return r.ok() ? std::string("ok") : describe_file_error(r.error());
}

Bytes rgb_split(uint32_t w, uint32_t h) {
  // Left half red, right half blue.
  Bytes rgb(std::size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
      // Integer division puts the middle column of an odd width on the blue side.
      p[0] = x < w / 2 ? 220 : 0;
      p[1] = 0;
      p[2] = x < w / 2 ? 0 : 220;
    }
  return rgb;
}

// One image to decode and what must come out. Lossless formats use tolerance 0; JPEG cases allow a
// few steps per channel.
struct DecodeCase {
  const char* name;
  const char* ext;
  std::function<Bytes()> make;
  uint32_t width, height;
  std::vector<Px> pixels;
  int tolerance;
};

TEST(DecodePlanImage, ConvertsEveryPixelFormatToRgba8) {
  const std::vector<DecodeCase> cases = {
      {"8-bit RGB",
       "png",
       [] {
         // Gives each sample of this 3 by 2 image its own value, so swapped axes or channels would
         // show: pixel (2,1) is 20 + 100 plus the channel, hence 120, 121, 122.
         return test::make_png(3, 2, PNG_COLOR_TYPE_RGB, 8, [](uint32_t x, uint32_t y, int c) {
           return static_cast<unsigned>(10 * x + 100 * y + c);
         });
       },
       3,
       2,
       {{0, 0, 0, 1, 2, 255}, {2, 1, 120, 121, 122, 255}},
       0},
      {"8-bit RGBA kept as is",
       "png",
       [] {
         // Alpha is 17 * x, so column 0 is fully transparent yet must keep its colour 200, 201,
         // 202. Premultiplying or clearing such pixels would fail here.
         return test::make_png(2, 2, PNG_COLOR_TYPE_RGBA, 8,
                               [](uint32_t x, uint32_t, int c) { return c == 3 ? 17u * x : 200u + c; });
       },
       2,
       2,
       {{0, 0, 200, 201, 202, 0}, {1, 1, 200, 201, 202, 17}},
       0},
      {"8-bit grey",
       "png",
       [] {
         // A grey value must be copied into all three colour channels, with alpha filled in as
         // 255.
         return test::make_png(2, 1, PNG_COLOR_TYPE_GRAY, 8,
                               [](uint32_t x, uint32_t, int) { return x ? 77u : 0u; });
       },
       2,
       1,
       {{0, 0, 0, 0, 0, 255}, {1, 0, 77, 77, 77, 255}},
       0},
      {"16-bit grey",
       "png",
       [] {
         // 0x8080 is 128 * 257, so taking the high byte and scaling by 255 / 65535 both give 128.
         // The case does not depend on which of the two the decoder does.
         return test::make_png(3, 1, PNG_COLOR_TYPE_GRAY, 16, [](uint32_t x, uint32_t, int) {
           return x == 0 ? 0u : x == 1 ? 0xFFFFu : 0x8080u;
         });
       },
       3,
       1,
       {{0, 0, 0, 0, 0, 255}, {1, 0, 255, 255, 255, 255}, {2, 0, 128, 128, 128, 255}},
       0},
      {"16-bit grey with alpha",
       "png",
       [] {
         return test::make_png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16,
                               [](uint32_t, uint32_t, int c) { return c == 0 ? 0x4040u : 0xFFFFu; });
       },
       1,
       1,
       {{0, 0, 64, 64, 64, 255}},
       0},
      {"16-bit RGB",
       "png",
       [] {
         // Three different channel values show that each one is reduced from its own 16 bits.
         return test::make_png(1, 1, PNG_COLOR_TYPE_RGB, 16, [](uint32_t, uint32_t, int c) {
           return c == 0 ? 0xFFFFu : c == 1 ? 0u : 0x8080u;
         });
       },
       1,
       1,
       {{0, 0, 255, 0, 128, 255}},
       0},
      {"interlaced RGB",
       "png",
       [] {
         // Nine pixels a side put pixels into all seven Adam7 passes and reach into a second
         // 8-pixel tile. The value x * 9 + y is unique per pixel, so a misplaced pass shows: (8,3)
         // gives 75 and (4,7) gives 43.
         return test::make_png(
             9, 9, PNG_COLOR_TYPE_RGB, 8,
             [](uint32_t x, uint32_t y, int) { return static_cast<unsigned>(x * 9 + y); }, true);
       },
       9,
       9,
       {{0, 0, 0, 0, 0, 255}, {8, 3, 75, 75, 75, 255}, {4, 7, 43, 43, 43, 255}},
       0},
      // Scanned plans are often 1-bit; 0 is black, 1 white.
      {"1-bit grey",
       "png",
       [] {
         // The leftmost pixel sits in the highest bit. Pixel 9 is therefore the second bit of the
         // second byte, which is set and reads as white; the last six bits are padding.
         return test::make_packed_png(10, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000, 0b01000000}});
       },
       10,
       1,
       {{0, 0, 255, 255, 255, 255}, {1, 0, 0, 0, 0, 255}, {9, 0, 255, 255, 255, 255}},
       0},
      {"4-bit palette with transparency",
       "png",
       [] {
         // Two pixels per byte, high half first: 0x01 0x20 holds indices 0, 1, 2 and one padding
         // half. The single tRNS alpha belongs to entry 0, so the other two come out at 255.
         return test::make_packed_png(3, PNG_COLOR_TYPE_PALETTE, 4, {{0x01, 0x20}},
                                      {{10, 20, 30}, {200, 100, 50}, {1, 2, 3}}, {128});
       },
       3,
       1,
       {{0, 0, 10, 20, 30, 128}, {1, 0, 200, 100, 50, 255}, {2, 0, 1, 2, 3, 255}},
       0},
      {"JPEG colour",
       "jpg",
       [] { return test::make_jpeg(32, 16, rgb_split(32, 16)); },
       32,
       16,
       {{4, 8, 220, 0, 0, 255}, {28, 8, 0, 0, 220, 255}},
       12},
      {"JPEG grey under jpeg",
       "jpeg",
       [] { return test::make_jpeg(16, 16, Bytes(16 * 16 * 3, 90), true); },
       16,
       16,
       {{8, 8, 90, 90, 90, 255}},
       3},
  };
  for (const auto& c : cases) {
    const Bytes bytes = c.make();
    auto img = decode_plan_image(c.ext, bytes);
    // Ends the whole test on a failed decode, because the lines below read the image through the
    // result.
    ASSERT_TRUE(img.ok()) << c.name << ": " << describe_file_error(img.error());
    EXPECT_EQ(img->width, c.width) << c.name;
    EXPECT_EQ(img->height, c.height) << c.name;
    expect_pixels(*img, c.pixels, c.tolerance, c.name);
  }
}

TEST(DecodePlanImage, JpegKeepsStoredOrderDespiteExifOrientation) {
  // Orientation 6 asks viewers for a quarter turn; the plan keeps stored pixels.
  const Bytes jpeg = test::with_exif_orientation(test::make_jpeg(40, 20, rgb_split(40, 20)), 6);
  auto img = decode_plan_image("jpg", jpeg);
  ASSERT_TRUE(img.ok()) << describe_file_error(img.error());
  // Obeying the tag would give 20 by 40. The pixel check after this also catches a turn or
  // mirroring that keeps the size but moves red to the right.
  EXPECT_EQ(img->width, 40u);
  EXPECT_EQ(img->height, 20u);
  expect_pixels(*img, {{3, 10, 220, 0, 0, 255}, {36, 10, 0, 0, 220, 255}}, 12, "exif");
}

// A JPEG whose frame header claims another size; decoders read it before any
// pixel.
Bytes jpeg_claiming(uint16_t w, uint16_t h) {
  Bytes j = test::make_jpeg(8, 8, Bytes(8 * 8 * 3, 50));
  // Looks for the baseline frame marker after the two start bytes. Marker, length and precision
  // take five bytes, then come height and width, in that order and big-endian. Only these four
  // bytes change, so the file still carries the data of an 8 by 8 image.
  for (std::size_t i = 2; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 5] = static_cast<uint8_t>(h >> 8);
      j[i + 6] = static_cast<uint8_t>(h);
      j[i + 7] = static_cast<uint8_t>(w >> 8);
      j[i + 8] = static_cast<uint8_t>(w);
      return j;
    }
  throw std::runtime_error("no SOF0 marker");
}

// A small progressive JPEG whose last scan is repeated `extra` times: each
// repeat is only a warning to the decoder, yet costs a pass over the image.
Bytes progressive_jpeg_with_repeated_scans(int extra) {
  const Bytes grey(64 * 64 * 3, 120);
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc =
      tjCompress2(tj, grey.data(), 64, 0, 64, TJPF_RGB, &buf, &size, TJSAMP_GRAY, 90, TJFLAG_PROGRESSIVE);
  tjDestroy(tj);
  if (rc != 0) throw std::runtime_error("jpeg encoding failed");
  const Bytes j(buf, buf + size);
  tjFree(buf);
  // Ends up at the last start-of-scan marker. Compressed data follows each 0xFF byte with a zero
  // or a restart marker, so it cannot be mistaken for one.
  std::size_t last_scan = 0;
  for (std::size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xDA) last_scan = i;
  Bytes out(j.begin(), j.end() - 2);  // without the end-of-image marker
  // Copies from that marker up to the end-of-image marker, always out of the untouched original.
  // The repeats need no tables of their own, since those set earlier in the file stay in force.
  for (int k = 0; k < extra; ++k) out.insert(out.end(), j.begin() + last_scan, j.end() - 2);
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST(DecodePlanImage, ProgressiveJpegDecodesUpTo500Scans) {
  // The 400 repeats come on top of the encoder's own scans, and the total must still be within the
  // limit. The refusal table uses 600 repeats for the other side.
  auto img = decode_plan_image("jpg", progressive_jpeg_with_repeated_scans(400));
  ASSERT_TRUE(img.ok()) << describe_file_error(img.error());
  EXPECT_EQ(img->width, 64u);
  EXPECT_EQ(img->height, 64u);
}

// One input that must be refused, with the error kind and text expected. A partial text serves
// where the rest of the message comes from elsewhere or is not the point of the case.
struct FailCase {
  const char* name;
  const char* ext;
  std::function<Bytes()> make;
  FileError::Kind kind;
  const char* text;  // exact text, or a required part when `exact` is false
  bool exact;
};

void expect_refusals(const std::vector<FailCase>& cases) {
  for (const auto& c : cases) {
    const Bytes bytes = c.make();
    auto img = decode_plan_image(c.ext, bytes);
    // Reading the error of a successful result would be meaningless, so an unexpected success ends
    // the helper here.
    ASSERT_FALSE(img.ok()) << c.name;
    EXPECT_EQ(img.error().kind, c.kind) << c.name << ": " << describe_file_error(img.error());
    const std::string text = describe_file_error(img.error());
    if (c.exact)
      EXPECT_EQ(text, c.text) << c.name;
    else
      EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
  }
}

TEST(DecodePlanImage, RefusesWithTheRightKindAndText) {
  // Returns a maker instead of an image, so each PNG is encoded when its case runs. The sizes are
  // captured by copy because the outer call has returned by then.
  auto grey = [](uint32_t w, uint32_t h) {
    return [w, h] {
      return test::make_png(w, h, PNG_COLOR_TYPE_GRAY, 8, [](uint32_t, uint32_t, int) { return 0u; });
    };
  };
  // The memory limit of 536870912 bytes is exactly 8192 * 8192 * 8, a full-size 16-bit RGBA image.
  // One more row adds 65536 bytes and gives the 536936448 in the message. Images past the side
  // limit but within memory are decoded first, so intact ones are Unsupported and damaged ones are
  // Image errors.
  const std::vector<FailCase> cases = {
      {"ext in capitals", "PNG", grey(2, 2), FileError::Kind::Unsupported, "unsupported: image type PNG",
       true},
      {"unknown ext", "gif", grey(2, 2), FileError::Kind::Unsupported, "unsupported: image type gif", true},
      {"PNG data under jpg", "jpg", grey(2, 2), FileError::Kind::Image, "image error: ", false},
      {"not an image", "png", [] { return test::to_bytes("hello"); }, FileError::Kind::Image,
       "image error: ", false},
      {"8193 px wide", "png", grey(8193, 100), FileError::Kind::Unsupported,
       "unsupported: image is 8193\u00d7100 px; the maximum is 8192 px per side", true},
      {"8193 px high", "png", grey(3, 8193), FileError::Kind::Unsupported,
       "unsupported: image is 3\u00d78193 px; the maximum is 8192 px per side", true},
      {"oversized JPEG", "jpg", [] { return test::make_jpeg(8200, 8, Bytes(8200 * 8 * 3, 10)); },
       FileError::Kind::Unsupported, "unsupported: image is 8200\u00d78 px; the maximum is 8192 px per side",
       true},
      // Over the side limit but damaged: decoding comes first, so it reads as
      // an image error, not as too large.
      {"oversized and damaged", "png",
       [] { return test::png_header_only(10000, 100, PNG_COLOR_TYPE_RGB, 8); }, FileError::Kind::Image,
       "image error: ", false},
      // Over the 512 MiB budget: refused from the header, before any pixel.
      {"20000 px RGB over budget", "png",
       [] { return test::png_header_only(20000, 20000, PNG_COLOR_TYPE_RGB, 8); }, FileError::Kind::Image,
       "over the memory limit of 536870912 bytes", false},
      {"16-bit RGBA one row over budget", "png",
       [] { return test::png_header_only(8192, 8193, PNG_COLOR_TYPE_RGBA, 16); }, FileError::Kind::Image,
       "needs 536936448 bytes", false},
      {"JPEG over budget", "jpg", [] { return jpeg_claiming(30000, 30000); }, FileError::Kind::Image,
       "over the memory limit", false},
      {"JPEG of endless progressive scans", "jpg", [] { return progressive_jpeg_with_repeated_scans(600); },
       FileError::Kind::Image, "image error: Progressive JPEG image has more than 500 scans", true},
  };
  expect_refusals(cases);
}

// Small JPEG files whose header asks for far more work than a plan needs
// are refused from the header, without decoding a pixel.
TEST(DecodePlanImage, HostileJpegHeadersAreRefusedBeforeDecoding) {
  // 23170 squared is 536848900, just under the memory limit, so the baseline file falls to the
  // side limit. The progressive one needs that plus two bytes per sample with sides rounded up to
  // 23176: 536848900 + 2 * 537126976 = 1611102852. In colour, 8192 squared costs 3 + 6 bytes per
  // pixel, or 603979776. The 4096 px file fits in memory, so the scan count decides.
  const std::vector<FailCase> cases = {
      // A full decode of these used to come first, with its own verdict.
      {"over the side limit, 600 scans", "jpg", [] { return test::hollow_jpeg(8200, 10, true, 600); },
       FileError::Kind::Unsupported, "unsupported: image is 8200\u00d710 px; the maximum is 8192 px per side",
       true},
      {"23170 px baseline", "jpg", [] { return test::hollow_jpeg(23170, 23170, false, 1); },
       FileError::Kind::Unsupported,
       "unsupported: image is 23170\u00d723170 px; the maximum is 8192 px per side", true},
      // Progressive files hold two bytes per sample besides the pixels.
      {"23170 px progressive, 480 scans", "jpg", [] { return test::hollow_jpeg(23170, 23170, true, 480); },
       FileError::Kind::Image, "needs 1611102852 bytes, over the memory limit of 536870912 bytes", false},
      {"8192 px progressive colour", "jpg", [] { return test::hollow_jpeg(8192, 8192, true, 2, false); },
       FileError::Kind::Image, "image error: decoding 8192\u00d78192 px needs 603979776 bytes", false},
      {"4096 px progressive, 300 scans", "jpg", [] { return test::hollow_jpeg(4096, 4096, true, 300); },
       FileError::Kind::Image,
       "image error: the progressive JPEG image has 300 scans, too many for its 4096\u00d74096 px", true},
  };
  expect_refusals(cases);
  // A progressive plan of a real shape still decodes.
  auto fine = decode_plan_image("jpg", test::hollow_jpeg(2048, 1024, true, 10, false));
  // Guards against the header checks growing too strict: ten scans in colour at this size stay
  // well below the memory limit.
  ASSERT_TRUE(fine.ok()) << describe_file_error(fine.error());
  EXPECT_EQ(fine->width, 2048u);
}

TEST(DecodePlanImage, AcceptsTheLargestSide) {
  const Bytes png =
      test::make_png(8192, 2, PNG_COLOR_TYPE_GRAY, 8, [](uint32_t x, uint32_t, int) { return x & 0xFF; });
  auto img = decode_plan_image("png", png);
  ASSERT_TRUE(img.ok()) << describe_file_error(img.error());
  EXPECT_EQ(img->width, 8192u);
  // Looks at the very last pixel, where 8191 & 0xFF is 255. A width of 8193 is refused in the
  // table above, so together they pin the limit.
  expect_pixels(*img, {{8191, 1, 255, 255, 255, 255}}, 0, "8192");
}

class ImportPlanFiles : public test::PlanFilesTest {};

TEST_F(ImportPlanFiles, KeepsRasterFilesByteForByte) {
  const Bytes png = test::make_png(5, 3, PNG_COLOR_TYPE_RGB, 8, [](uint32_t, uint32_t, int) { return 9u; });
  const Bytes jpg = test::make_jpeg(6, 4, Bytes(6 * 4 * 3, 128));
  // The bytes are held by reference, so png and jpg above must stay alive while the cases run.
  struct Case {
    const char* file;
    const Bytes& bytes;
    const char* ext;
    uint32_t w, h;
  };
  // The stored extension is lower-cased and "jpeg" becomes "jpg". Leading dots in the name do not
  // disturb finding the last extension.
  const Case cases[] = {{"plan.PNG", png, "png", 5, 3},
                        {"plan.png", png, "png", 5, 3},
                        {"plan.Jpeg", jpg, "jpg", 6, 4},
                        {"..plan.JPG", jpg, "jpg", 6, 4}};
  for (const auto& c : cases) {
    const auto path = put(c.file, c.bytes);
    auto plan = import_plan(path);
    ASSERT_TRUE(plan.ok()) << c.file << ": " << describe_file_error(plan.error());
    EXPECT_EQ(plan->ext, c.ext) << c.file;
    // The file's own bytes are kept, not a new encoding of the decoded pixels.
    EXPECT_EQ(plan->bytes, c.bytes) << c.file;
    EXPECT_EQ(plan->image, (PlanImageSize{c.w, c.h})) << c.file;
    EXPECT_FALSE(plan->pdf.has_value()) << c.file;
    EXPECT_EQ(plan->page, 0u) << c.file;
    EXPECT_EQ(floor_plan_copy(*plan), (StoredPlan{RasterBytes{c.ext, c.bytes}, std::nullopt, 0})) << c.file;

    // For a raster file the all-plans call must give a list of one, equal to the single result.
    auto plans = import_plans(path);
    ASSERT_TRUE(plans.ok()) << c.file;
    ASSERT_EQ(plans->size(), 1u) << c.file;
    EXPECT_EQ((*plans)[0], *plan) << c.file;
  }
}

TEST_F(ImportPlanFiles, RefusesUnknownExtensionsBeforeReading) {
  const Bytes png = test::make_png(2, 2, PNG_COLOR_TYPE_RGB, 8, [](uint32_t, uint32_t, int) { return 1u; });
  struct Case {
    std::string file;
    bool exists;
    std::string text;
  };
  // The absent .gif must give the format error, not an I/O error, which shows that the extension
  // is checked first. A name that is only ".png" has no extension. Lower-casing touches ASCII
  // letters alone, so the accented capital stays while G becomes g. An extension that is not valid
  // UTF-8 is reported as empty, hence the two spaces.
  const std::vector<Case> cases = {
      {"missing.gif", false, "unsupported: floor plan format gif (use PNG, JPEG or PDF)"},
      {"real-png.GIF", true, "unsupported: floor plan format gif (use PNG, JPEG or PDF)"},
      {".png", true, "unsupported: floor plan format  (use PNG, JPEG or PDF)"},
      {"noextension", true, "unsupported: floor plan format  (use PNG, JPEG or PDF)"},
      {"trailing.", true, "unsupported: floor plan format  (use PNG, JPEG or PDF)"},
      {"plan.p\xC3\x89G", true, "unsupported: floor plan format p\xC3\x89g (use PNG, JPEG or PDF)"},
      {"plan.p\xFFg", true, "unsupported: floor plan format  (use PNG, JPEG or PDF)"},
  };
  for (const auto& c : cases) {
    const auto path = c.exists ? put(c.file, png) : dir_ / c.file;
    EXPECT_EQ(result_text(import_plan(path)), c.text) << c.file;
    EXPECT_EQ(result_text(import_plans(path)), c.text) << c.file;
  }
}

TEST_F(ImportPlanFiles, ReportsReadAndDecodeFailures) {
  struct Case {
    const char* file;
    bool create;
    Bytes bytes;
    FileError::Kind kind;
  };
  // The extension chooses the decoder, so PNG bytes named .jpg are an image error. An empty file
  // can be read, so it fails in decoding and not as I/O. At 9000 px the PNG is intact but over the
  // side limit.
  const std::vector<Case> cases = {
      {"absent.png", false, {}, FileError::Kind::Io},
      {"absent.pdf", false, {}, FileError::Kind::Io},
      {"png-in-disguise.jpg", true,
       test::make_png(2, 2, PNG_COLOR_TYPE_RGB, 8, [](uint32_t, uint32_t, int) { return 1u; }),
       FileError::Kind::Image},
      {"empty.png", true, {}, FileError::Kind::Image},
      {"huge.png", true,
       test::make_png(9000, 4, PNG_COLOR_TYPE_GRAY, 8, [](uint32_t, uint32_t, int) { return 0u; }),
       FileError::Kind::Unsupported},
  };
  for (const auto& c : cases) {
    const auto path = c.create ? put(c.file, c.bytes) : dir_ / c.file;
    auto one = import_plan(path);
    auto many = import_plans(path);
    ASSERT_FALSE(one.ok()) << c.file;
    ASSERT_FALSE(many.ok()) << c.file;
    EXPECT_EQ(one.error().kind, c.kind) << c.file << ": " << describe_file_error(one.error());
    // Both entry points must report the same error, message included.
    EXPECT_EQ(many.error(), one.error()) << c.file;
  }
  // A directory cannot be read as a file.
  std::filesystem::create_directories(dir_ / "folder.png");
  // The name passes the extension check, so it is the read itself that has to fail.
  auto dir = import_plan(dir_ / "folder.png");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().kind, FileError::Kind::Io) << describe_file_error(dir.error());
}

}  // namespace
}  // namespace varnoke
