/*
 * Serialises a finished PdfDocument as a PDF file. write_pdf first draws the running header and
 * footer, then writes the objects in the order of their numbers through ObjectWriter, which counts
 * bytes and notes where each object begins. Those offsets become the cross-reference table, which
 * has to come last. The numbers are worked out beforehand, so the page tree can refer to pages
 * that are not written yet.
 */
#include <varnoke/report/pdfdoc.hpp>

#include <cstdio>
#include <limits>
#include <sstream>

#include <varnoke/core/invariant.hpp>
#include <varnoke/report/pdf_text.hpp>

namespace varnoke::pdf {
namespace {

constexpr std::string_view kProducer = "Varnoke Heatmap (varnoke-report)";

// Runs once all pages exist, because the footer shows their count, and before any object is
// written, because it adds to the page contents and, with a logo, to the page image lists.
void add_furniture(PdfDocument& doc) {
  const std::size_t count = doc.pages.size();
  for (std::size_t j = 0; j < count; ++j) {
    // The primitives draw on the last page; move page j there and back.
    if (j + 1 != count) std::swap(doc.pages[j], doc.pages.back());
    draw_hline(doc, 48, 798, 499, RULE, 0.6f);
    draw_text(doc, 48, 806, doc.footer_text, 7.5f, false, GREY);
    const std::string number = std::to_string(j + 1) + " / " + std::to_string(count);
    // The number is drawn bold but measured as regular, so the factor text_width uses for bold is
    // applied here; 547 is the right edge, 48 + 499.
    const float w = text_width(number, 7.5f, false) * 1.05f;
    draw_text(doc, 547 - w, 806, number, 7.5f, true, INK);
    if (j > 0) {
      if (doc.has_logo) draw_image(doc, doc.logo, 48, 30, 18, 18);
      draw_text(doc, 72, 33, "Varnoke Heatmap", 9.5f, true, INK);
      const float hw = text_width(doc.header_text, 8.5f, false);
      draw_text(doc, 547 - hw, 34, doc.header_text, 8.5f, false, GREY);
      draw_hline(doc, 48, 56, 499, RULE, 0.6f);
    }
    if (j + 1 != count) std::swap(doc.pages[j], doc.pages.back());
  }
}

// Writes objects and remembers where each begins.
class ObjectWriter {
 public:
  // object_count includes entry 0, which the table reserves, so it is the highest object number
  // plus one.
  ObjectWriter(std::ostream& out, std::size_t object_count) : out_(out), offsets_(object_count, 0) {}

  // Every byte has to pass through here: output that went to out_ directly would shift all later
  // offsets. They count from this writer's first byte, which must therefore be the start of the
  // file.
  void raw(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written_ += bytes.size();
  }
  void begin(uint32_t number) {
    require(number < offsets_.size(), "object number in the cross-reference table");
    offsets_[number] = written_;
    raw(std::to_string(number) + " 0 obj\n");
  }
  // `dict` is the dictionary's text without a trailing line feed.
  void object(uint32_t number, std::string_view dict) {
    begin(number);
    raw(dict);
    raw("\nendobj\n\n");
  }
  // `dict` must give data.size() as its /Length; the line feed before endstream is not part of
  // that count.
  void stream(uint32_t number, std::string_view dict, std::string_view data) {
    begin(number);
    raw(dict);
    raw("\nstream\n");
    raw(data);
    raw("\nendstream\nendobj\n\n");
  }
  // Each entry is exactly 20 bytes including its two-byte line end, since readers find an entry by
  // multiplying its number. Every number from 1 up must have gone through begin(), or its entry
  // would hold offset 0.
  void finish() {
    const uint64_t xref = written_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f\r\n";
    char entry[32];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offsets_[i]));
      table += entry;
    }
    table += "trailer\n<<\n  /Size " + std::to_string(offsets_.size()) +
             "\n  /Root 1 0 R\n  /Info 3 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
    raw(table);
  }

 private:
  std::ostream& out_;
  std::vector<uint64_t> offsets_;
  uint64_t written_ = 0;
};

std::string ref(uint64_t number) {
  return std::to_string(number) + " 0 R";
}

}  // namespace

void write_pdf(PdfDocument doc, std::ostream& out) {
  require(!doc.pages.empty(), "at least one page");
  add_furniture(doc);
  const uint64_t n = doc.images.size();
  const uint64_t pages = doc.pages.size();
  // Five fixed objects, one per image, then a page and its content stream for each page. With 2
  // images and 3 pages the images are 6 and 7, the pages 8, 10 and 12, their contents 9, 11 and
  // 13, and the highest is 13.
  const uint64_t highest = 5 + n + 2 * pages;
  // Checked before the lambdas below narrow their results to 32 bits.
  require(highest <= uint64_t{std::numeric_limits<int32_t>::max()}, "object numbers within 32 bits");
  const auto image_object = [](uint64_t i) { return static_cast<uint32_t>(6 + i); };
  const auto page_object = [n](uint64_t j) { return static_cast<uint32_t>(6 + n + 2 * j); };

  ObjectWriter w(out, highest + 1);
  // The comment line of bytes above 127 tells transfer tools that the file is binary.
  w.raw(std::string_view("%PDF-1.7\n%\x80\x80\x80\x80\n\n", 16));
  w.object(1, "<<\n  /Type /Catalog\n  /Pages 2 0 R\n>>");
  std::string kids;
  for (uint64_t j = 0; j < pages; ++j) {
    if (j) kids += ' ';
    kids += ref(page_object(j));
  }
  w.object(2, "<<\n  /Type /Pages\n  /Kids [" + kids + "]\n  /Count " + std::to_string(pages) + "\n>>");
  std::string info = "<<\n  /Title ";
  append_pdf_text_string(info, doc.title);
  info += "\n  /Creator ";
  append_pdf_text_string(info, "Varnoke Heatmap");
  info += "\n  /Producer ";
  append_pdf_text_string(info, kProducer);
  info += "\n>>";
  w.object(3, info);
  for (const auto& [number, base] : {std::pair{4u, "Helvetica"}, std::pair{5u, "Helvetica-Bold"}})
    w.object(number, std::string("<<\n  /Type /Font\n  /Subtype /Type1\n  /BaseFont /") + base +
                         "\n  /Encoding /WinAnsiEncoding\n>>");
  for (uint64_t i = 0; i < n; ++i) {
    PdfImage& img = doc.images[i];
    w.stream(image_object(i),
             "<<\n  /Length " + std::to_string(img.data.size()) +
                 "\n  /Type /XObject\n  /Subtype /Image\n  /Filter /FlateDecode\n  /Width " +
                 std::to_string(img.width) + "\n  /Height " + std::to_string(img.height) +
                 "\n  /ColorSpace /DeviceRGB\n  /BitsPerComponent 8\n>>",
             std::string_view(reinterpret_cast<const char*>(img.data.data()), img.data.size()));
    // Swapping with an empty vector frees the memory at once, which clear() would not. Only the
    // data goes; the name is still needed for the page resources below.
    std::vector<uint8_t>().swap(img.data);
  }
  for (uint64_t j = 0; j < pages; ++j) {
    PdfPage& page = doc.pages[j];
    std::string dict = "<<\n  /Type /Page\n  /MediaBox [0 0 595 842]\n  /Parent 2 0 R\n  /Contents " +
                       ref(page_object(j) + 1) + "\n  /Resources <<\n    /Font <<\n      /F1 4 0 R\n" +
                       "      /F2 5 0 R\n    >>\n";
    // The resource names here and F1 and F2 above must match those that draw_image and draw_text
    // put into the page content.
    if (!page.images.empty()) {
      dict += "    /XObject <<\n";
      for (const uint32_t i : page.images)
        dict += "      /" + doc.images[i].name + " " + ref(image_object(i)) + "\n";
      dict += "    >>\n";
    }
    dict += "  >>\n>>";
    w.object(page_object(j), dict);
    std::string_view content = page.content;
    // stream() adds its own line feed after the data, so the last operator's is dropped, before
    // /Length is taken.
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    w.stream(page_object(j) + 1, "<<\n  /Length " + std::to_string(content.size()) + "\n>>", content);
    std::string().swap(page.content);
  }
  w.finish();
}

std::vector<uint8_t> write_pdf(PdfDocument doc) {
  std::ostringstream out;
  write_pdf(std::move(doc), out);
  const std::string s = std::move(out).str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace varnoke::pdf
