#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <varnoke/io/plan_import.hpp>

// An A4 PDF composed in memory: pages of content operations, registered
// images, the texts of the page furniture, and the cursor of the next block.
// Positions are points from the page's top-left corner, y downwards; each
// primitive converts to PDF space (y upwards) as it writes. A document
// belongs to one thread.
namespace varnoke::pdf {

// A colour, each channel 0..1.
struct Rgb {
  float r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb INK{0.06f, 0.09f, 0.16f};
inline constexpr Rgb BODY{0.18f, 0.21f, 0.27f};
inline constexpr Rgb GREY{0.42f, 0.47f, 0.55f};
inline constexpr Rgb RULE{0.88f, 0.90f, 0.93f};
inline constexpr Rgb BLUE{0.145f, 0.388f, 0.922f};
inline constexpr Rgb TILE_FILL{0.965f, 0.972f, 0.98f};
inline constexpr Rgb WHITE{1.0f, 1.0f, 1.0f};

inline constexpr float kPageWidth = 595;
inline constexpr float kPageHeight = 842;
inline constexpr float kContentLeft = 48;
inline constexpr float kContentRight = 547;
inline constexpr float kContentWidth = 499;
inline constexpr float kContentTop = 82;
inline constexpr float kContentBottom = 784;

// One registered image: RGB triples (composited over white), rows from the
// top, as one zlib stream. `name` is "Im{}" with the 1-based registration
// number once registered.
struct PdfImage {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct PdfPage {
  std::string content;           // content operations, one a line
  std::vector<uint32_t> images;  // indices into PdfDocument::images, first use order, no repeats
};

struct PdfDocument {
  bool has_logo = false;
  uint32_t logo = 0;
  std::vector<PdfPage> pages;  // never empty; drawing goes to the last
  std::vector<PdfImage> images;
  std::string title;
  std::string header_text;
  std::string footer_text;
  float y = kContentTop;  // top of the next block
};

// One page, cursor at 82; a logo is registered first (index 0, "Im1").
PdfDocument new_pdf_document(std::string_view title, std::string_view header_text,
                             std::string_view footer_text, const Rgba8Image* logo = nullptr);
// Appends an empty page and puts the cursor back at 82.
void new_page(PdfDocument& doc);

// One line whose top is at y, in Helvetica (F1) or Helvetica-Bold (F2);
// neither wrapped nor clipped.
void draw_text(PdfDocument& doc, float x, float y, std::string_view text, float size, bool bold, Rgb colour);
void fill_rect(PdfDocument& doc, float x, float y, float width, float height, Rgb colour);
void draw_hline(PdfDocument& doc, float x, float y, float length, Rgb colour, float line_width);
// The radius is limited to half the width and height; a stroke is 0.8 pt.
void draw_rounded_rect(PdfDocument& doc, float x, float y, float width, float height, float radius,
                       std::optional<Rgb> fill, std::optional<Rgb> stroke);

// (c * a + (255 - a) * 255) / 255 per channel, truncating.
void rgba_over_white(const uint8_t* rgba, uint64_t pixel_count, uint8_t* rgb);
// Composites the pixels over white and compresses them (zlib level 6), so the
// caller can free them before the document is written. The image must hold
// at least width * height * 4 bytes (else the program stops); bytes beyond are
// ignored. Running out of memory throws std::bad_alloc.
PdfImage encode_pdf_image(const Rgba8Image& image);
// Registers an image and returns its index; registering does not draw it.
uint32_t add_image(PdfDocument& doc, const Rgba8Image& image);
uint32_t add_image(PdfDocument& doc, PdfImage encoded);
// Draws a registered image scaled to the box whose top-left corner is (x, y).
void draw_image(PdfDocument& doc, uint32_t index, float x, float y, float width, float height);

// Appends the page furniture (footer, page number, and on pages 2.. the
// running header) and writes the whole file to `out`, freeing each image once
// written. The caller checks the stream's state for write errors.
void write_pdf(PdfDocument doc, std::ostream& out);
// The same, as the bytes of the file.
std::vector<uint8_t> write_pdf(PdfDocument doc);

// How the writer prints a number: whole values in the 32-bit range as
// integers, others in the shortest digits that read back as the same f32,
// never with an exponent; NaN and infinities as 0.
void append_pdf_number(std::string& out, float value);
// A literal string "(...)" with \\, \(, \) and control bytes escaped.
void append_pdf_literal(std::string& out, std::string_view bytes);
// A document-information text: literal when every byte is printable ASCII,
// else UTF-16BE with the byte-order mark as <FEFF...> (U+FFFD for ill-formed
// UTF-8, surrogate pairs above U+FFFF).
void append_pdf_text_string(std::string& out, std::string_view utf8);

}  // namespace varnoke::pdf
