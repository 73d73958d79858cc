// Files that hide their work where the drawing count and the cross-reference
// check used to look past it: sections MuPDF reads whatever they call
// themselves, a repair sized by one object number, operators inside forms,
// glyph procedures and appearances, and pages that add up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <varnoke/io/file_error.hpp>
#include <varnoke/io/plan_import.hpp>

#include <sys/resource.h>

#include "heavy_plans.hpp"
#include "hostile_fixtures.hpp"
#include "pdf_fixture.hpp"
#include "pdf_guard.hpp"
#include "pdf_worker.hpp"
#include "plan_fixtures.hpp"

namespace varnoke {
namespace {

using test::deflated;
using test::repeated;
using test::stream_object;

// Object 1. Together with kOnePageTree it fills numbers 1 to 3, which is why the builders below
// call their added object 4.
const std::string kCatalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
const std::string kOnePageTree =
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n";

// A file whose only cross-reference section is a stream with dictionary
// entries `dict` (and no entries in its data), startxref pointing at it.
std::string xref_stream_file(const std::string& dict) {
  std::string pdf = "%PDF-1.5\n" + kCatalog + kOnePageTree;
  // Taken before object 4 is appended, so startxref names the exact byte where that object begins.
  // Anything added to the file must go before this line or after the object.
  const std::size_t at = pdf.size();
  pdf += "4 0 obj\n<< " + dict + " /Root 1 0 R /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n" +
         std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

// A correct classic table for objects 1-3 whose trailer's `key` (/Prev or
// /XRefStm) points at object 4, `tail_object`.
std::string classic_then(const std::string& tail_object, const char* key) {
  // The page tree is spelled out in two pieces here instead of using kOnePageTree, because the
  // table needs the byte offset of each object separately.
  std::string pdf = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  offsets.push_back(pdf.size());
  pdf += kCatalog;
  offsets.push_back(pdf.size());
  pdf += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  offsets.push_back(pdf.size());
  pdf += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n";
  const std::size_t tail_at = pdf.size();
  pdf += "4 0 obj\n" + tail_object + "\nendobj\n";
  const std::size_t xref = pdf.size();
  // The table covers objects 0 to 3 only. Object 4 is left out, so the way to it is the byte
  // offset stored under `key` in the trailer.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    // Each entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, the letter
    // n, a space and a newline. Readers find entry i by multiplying, so a shorter line would shift
    // the ones after it.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R /" + std::string(key) + " " + std::to_string(tail_at) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A file with no cross-reference at all: MuPDF rebuilds one from the objects
// it finds, sized by the highest number among them.
std::string unindexed_file(int pages, int high, bool broken_startxref) {
  std::string kids;
  // The same page object is listed again for each page. With four pages, Kids holds "3 0 R" four
  // times and Count is 4, so the page count grows while the file stays tiny.
  for (int p = 0; p < pages; ++p) kids += "3 0 R ";
  std::string pdf = "%PDF-1.4\n" + kCatalog + "2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(pages) + " >>\nendobj\n" +
                    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n" +
                    std::to_string(high) + " 0 obj\n<< >>\nendobj\n";
  // Byte 12 falls inside the "1 0 obj" line, which starts at byte 9 after the header, so no
  // cross-reference section can be read there.
  if (broken_startxref) pdf += "startxref\n12\n%%EOF\n";
  return pdf;
}

// A page drawing form 5 `draws` times, the forms numbered from 5 each drawing
// the next `fanout` times, the last holding `inner` (Flate-compressed).
std::string nested_forms_file(int depth, int draws, int fanout, const std::string& inner) {
  // The innermost form runs draws * fanout^(depth - 1) times. Twelve forms with a fanout of 2,
  // drawn once, run it 2^11 = 2048 times; with 100,000 operators inside, that is about 205 million
  // operators from a small file.
  std::vector<std::string> forms;
  for (int level = 0; level < depth; ++level) {
    const bool last = level == depth - 1;
    const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 595 842]";
    if (last) {
      forms.push_back(stream_object(box + " /Filter /FlateDecode", deflated(inner)));
    } else {
      // Level 0 is object 5, so the form at `level` refers to object 6 + level. The last level has
      // no next form and takes the other branch, which keeps the references from running past the
      // end.
      forms.push_back(
          stream_object(box + " /Resources << /XObject << /F " + std::to_string(6 + level) + " 0 R >> >>",
                        repeated("/F Do ", fanout)));
    }
  }
  test::PdfPage page{"/MediaBox [0 0 595 842] /Resources << /XObject << /F 5 0 R >> >>",
                     repeated("/F Do\n", draws)};
  return test::make_pdf({page}, "", "", forms);
}

// A Type 3 font whose glyph "a" runs `proc` (Flate-compressed), shown `shown`
// times; `extra` objects follow the font's (from object 7).
std::string type3_file(const std::string& proc, int shown, const std::string& font_resources = "",
                       const std::vector<std::string>& extra = {}) {
  // The font becomes object 5 and the glyph procedure object 6, matching the /F0 and /a
  // references; reordering this list would break both. A width of 0 keeps the text position still,
  // so each repetition of the glyph lands on the same spot of the page.
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
      " /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
      " /FirstChar 97 /LastChar 97 /Widths [0] /Resources << " +
          font_resources + " >> >>",
      stream_object("/Filter /FlateDecode", deflated("0 0 0 0 1000 1000 d1 " + proc))};
  objects.insert(objects.end(), extra.begin(), extra.end());
  std::string text;
  // The text is cut into strings of at most 500 characters: 2000 glyphs make four full strings,
  // 300 make a single shorter one. Each glyph shown runs the procedure once more.
  for (int i = 0; i < shown; i += 500) text += "(" + std::string(std::min(500, shown - i), 'a') + ") Tj\n";
  test::PdfPage page{"/MediaBox [0 0 595 842] /Resources << /Font << /F0 5 0 R >> >>",
                     "0 g BT /F0 600 Tf 10 10 Td\n" + text + "ET"};
  return test::make_pdf({page}, "", "", objects);
}

// `count` annotations of the page, annotation k showing appearance 5 + k %
// `appearances`, each appearance holding `inner` (Flate-compressed).
std::string annotations_file(int count, int appearances, const std::string& inner, const char* subtype) {
  std::vector<std::string> objects;
  // Appearances must be pushed before the annotations, since they take the numbers from 5 on. With
  // two appearances they are objects 5 and 6, and the annotations start at 7.
  for (int a = 0; a < appearances; ++a)
    objects.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Filter /FlateDecode",
                                    deflated(inner)));
  std::string annots;
  for (int k = 0; k < count; ++k) {
    // Annotation k is object 5 + appearances + k. For 150 annotations over two appearances these
    // are objects 7 to 156, with even k showing object 5 and odd k object 6.
    annots += std::to_string(5 + appearances + k) + " 0 R ";
    objects.push_back("<< /Type /Annot /Subtype /" + std::string(subtype) +
                      " /Rect [10 10 110 110] /F 4 /AP << /N " + std::to_string(5 + k % appearances) +
                      " 0 R >> >>");
  }
  test::PdfPage page{"/MediaBox [0 0 595 842] /Annots [" + annots + "]", "0 g 10 10 5 5 re f"};
  return test::make_pdf({page}, "", "", objects);
}

// A tiling pattern whose cell holds `inner`, filled `fills` times.
std::string pattern_file(const std::string& inner, int fills) {
  // The pattern is selected once and stays the current colour for each fill after it, so the
  // cell's content counts again with each rectangle although it is stored once.
  test::PdfPage page{"/MediaBox [0 0 595 842] /Resources << /Pattern << /P0 5 0 R >> >>",
                     "/Pattern cs /P0 scn\n" + repeated("10 10 20 20 re f\n", fills)};
  return test::make_pdf(
      {page}, "", "",
      {stream_object("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40"
                     " /Resources << >> /Filter /FlateDecode",
                     deflated(inner))});
}

// A soft mask whose group holds `inner`, over `fills` small fills.
std::string soft_mask_file(const std::string& inner, int fills) {
  // The graphics state is object 5 and the mask's group object 6, in the order they are passed
  // below. The mask stays in force for each fill between q and Q, so the group's work goes with
  // the number of fills.
  test::PdfPage page{"/MediaBox [0 0 595 842] /Resources << /ExtGState << /GS0 5 0 R >> >>",
                     "q /GS0 gs 0 g " + repeated("10 10 5 5 re f\n", fills) + "Q"};
  return test::make_pdf(
      {page}, "", "",
      {"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
       stream_object(
           "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS /DeviceRGB >>"
           " /Filter /FlateDecode",
           deflated(inner))});
}

// Pages that each paint their whole area `fills` times. 40 pages of 90 fills come to 3600
// full-page fills, and 25 pages of 85 to 2125, so it is the sum over the file that has to be
// refused.
std::vector<test::PdfPage> full_pages(int pages, int fills) {
  return std::vector<test::PdfPage>(
      pages, test::PdfPage{"/MediaBox [0 0 595 842]", "0 g " + repeated("0 0 595 842 re f\n", fills)});
}

// These texts must equal the checker's own wording exactly: they are compared with what
// pdf_xref_impossible returns and, after a fixed prefix, with the described import error.
const char* const kUnreadableSection = "the cross-reference section cannot be read";
const char* const kNoWidth = "the cross-reference stream's entries have no width";
const char* const kOverlap = "the cross-reference stream lists the same entries more than once";
const char* const kRenumbered = "the file's objects are numbered far beyond what it holds";

// Decides which test runs a case: each PdfGuardImport test that calls run passes one kind, and run
// picks the matching cases out of both sets.
enum class Kind { Sections, Repair, Content, Pages };

struct Case {
  Kind kind;
  const char* name;
  // Builds the file on demand, so the multi-megabyte contents are generated one at a time, when
  // run reaches the case, and not when the list is made.
  std::function<std::string()> make;
  const char* refusal;  // after "invalid file: cannot read PDF: "; null: the file is read
};

// A thousand subsections that each claim entries 0 to 4, so 5000 entries in all. With /W [0 0 0]
// an entry takes no bytes, which lets an empty stream claim them all; the width check has to catch
// this, as there is no shortage of data to notice.
const std::string kIndex1000 = "/Index [" + repeated("0 5 ", 1000) + "]";

// The files the check and the count were tuned on.
std::vector<Case> first_set() {
  return {
      {Kind::Sections, "xref stream without /Type",
       [] { return xref_stream_file("/Size 5 /W [0 0 0] " + kIndex1000); }, kNoWidth},
      {Kind::Sections, "xref stream typed /X#52ef",
       [] { return xref_stream_file("/Type /X#52ef /Size 5 /W [0 0 0] " + kIndex1000); }, kNoWidth},
      {Kind::Sections, "xref stream with 65 KB before /Type",
       [] {
         // The padding string pushes /Type and the keys that matter about 65,000 bytes into the
         // dictionary, so a check that looks only at its beginning would miss them.
         return xref_stream_file("/Pad (" + std::string(65'000, 'x') + ") /Type /XRef /Size 5 /W [0 0 0] " +
                                 kIndex1000);
       },
       kNoWidth},
      {Kind::Sections, "xref stream holding an array 40 deep",
       [] {
         return xref_stream_file("/Deep " + std::string(40, '[') + std::string(40, ']') +
                                 " /Type /XRef /Size 5 /W [0 0 0] " + kIndex1000);
       },
       kNoWidth},
      {Kind::Sections, "xref stream whose dictionary never closes",
       [] {
         // Neither the array nor the dictionary is closed before startxref, so the section has a
         // start but no readable end.
         std::string pdf = "%PDF-1.5\n" + kCatalog + kOnePageTree;
         const std::size_t at = pdf.size();
         return pdf + "4 0 obj\n<< /Size 5 /W [0 0 0] /Index [" + repeated("0 5 ", 300) + "\nstartxref\n" +
                std::to_string(at) + "\n%%EOF\n";
       },
       kUnreadableSection},
      {Kind::Sections, "64 KB dictionary naming /XRef 10,900 times",
       [] {
         // The name fills about 65,400 bytes of an ordinary array. It does not make the object a
         // cross-reference section, so the file has to be read normally.
         return test::make_pdf({test::PdfPage{}}, "", "", {"<< /A [" + repeated("/XRef ", 10'900) + "] >>"});
       },
       nullptr},
      {Kind::Repair, "247 bytes, no xref, object 6,000,000",
       [] { return unindexed_file(1, 6'000'000, false); }, kRenumbered},
      {Kind::Repair, "no xref, object 6,000,000, four pages",
       [] { return unindexed_file(4, 6'000'000, false); }, kRenumbered},
      {Kind::Content, "form of 2 M no-ops drawn 100 times",
       [] { return nested_forms_file(1, 100, 1, repeated("n\n", 2'000'000)); }, kPdfTooComplex},
      {Kind::Content, "twelve forms each drawing the next twice, 100 k no-ops",
       [] { return nested_forms_file(12, 1, 2, repeated("n\n", 100'000)); }, kPdfTooComplex},
      {Kind::Content, "Type 3 glyph of 100 k no-ops shown 2000 times",
       [] { return type3_file(repeated("n\n", 100'000), 2000); }, kPdfTooComplex},
      {Kind::Content, "500 annotations sharing an appearance of 200 k no-ops",
       [] { return annotations_file(500, 1, repeated("n\n", 200'000), "Square"); }, kPdfTooComplex},
      {Kind::Pages, "40 pages each just under the page limit",
       [] { return test::make_pdf(full_pages(40, 90)); }, kPdfTooComplex},
  };
}

// Other sizes, nestings and routes of the same classes, made before tuning.
std::vector<Case> second_set() {
  return {
      {Kind::Sections, "classic table whose /Prev is an untyped xref stream",
       [] {
         // The table that startxref names is correct, so the refusal can come only from following
         // /Prev. The stream there has no /Type and claims 3000 * 3 = 9000 entries of no width.
         return classic_then("<< /Size 5 /W [0 0 0] /Index [" + repeated("1 3 ", 3000) +
                                 "] /Length 0 >>\nstream\n\nendstream",
                             "Prev");
       },
       kNoWidth},
      {Kind::Sections, "hybrid trailer whose /XRefStm is typed /#58Ref",
       [] {
         // In a PDF name #58 is the letter X, so the type reads XRef. The index lists entries 0 to
         // 8 and then 2 to 6, so 2 to 6 appear twice; the entries are 4 bytes wide, which rules
         // out the width refusal.
         return classic_then(
             "<< /Type /#58Ref /Size 9 /W [1 2 1] /Index [0 9 2 5] /Length 0 >>\nstream\n\nendstream",
             "XRefStm");
       },
       kOverlap},
      {Kind::Sections, "classic table whose subsection declares 5 million entries",
       [] {
         // At 20 bytes an entry, five million entries would need 100 MB, while this file has a few
         // hundred bytes.
         std::string pdf = "%PDF-1.4\n" + kCatalog + kOnePageTree;
         const std::size_t at = pdf.size();
         return pdf +
                "xref\n0 5000000\n0000000000 65535 f \ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
                std::to_string(at) + "\n%%EOF\n";
       },
       "the cross-reference table lists more entries than the file can hold"},
      {Kind::Sections, "classic trailer cut short",
       [] {
         // The file is rebuilt from the intact one up to its trailer, so the table's offset stays
         // valid and can be searched for in the original string. The new trailer opens three
         // arrays and closes none.
         const std::string pdf = classic_then("<< >>", "Prev");
         return pdf.substr(0, pdf.find("trailer")) +
                "trailer\n<< /Size 4 /Root 1 0 R /Info [[[\nstartxref\n" +
                std::to_string(pdf.find("xref\n0 4")) + "\n%%EOF\n";
       },
       kUnreadableSection},
      {Kind::Sections, "xref stream whose dictionary nests 60 deep",
       [] {
         // Sixty dictionaries, one inside the other and all closed properly, so the nesting depth
         // alone is what the parser has to get through before it sees /W.
         std::string deep;
         for (int i = 0; i < 60; ++i) deep += "<< /A ";
         deep += "1";
         for (int i = 0; i < 60; ++i) deep += " >>";
         return xref_stream_file("/Deep " + deep + " /Size 5 /W [0 0 0] " + kIndex1000);
       },
       kNoWidth},
      {Kind::Sections, "xref stream with 100 KB of hex before /Type",
       [] {
         // The index covers entries 0 to 3 and then 2 to 6, so entries 2 and 3 are listed twice.
         // That has to be found behind 100,000 hex digits.
         return xref_stream_file("/Pad <" + std::string(100'000, 'a') +
                                 "> /Type /XRef /Size 7 /W [1 1 1] /Index [0 4 2 5]");
       },
       kOverlap},
      {Kind::Sections, "damaged classic table, a subsection longer than the file",
       [] {
         std::string pdf = test::make_pdf({test::PdfPage{}});
         // The search text is seven characters and the replacement takes eight, so the first digit
         // of the old count goes too. Replacing seven would leave that digit behind the new number
         // and change the count.
         return pdf.replace(pdf.find("xref\n0 "), 8, "xref\n0 500000");
       },
       nullptr},
      {Kind::Sections, "content naming /XRef 30,000 times",
       [] {
         // About 270 KB of page content repeating the name. None of it is a section, so it must
         // not count against the file.
         return test::make_pdf({test::PdfPage{"/MediaBox [0 0 595 842]", repeated("/XRef MP\n", 30'000)}});
       },
       nullptr},
      {Kind::Repair, "broken startxref, object 3,000,000, two pages",
       [] { return unindexed_file(2, 3'000'000, true); }, kRenumbered},
      {Kind::Repair, "no xref, object 1,500,000", [] { return unindexed_file(1, 1'500'000, false); },
       kRenumbered},
      {Kind::Content, "pattern cell of 300 k no-ops filled 400 times",
       [] { return pattern_file(repeated("/a MP\n", 300'000), 400); }, kPdfTooComplex},
      {Kind::Content, "six forms each drawing the next five times, 30 k no-ops",
       [] { return nested_forms_file(6, 1, 5, repeated("q Q\n", 30'000)); }, kPdfTooComplex},
      {Kind::Content, "Type 3 glyph running a form of 200 k no-ops, shown 300 times",
       [] {
         // The glyph procedure itself is one short operator. The work sits in form 7, reached
         // through the font's own resources: 300 glyphs times 200,000 operators make 60 million.
         return type3_file(
             "/F Do", 300, "/XObject << /F 7 0 R >>",
             {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Filter /FlateDecode",
                            deflated(repeated("0 w\n", 200'000)))});
       },
       kPdfTooComplex},
      {Kind::Content, "Type 3 glyph of 300 k names and no operator, shown 1000 times",
       [] { return type3_file(repeated("/a ", 300'000), 1000); }, kPdfTooComplex},
      {Kind::Content, "150 stamps over two appearances of 1 M no-ops",
       [] { return annotations_file(150, 2, repeated("n\n", 1'000'000), "Stamp"); }, kPdfTooComplex},
      {Kind::Content, "soft mask of 500 k no-ops under 200 fills",
       [] { return soft_mask_file(repeated("/a MP\n", 500'000), 200); }, kPdfTooComplex},
      {Kind::Pages, "25 pages each just under the page limit",
       [] { return test::make_pdf(full_pages(25, 85)); }, kPdfTooComplex},
  };
}

// The check itself, on the bytes: what it lets MuPDF open.
TEST(PdfXrefCheck, ReadsTheSectionsMuPdfReads) {
  const std::string plain = test::make_pdf({test::PdfPage{}});
  // An incremental update: a second classic section whose /Prev is the first.
  const std::size_t first = plain.find("xref\n0 ");
  // The old startxref is cut off so that the new section starts right behind the first trailer.
  // Nothing before the cut moves, so the offsets in the first table still hold.
  std::string updated = plain.substr(0, plain.rfind("startxref"));
  const std::size_t second = updated.size();
  updated += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " +
             std::to_string(first) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
  // A /Prev that points back at its own section.
  std::string looped = updated;
  // The six characters of "/Prev " and the digits are replaced together. The section starts before
  // this spot, so its offset `second` stays right even if the two numbers differ in length.
  looped.replace(looped.find("/Prev " + std::to_string(first)), 6 + std::to_string(first).size(),
                 "/Prev " + std::to_string(second));
  // Objects numbered up to 150,000, most of them in an object stream.
  const std::string streamed =
      "%PDF-1.5\n1 0 obj\n<< /Type /ObjStm /N 100000 /First 10 /Length 4000 >>\nstream\n" +
      std::string(4000, 'x') + "\nendstream\nendobj\n150000 0 obj\n<< >>\nendobj\n";
  // The same bytes except for the count of objects in the stream. The file still numbers an object
  // 150,000 but now claims only 10 packed ones, which turns acceptance into a refusal.
  std::string unstreamed = streamed;
  unstreamed.replace(unstreamed.find("/N 100000"), 9, "/N 10");
  std::string truncated = plain;
  truncated.replace(first, 8, "xref\n0 500000");
  struct Case {
    const char* name;
    std::string pdf;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"one classic section", plain, nullptr},
      {"an update and its /Prev", updated, nullptr},
      {"a /Prev back to itself", looped, nullptr},
      {"no startxref at all: repaired", "%PDF-1.4\n" + kCatalog + kOnePageTree, nullptr},
      {"an object stream holding what the numbers ask", streamed, nullptr},
      {"an object stream holding few", unstreamed, kRenumbered},
      {"a classic subsection longer than the file: repaired", truncated, nullptr},
      {"an xref stream with no /Type", xref_stream_file("/Size 5 /W [0 0 0]"), kNoWidth},
      {"a /Size past what the file holds", xref_stream_file("/Size 900000000 /W [1 2 1]"),
       "the cross-reference table declares more entries than the file can hold"},
  };
  for (const Case& c : cases) {
    // The bytes are a temporary that is gone after this statement, so the returned text must not
    // point into them. A null result means that no reason was found and the file may be opened.
    const char* why = pdf_xref_impossible(test::to_bytes(c.pdf));
    // Both sides map null to "none", because a std::string cannot be built from a null pointer.
    EXPECT_EQ(std::string(why ? why : "none"), std::string(c.reason ? c.reason : "none")) << c.name;
  }
}

// Processor time of the workers that have ended.
double children_cpu_seconds() {
  // RUSAGE_CHILDREN adds up children that have ended and been waited for, over the whole life of
  // the test process. The cost of one import is therefore the difference between two calls.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the cases of one kind through import_plans and compares the outcome with each case's
// refusal. It also prints the file size, elapsed time and worker processor time, which are for
// reading and are not asserted.
class PdfGuardImport : public test::PlanFilesTest {
 protected:
  void run(Kind kind) {
#if defined(__SANITIZE_ADDRESS__)
    // Seconds of the reader's own work before each refusal take minutes there.
    if (kind == Kind::Content || kind == Kind::Pages) GTEST_SKIP();
#endif
    std::vector<Case> cases;
    for (Case& c : first_set())
      if (c.kind == kind) cases.push_back(c);
    for (Case& c : second_set())
      if (c.kind == kind) cases.push_back(c);
    // A file that gets past the count fails here in seconds, not minutes.
    const PdfWorkerLimits saved = pdf_worker_limits();
    // The worker limits are shared by the whole process, so a copy is changed and the saved value
    // put back after the loop. The checks in the loop are EXPECT, which carry on after a failure;
    // an ASSERT would return early and leave the short limit for later tests.
    PdfWorkerLimits quick = saved;
    quick.wall = std::chrono::seconds(20);
    set_pdf_worker_limits(quick);
    for (const Case& c : cases) {
      const std::string pdf = c.make();
      const auto path = put("guarded.pdf", test::to_bytes(pdf));
      const double cpu_before = children_cpu_seconds();
      const auto start = std::chrono::steady_clock::now();
      auto plans = import_plans(path);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A file that is read although a refusal was expected shows up as "read" in the failed
      // comparison.
      const std::string text = plans.ok() ? "read" : describe_file_error(plans.error());
      std::printf("%-60s %7zu bytes  %5.2f s  worker %5.2f s cpu  %s\n", c.name, pdf.size(), seconds,
                  children_cpu_seconds() - cpu_before, text.c_str());
      if (c.refusal)
        EXPECT_EQ(text, std::string("invalid file: cannot read PDF: ") + c.refusal) << c.name;
      else
        EXPECT_TRUE(plans.ok()) << c.name << ": " << text;
    }
    set_pdf_worker_limits(saved);
    // For children, ru_maxrss is the largest single one so far and not a sum, and Linux gives it
    // in kilobytes. It includes workers of earlier tests in the same process.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("largest worker so far: %ld MB\n", usage.ru_maxrss / 1024);
  }
};

// This kind also holds files that must be read, so it fails both when the check lets too much
// through and when it refuses too much.
TEST_F(PdfGuardImport, CrossReferenceSections) {
  run(Kind::Sections);
}
TEST_F(PdfGuardImport, RepairedTables) {
  run(Kind::Repair);
}
TEST_F(PdfGuardImport, WorkInsideFormsGlyphsAndAppearances) {
  run(Kind::Content);
}
TEST_F(PdfGuardImport, PagesAddUp) {
  run(Kind::Pages);
}

// Six sheets of a large CAD export in one file are still read, in one import.
// Seconds of drawing: not in the sanitizer tree.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(PdfGuardImport, SixHeavySheetsAreRead) {
  // Runs under the usual worker limits, not the shortened ones of run, and is the counterweight to
  // the refusals above: tightening the count too far fails here.
  const std::string pdf = test::cad_plan_pdf(6);
  const auto start = std::chrono::steady_clock::now();
  auto plans = import_plans(put("sheets.pdf", test::to_bytes(pdf)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Fatal, because the size check below looks into the result, which holds plans only on success.
  ASSERT_TRUE(plans.ok()) << describe_file_error(plans.error());
  EXPECT_EQ(plans->size(), 6u);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("six CAD sheets: %zu bytes, %.2f s, largest worker so far %ld MB\n", pdf.size(), seconds,
              usage.ru_maxrss / 1024);
}
#endif

}  // namespace
}  // namespace varnoke
