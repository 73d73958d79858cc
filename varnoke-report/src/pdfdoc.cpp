/*
 * Builds a PDF document in memory: it prints operands, appends drawing operators to the last page
 * and compresses images with zlib. Callers measure y downwards from the top of the page, and each
 * primitive flips it with kPageHeight because PDF's y runs upwards. add_image stores an image and
 * returns the index draw_image takes; draw_image also lists it on the page, from which write_pdf
 * makes the page's resources. A page must be open before anything is drawn, which new_pdf_document
 * sees to.
 */
#include <varnoke/report/pdfdoc.hpp>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include <varnoke/core/invariant.hpp>
#include <varnoke/core/text_format.hpp>
#include <varnoke/report/pdf_text.hpp>

#include "pdf_image_deflate.hpp"
#include "utf8_decode.hpp"

namespace varnoke::pdf {

// [SECTION] Printing of operands

void append_pdf_number(std::string& out, float value) {
  // PDF has no spelling for infinity or NaN.
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  // The bounds keep the cast to an integer defined; whole values beyond them are printed from
  // their digits below.
  if (value == std::trunc(value) && value >= -2147483648.0f && value < 2147483648.0f) {
    out += std::to_string(static_cast<int64_t>(value));
    return;
  }
  // Written out in full because PDF numbers have no exponent form. The exponent is the first
  // digit's power of ten: digits 125 with exponent 1 give 12.5, digit 5 with exponent -2 gives
  // 0.05, and digit 3 with exponent 9 gives 3 and nine zeros.
  const DecimalDigits d = shortest_digits(value);
  if (d.negative) out += '-';
  const auto n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent + 1 >= n) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
  }
}

// Escaping both parentheses means they need not balance. A raw carriage return would be read back
// as a line feed, hence its escape. Bytes from 0x80 up pass unchanged.
void append_pdf_literal(std::string& out, std::string_view bytes) {
  static constexpr char kOctal[] = "01234567";
  out += '(';
  for (const char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          // Three digits, so a following digit is never read as part of it.
          out += '\\';
          // Byte 0x1B becomes \033.
          out += kOctal[b >> 6];
          out += kOctal[(b >> 3) & 7];
          out += kOctal[b & 7];
        } else {
          out += ch;
        }
    }
  }
  out += ')';
}

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, uint8_t b) {
  out += kHexUpper[b >> 4];
  out += kHexUpper[b & 15];
}

void append_utf16_unit(std::string& out, uint32_t unit) {
  append_hex_byte(out, static_cast<uint8_t>(unit >> 8));
  append_hex_byte(out, static_cast<uint8_t>(unit & 0xFF));
}

// Operands, then the operator, one operation a line.
class Ops {
 public:
  explicit Ops(std::string& content) : out_(content) {}
  Ops& num(float v) {
    sep();
    append_pdf_number(out_, v);
    return *this;
  }
  Ops& name(std::string_view n) {
    sep();
    out_ += '/';
    out_ += n;
    return *this;
  }
  Ops& raw(std::string_view s) {
    sep();
    out_ += s;
    return *this;
  }
  Ops& rgb(Rgb c) { return num(c.r).num(c.g).num(c.b); }
  void op(std::string_view op) {
    sep();
    out_ += op;
    out_ += '\n';
  }

 private:
  // first_ is not reset by op(), so each operation takes a fresh Ops; a reused one would start its
  // next line with a space.
  void sep() {
    if (!first_) out_ += ' ';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

PdfPage& last_page(PdfDocument& doc) {
  require(!doc.pages.empty(), "at least one page");
  return doc.pages.back();
}

}  // namespace

void append_pdf_text_string(std::string& out, std::string_view utf8) {
  bool printable = true;
  // Holds whether char is signed or not: bytes from 0x80 up are either negative or above 0x7E, and
  // fail both ways.
  for (const char ch : utf8) printable = printable && ch >= 0x20 && ch <= 0x7E;
  if (printable) {
    append_pdf_literal(out, utf8);
    return;
  }
  // The leading byte order mark FEFF tells readers that the string is big-endian UTF-16.
  out += "<FEFF";
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = next_code_point(utf8, pos);
    if (c > 0xFFFF) {
      // Beyond 16 bits a code point becomes a surrogate pair: U+1F600 leaves 0xF600, whose upper
      // bits give D83D and lower ten bits DE00.
      const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
      append_utf16_unit(out, 0xD800 + (v >> 10));
      append_utf16_unit(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_utf16_unit(out, static_cast<uint32_t>(c));
    }
  }
  out += '>';
}

// [SECTION] Document and primitives

PdfDocument new_pdf_document(std::string_view title, std::string_view header_text,
                             std::string_view footer_text, const Rgba8Image* logo) {
  PdfDocument doc;
  doc.title = title;
  doc.header_text = header_text;
  doc.footer_text = footer_text;
  if (logo) {
    // Added before any other image, so the logo has index 0 and the name Im1.
    doc.logo = add_image(doc, *logo);
    doc.has_logo = true;
  }
  doc.pages.emplace_back();
  doc.y = kContentTop;
  return doc;
}

void new_page(PdfDocument& doc) {
  doc.pages.emplace_back();
  doc.y = kContentTop;
}

void draw_text(PdfDocument& doc, float x, float y, std::string_view text, float size, bool bold, Rgb colour) {
  std::string& c = last_page(doc).content;
  Ops(c).rgb(colour).op("rg");
  Ops(c).op("BT");
  Ops(c).name(bold ? "F2" : "F1").num(size).op("Tf");
  // `y` is the top of the text, and the baseline lies 0.8 of the size below it: at y 806 and size
  // 7.5 on a page 842 high, 842 - 806 - 6 = 30.
  Ops(c).num(x).num(kPageHeight - y - 0.8f * size).op("Td");
  const std::string bytes = to_winansi(text);
  // Text with bytes above 0x7F is written as a hex string, which keeps such bytes out of the page
  // content.
  bool ascii = true;
  for (const char ch : bytes) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
  std::string str;
  if (ascii) {
    append_pdf_literal(str, bytes);
  } else {
    str += '<';
    for (const char ch : bytes) append_hex_byte(str, static_cast<uint8_t>(ch));
    str += '>';
  }
  Ops(c).raw(str).op("Tj");
  Ops(c).op("ET");
}

void fill_rect(PdfDocument& doc, float x, float y, float width, float height, Rgb colour) {
  std::string& c = last_page(doc).content;
  Ops(c).rgb(colour).op("rg");
  // The operator takes the lower left corner, so the height is subtracted too.
  Ops(c).num(x).num(kPageHeight - y - height).num(width).num(height).op("re");
  Ops(c).op("f");
}

void draw_hline(PdfDocument& doc, float x, float y, float length, Rgb colour, float line_width) {
  std::string& c = last_page(doc).content;
  Ops(c).rgb(colour).op("RG");
  Ops(c).num(line_width).op("w");
  Ops(c).num(x).num(kPageHeight - y).op("m");
  Ops(c).num(x + length).num(kPageHeight - y).op("l");
  Ops(c).op("S");
}

void draw_rounded_rect(PdfDocument& doc, float x, float y, float width, float height, float radius,
                       std::optional<Rgb> fill, std::optional<Rgb> stroke) {
  std::string& c = last_page(doc).content;
  // Capped at half the shorter side, so that neighbouring corners never overlap.
  const float r = std::fmin(radius, std::fmin(width / 2.0f, height / 2.0f));
  // Distance of each curve's control points from its ends; this share of the radius brings a cubic
  // curve close to a quarter circle.
  const float k = 0.5523f * r;
  const float L = x, R = x + width, T = kPageHeight - y, B = T - height;
  if (fill) Ops(c).rgb(*fill).op("rg");
  if (stroke) {
    Ops(c).rgb(*stroke).op("RG");
    Ops(c).num(0.8f).op("w");
  }
  Ops(c).num(L + r).num(B).op("m");
  Ops(c).num(R - r).num(B).op("l");
  Ops(c).num(R - r + k).num(B).num(R).num(B + r - k).num(R).num(B + r).op("c");
  Ops(c).num(R).num(T - r).op("l");
  Ops(c).num(R).num(T - r + k).num(R - r + k).num(T).num(R - r).num(T).op("c");
  Ops(c).num(L + r).num(T).op("l");
  Ops(c).num(L + r - k).num(T).num(L).num(T - r + k).num(L).num(T - r).op("c");
  Ops(c).num(L).num(B + r).op("l");
  Ops(c).num(L).num(B + r - k).num(L + r - k).num(B).num(L + r).num(B).op("c");
  Ops(c).op("h");
  // With neither colour the path must still be ended, which "n" does without painting.
  Ops(c).op(fill && stroke ? "B" : fill ? "f" : stroke ? "S" : "n");
}

// [SECTION] Images

void rgba_over_white(const uint8_t* rgba, uint64_t pixel_count, uint8_t* rgb) {
  // Alpha is not premultiplied. A channel of 100 at alpha 128 gives (12800 + 127 * 255) / 255 =
  // 177, rounded down; the sum is at most 255 * 255, so the result fits a byte.
  for (uint64_t i = 0; i < pixel_count; ++i) {
    const uint32_t a = rgba[4 * i + 3];
    for (int ch = 0; ch < 3; ++ch)
      rgb[3 * i + ch] = static_cast<uint8_t>((rgba[4 * i + ch] * a + (255 - a) * 255) / 255);
  }
}

namespace {

// Ends the stream however the encoding leaves: an allocation that throws
// half-way must not strand zlib's quarter megabyte of state.
class Deflater {
 public:
  explicit Deflater(const DeflateMemory& memory) {
    zs_.zalloc = memory.zalloc;
    zs_.zfree = memory.zfree;
    zs_.opaque = memory.opaque;
    // The report job turns both into a failed report; the program goes on.
    const int rc = deflateInit(&zs_, 6);
    // A throw from the constructor skips the destructor, which is right here: a failed deflateInit
    // has already released what it took.
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw std::runtime_error("the image compression does not start");
  }
  ~Deflater() { deflateEnd(&zs_); }
  // A copy would end the same zlib state twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
};

}  // namespace

PdfImage encode_pdf_image(const Rgba8Image& image) {
  return encode_pdf_image(image, DeflateMemory{});
}

PdfImage encode_pdf_image(const Rgba8Image& image, const DeflateMemory& memory) {
  const uint64_t pixels = uint64_t{image.width} * image.height;
  // Dividing the buffer size, not multiplying the pixel count by 4, avoids an overflow.
  require(image.pixels.size() / 4 >= pixels, "image pixel buffer holds width x height x 4 bytes");
  PdfImage out;
  out.width = image.width;
  out.height = image.height;
  // Row by row, so the RGB copy of a large map is never held whole.
  std::vector<uint8_t> row(uint64_t{image.width} * 3);
  std::vector<uint8_t> chunk(64 * 1024);
  Deflater deflater(memory);
  z_stream& zs = deflater.stream();
  // A full chunk means more output may be waiting, so deflate runs until it leaves room. By then
  // it has taken all its input, and `row` can be overwritten; with Z_FINISH the stream is
  // complete. Z_BUF_ERROR only says that nothing was left to do, so it is let through.
  auto pump = [&](int flush) {
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      const int rc = deflate(&zs, flush);
      require(rc != Z_STREAM_ERROR, "zlib deflate");
      out.data.insert(out.data.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  };
  for (uint32_t y = 0; y < image.height; ++y) {
    rgba_over_white(image.pixels.data() + uint64_t{y} * image.width * 4, image.width, row.data());
    for (std::size_t done = 0; done < row.size();) {
      // avail_in is a uInt, which a very wide row could exceed, so a row goes in pieces of at most
      // 1 GiB.
      const std::size_t piece = std::min<std::size_t>(row.size() - done, std::size_t{1} << 30);
      zs.next_in = row.data() + done;
      zs.avail_in = static_cast<uInt>(piece);
      pump(Z_NO_FLUSH);
      done += piece;
    }
  }
  zs.next_in = nullptr;
  zs.avail_in = 0;
  // An image without pixels reaches only this call and still gets a complete, empty stream.
  pump(Z_FINISH);
  return out;
}

uint32_t add_image(PdfDocument& doc, const Rgba8Image& image) {
  return add_image(doc, encode_pdf_image(image));
}

uint32_t add_image(PdfDocument& doc, PdfImage encoded) {
  const auto index = static_cast<uint32_t>(doc.images.size());
  // Names count from 1 and indices from 0. Any name the image came with is replaced, which keeps
  // names unique within the document.
  encoded.name = "Im" + std::to_string(uint64_t{index} + 1);
  doc.images.push_back(std::move(encoded));
  return index;
}

void draw_image(PdfDocument& doc, uint32_t index, float x, float y, float width, float height) {
  require(index < doc.images.size(), "draw_image of an index add_image returned");
  PdfPage& page = last_page(doc);
  // Listed once however often it is drawn, since write_pdf writes a dictionary entry for each
  // listing and a key must not repeat.
  bool listed = false;
  for (const uint32_t i : page.images) listed = listed || i == index;
  if (!listed) page.images.push_back(index);
  std::string& c = page.content;
  Ops(c).op("q");
  // An image fills the unit square, which this matrix scales and moves: the 18 by 18 logo at 48,
  // 30 gets "18 0 0 18 48 794". The q and Q around it keep the matrix from affecting later
  // drawing.
  Ops(c).num(width).num(0).num(0).num(height).num(x).num(kPageHeight - y - height).op("cm");
  Ops(c).name(doc.images[index].name).op("Do");
  Ops(c).op("Q");
}

}  // namespace varnoke::pdf
