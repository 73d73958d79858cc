/*
 * Builds whole reports from small projects made in memory and checks them the way a reader would
 * see them. The usual path is one_floor and options into build, which creates the document, writes
 * it to a temporary PDF, has it checked, and splits its extracted text into pages; tests then look
 * for phrases, their page order and the number of images. Two tests skip that path where it hides
 * what matters: one reads font sizes from the page operators, another fills a FloorSection by
 * hand. The remaining one checks the date text alone.
 */
#include <varnoke/report/report.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>

#include <varnoke/core/text_format.hpp>
#include <varnoke/report/report_texts.hpp>

#include "pdf_check.hpp"

namespace varnoke {
namespace {

using pdf::testing::TempDir;

// Channel width and the two plain numbers are the same for each radio, so a test varies only band,
// channel number and whether it is enabled.
Radio radio(Band band, uint16_t number, bool enabled = true) {
  return Radio{Channel{band, number, ChannelWidth::Mhz20}, 20, 4, enabled};
}

AccessPoint ap(uint32_t id, std::string name, Vec2 at, std::vector<Radio> radios) {
  AccessPoint a;
  a.id = id;
  a.name = std::move(name);
  a.vendor = "Acme";
  a.model = "X-1";
  a.position = at;
  a.height_m = 2.5f;
  a.radios = std::move(radios);
  return a;
}

// 10 x 6 m at 20 px/m, 0.5 m cells, one wall.
Project one_floor(std::vector<Radio> radios) {
  Project p;
  p.name = "Oficina Ñandú";
  p.materials = default_materials();
  p.plan.width_px = 200;
  p.plan.height_px = 120;
  p.grid_cell_m = 0.5f;
  // Together with the next wall this spans 0.5 to 9.5 across and 0.5 to 5.5 down, a box of 9 x 5 =
  // 45 m², the area the cover test looks for.
  p.walls.push_back(Wall{{{0.5f, 0.5f}, {9.5f, 0.5f}}, 1, std::nullopt});
  p.walls.push_back(Wall{{{0.5f, 5.5f}, {9.5f, 5.5f}}, 1, std::nullopt});
  p.aps.push_back(ap(1, "AP-1", {2, 3}, std::move(radios)));
  return p;
}

// A fixed date keeps the text predictable. The 300 px map width keeps the maps small yet different
// from the logo's 128 px, which logos() relies on.
ReportOptions options(bool english = true) {
  ReportOptions o;
  o.english = english;
  o.date = "2026-01-02";
  o.map_width_px = 300;
  return o;
}

struct Built {
  std::filesystem::path file;
  std::size_t pages = 0;
  std::vector<std::string> page_texts;  // pdftotext, one per page
};

// The returned path lies inside dir, so the caller's TempDir has to live as long as the file is
// read.
Built build(const ReportOptions& o, const Project& p, const TempDir& dir, const PlanSource& plans = {}) {
  pdf::PdfDocument doc = build_report_document(o, p, plans);
  Built b;
  // Page count and title are taken now because the document is moved into write_pdf below.
  b.pages = doc.pages.size();
  const std::string title = doc.title;
  b.file = pdf::testing::write_file(dir.path() / "report.pdf", pdf::write_pdf(std::move(doc)));
  pdf::testing::expect_sound_pdf(b.file, static_cast<int>(b.pages), title);
  const std::string text = pdf::testing::pdf_text(b.file);
  std::size_t start = 0;
  // The extracted text ends each page with a form feed, so a page is what lies before one;
  // anything after the last is dropped.
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    b.page_texts.push_back(text.substr(start, ff - start));
  // Later checks use page_texts by page index, so the number of texts must match the number of
  // pages.
  EXPECT_EQ(b.page_texts.size(), b.pages);
  return b;
}

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The first page whose text holds `what`, from 0; -1 when none.
int page_of(const Built& b, const std::string& what) {
  for (std::size_t i = 0; i < b.page_texts.size(); ++i)
    if (has(b.page_texts[i], what)) return static_cast<int>(i);
  return -1;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one byte after each match, so overlapping matches would be counted too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Uses of the 128 px logo; the maps of these fixtures are wider.
std::size_t logos(const std::vector<pdf::testing::ListedImage>& images) {
  // The width alone tells a logo from a map, so this works only while no map is 128 px wide.
  return std::count_if(images.begin(), images.end(), [](const auto& i) { return i.width == 128; });
}

TEST(BuildReport, CoverTilesAndPagesFollowTheBands) {
  struct Case {
    std::vector<Radio> radios;
    int coverage_tiles;
    bool walls_tile;
  };
  // A tile for each band takes space on the cover: with three bands the walls tile is no longer
  // there.
  const Case cases[] = {
      {{radio(Band::G5, 36)}, 1, true},
      {{radio(Band::G2_4, 1), radio(Band::G5, 36)}, 2, true},
      {{radio(Band::G2_4, 1), radio(Band::G5, 36), radio(Band::G6, 5)}, 3, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const Project p = one_floor(c.radios);
    const Built b = build(options(), p, dir);
    // The least is cover, summary, one band page and inventory. Stopping here also protects the
    // page indexes used below.
    ASSERT_GE(b.pages, 4u);
    const std::string& cover = b.page_texts[0];
    EXPECT_TRUE(has(cover, "WIFI DESIGN REPORT"));
    EXPECT_TRUE(has(cover, "Oficina Ñandú"));
    // The trailing space keeps the count to tile labels that continue with a band name.
    EXPECT_EQ(count_of(cover, "coverage "), c.coverage_tiles);
    EXPECT_TRUE(has(cover, "access points"));
    EXPECT_EQ(has(cover, "walls"), c.walls_tile);
    EXPECT_TRUE(has(cover, "45 m²")) << cover;  // the cells inside the walls' box
    EXPECT_TRUE(has(cover, "Access point placement"));
    EXPECT_TRUE(has(b.page_texts[1], "SUMMARY"));
    EXPECT_TRUE(has(b.page_texts[1], "Results by band"));

    // One band page (or run of pages) per band, in band order, after the
    // summary and before the inventory; the first one on a page of its own.
    int last = 1;
    for (const Radio& r : c.radios) {
      const int at = page_of(b, std::string("BAND ") + unicode_upper(band_label(r.channel.band)));
      EXPECT_GT(at, last) << band_label(r.channel.band);
      last = at;
    }
    EXPECT_GT(page_of(b, "INVENTORY"), last);
    EXPECT_EQ(page_of(b, "INVENTORY"), page_of(b, "How it was computed"));
    EXPECT_EQ(page_of(b, "FLOOR · "), -1);  // no floor page in a single-floor project

    // The logo on every page (cover and running headers), the cover's
    // placement and six maps per band, all 8-bit RGB.
    const auto images = pdf::testing::pdf_image_list(b.file);
    EXPECT_EQ(logos(images), b.pages);
    // One placement map on the cover and six for each band: 7, 13 and 19 in the three cases.
    EXPECT_EQ(images.size() - logos(images), 1 + 6 * c.radios.size());
    for (const auto& im : images) {
      EXPECT_EQ(im.color, "rgb");
      EXPECT_EQ(im.bpc, 8);
    }
  }
}

TEST(BuildReport, TwoFloorsGetFloorPagesAndFloorColumns) {
  TempDir dir;
  Project p = one_floor({radio(Band::G2_4, 1), radio(Band::G5, 36), radio(Band::G6, 5)});
  p.floor_info.name = "Planta baja";
  // The upper floor gets no name, so the report has to supply "Piso 2" for it, and it holds only a
  // 5 GHz radio while the ground floor uses three bands.
  Floor upper;
  upper.plan = p.plan;
  upper.aps.push_back(ap(2, "AP-2", {8, 3}, {radio(Band::G5, 44)}));
  p.other_floors.push_back(upper);
  const Built b = build(options(false), p, dir);

  const std::string& cover = b.page_texts[0];
  EXPECT_TRUE(has(cover, "INFORME DE DISEÑO WIFI"));
  EXPECT_EQ(count_of(cover, "cobertura "), 2);  // only two band tiles with several floors
  EXPECT_TRUE(has(cover, "pisos"));
  EXPECT_FALSE(has(cover, "paredes"));
  EXPECT_FALSE(has(cover, "área analizada"));
  EXPECT_TRUE(has(cover, "Planta baja · Ubicación de los 1 puntos de acceso sobre el plano."));
  EXPECT_TRUE(has(b.page_texts[1], "Planta baja, Piso 2"));
  EXPECT_TRUE(has(b.page_texts[1], "incluida (hasta 2 pisos, restando cada losa)"));

  // The headings are searched in capitals, and the comparisons below chain them: floor page, its
  // bands, next floor, its bands, then the inventory.
  const int floor1 = page_of(b, "PISO · PLANTA BAJA");
  const int floor1_band = page_of(b, "PLANTA BAJA · BANDA 2.4 GHZ");
  const int floor2 = page_of(b, "PISO · PISO 2");
  const int floor2_band = page_of(b, "PISO 2 · BANDA 2.4 GHZ");
  EXPECT_GT(floor1, 1);
  EXPECT_GT(floor1_band, floor1);
  EXPECT_GT(floor2, floor1_band);
  EXPECT_GT(floor2_band, floor2);
  EXPECT_GT(page_of(b, "INVENTARIO"), floor2_band);
  // Bands in use on any floor are analysed on every floor.
  EXPECT_NE(page_of(b, "PISO 2 · BANDA 6 GHZ"), -1);
  // Cover, two floor placements, 3 bands x 6 maps x 2 floors.
  const auto images = pdf::testing::pdf_image_list(b.file);
  // That makes 39 images besides the logos.
  EXPECT_EQ(images.size() - logos(images), 1u + 2 + 36);
}

TEST(BuildReport, NoEnabledRadioGivesTheWarningAndNoBandPage) {
  TempDir dir;
  const Built b = build(options(), one_floor({radio(Band::G5, 36, false)}), dir);
  EXPECT_EQ(b.pages, 3u);  // cover, summary, inventory
  EXPECT_TRUE(has(b.page_texts[1], "The project has no AP with an enabled radio."));
  EXPECT_FALSE(has(b.page_texts[0], "analysed area"));
  EXPECT_EQ(page_of(b, "BAND "), -1);
  EXPECT_TRUE(has(b.page_texts[2], "(off)"));
  const auto images = pdf::testing::pdf_image_list(b.file);
  // Only the cover's placement map remains, because without a band there are no coverage maps.
  EXPECT_EQ(images.size() - logos(images), 1u);
}

TEST(BuildReport, AnUnusedBandStillGetsItsPage) {
  TempDir dir;
  ReportOptions o = options();
  // Bands named in the options replace those found in the project: 6 GHz gets a page without a
  // radio, and 5 GHz gets none although its radio is enabled.
  o.bands = {Band::G6};
  const Built b = build(o, one_floor({radio(Band::G5, 36)}), dir);
  const int page = page_of(b, "BAND 6 GHZ");
  ASSERT_NE(page, -1);
  EXPECT_NE(page_of(b, "No AP has an enabled radio in this band."), -1);
  EXPECT_EQ(page_of(b, "BAND 5 GHZ"), -1);
}

// Each pair is a frequency in MHz and a signal strength. All readings carry the same network
// identity, so points differ only in place, frequency and strength.
Measurement point(Vec2 at, std::vector<std::pair<uint32_t, float>> heard) {
  Measurement m;
  m.position = at;
  for (auto [mhz, rssi] : heard) m.readings.push_back(BssReading{"aa:bb:cc:dd:ee:01", "net", rssi, mhz, {}});
  return m;
}

TEST(BuildReport, SurveyComparisonSkipsUnusablePoints) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  Project p = one_floor({radio(Band::G5, 36)});
  Survey s;
  // Only the points at (3, 3) and (6, 2) with a 5180 MHz reading can be compared, hence the "2
  // survey points" expected below. The 5975 MHz reading falls in the 6 GHz band, where no radio
  // gives a prediction to compare it with.
  s.measurements = {
      point({3, 3}, {{5180, -50}, {5975, -40}}),
      point({kNaN, 3}, {{5180, -50}}),  // not finite
      point({3, kNaN}, {{5180, -50}}),
      point({1000, 3}, {{5180, -50}}),  // outside the grid
      point({-0.1f, 3}, {{5180, -50}}),
      point({6, 2}, {{5180, -55}}),
      point({6, 2}, {{2412, -55}}),  // nothing in the band
  };
  p.surveys.push_back(s);
  struct Case {
    bool compare;
    uint64_t index;
    bool offset;
  };
  // The three runs are comparison on, comparison off, and an index one past the only survey; the
  // last must leave the sentence out instead of failing.
  for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}}) {
    TempDir dir;
    ReportOptions o = options();
    o.bands = {Band::G5, Band::G6};  // 6 GHz: no radio, so every cell is unheard
    o.compare_with_survey = c.compare;
    o.survey_index = c.index;
    const Built b = build(o, p, dir);
    const int at = page_of(b, "survey points");
    if (!c.offset) {
      EXPECT_EQ(at, -1);
      continue;
    }
    EXPECT_NE(page_of(b, "At 2 survey points"), -1);
    // After the 5 GHz page's other findings, before the 6 GHz page.
    EXPECT_GE(at, page_of(b, "BAND 5 GHZ"));
    EXPECT_LT(at, page_of(b, "BAND 6 GHZ"));
    // Greater than the page minus one means the same page or a later one, so the sentence may
    // share the page on which the recommendations start.
    EXPECT_GT(page_of(b, "At 2 survey points"), page_of(b, "Recommendations") - 1);
  }
}

TEST(BuildReport, AuthorLineAndRow) {
  // A name of spaces only counts as no author, and the spaces around a real name are trimmed
  // before it is printed.
  for (const char* author : {"   ", "  Ana Pérez "}) {
    TempDir dir;
    ReportOptions o = options();
    o.author = author;
    const Built b = build(o, one_floor({radio(Band::G5, 36)}), dir);
    const bool named = std::string(author) != "   ";
    // pdftotext writes the two spaces on each side of the dot as one.
    EXPECT_EQ(has(b.page_texts[0], "2026-01-02 · Ana Pérez"), named);
    // Without an author the separating dot must go as well, not just the name.
    EXPECT_EQ(has(b.page_texts[0], "2026-01-02 ·"), named);
    EXPECT_TRUE(has(b.page_texts[0], "2026-01-02"));
    EXPECT_EQ(has(b.page_texts[1], "Author"), named);
  }
}

TEST(BuildReport, PlanSourceIsAskedPerFloorAndNeverHoldsTwoPlans) {
  Project p = one_floor({radio(Band::G5, 36)});
  for (int i = 0; i < 2; ++i) {
    Floor f;
    f.plan = p.plan;
    p.other_floors.push_back(f);
  }
  // alive counts the plans handed out and not yet released, and most keeps its highest value.
  int alive = 0, most = 0;
  std::vector<std::size_t> asked;
  const PlanSource plans = [&](std::size_t floor) -> std::shared_ptr<const Rgba8Image> {
    asked.push_back(floor);
    // A missing plan must not stop the report: floor 2 is still asked for afterwards.
    if (floor == 1) return nullptr;  // a floor whose plan does not decode
    ++alive;
    most = std::max(most, alive);
    auto* img = new Rgba8Image{200, 120, std::vector<uint8_t>(200 * 120 * 4, 200)};
    // The custom deleter makes the release visible to the test. It refers to the local counter, so
    // no plan may be kept beyond this test.
    return std::shared_ptr<const Rgba8Image>(img, [&](const Rgba8Image* i) {
      --alive;
      delete i;
    });
  };
  TempDir dir;
  build(options(), p, dir, plans);
  // Each floor is asked for once, in order, with the main floor as 0 and the others following.
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(alive, 0);
}

// The size of every text drawn as one of `texts` on the pages, in order.
std::vector<std::string> sizes_of(const pdf::PdfDocument& doc, const std::vector<std::string>& texts) {
  std::vector<std::string> sizes;
  for (const pdf::PdfPage& page : doc.pages) {
    std::istringstream in(page.content);
    std::string size;
    for (std::string line; std::getline(in, line);) {
      // Cuts "/F1 " from the front and " Tf" from the end: 10 characters less 7 leaves the 3 of
      // "7.5". The size is set before the text is shown, so it holds for the lines that follow.
      if (line.ends_with(" Tf")) size = line.substr(4, line.size() - 7);  // "/F1 7.5 Tf"
      for (const std::string& t : texts)
        if (line == "(" + t + ") Tj") sizes.push_back(size);
    }
  }
  return sizes;
}

TEST(FloorPages, LegendTextHasOneSizeWhateverThePlansShape) {
  // Tick labels of the band page's six legends that no other text there
  // reads: all of Signal's, three of SNR's and SINR's each, the open ends of
  // ApCount and Overlap, and the two of MeetsRequirements.
  const std::vector<std::string> ticks = {"-90", "-80", "-72", "-67", "-60",   "-45",  "12",
                                          "32",  "45",  "4+",  "3+",  "Fails", "Meets"};
  struct Plan {
    const char* name;
    uint32_t w, h;
  };
  std::optional<std::vector<std::string>> first;
  for (const Plan plan : {Plan{"tall", 120, 900}, Plan{"wide", 2400, 120}, Plan{"small", 90, 60},
                          Plan{"ordinary", 2800, 2000}}) {
    SCOPED_TRACE(plan.name);
    Project p = one_floor({radio(Band::G5, 36)});
    // The plan's pixel size varies from very tall to very wide, while walls, access point and
    // requested map width stay the same.
    p.plan.width_px = plan.w;
    p.plan.height_px = plan.h;
    p.grid_cell_m = 1;
    ReportOptions o = options();
    o.map_width_px = 1400;
    const pdf::PdfDocument doc = build_report_document(o, p, {});
    const std::vector<std::string> sizes = sizes_of(doc, ticks);
    // Six labels come from Signal, three each from SNR and SINR, and four from the remaining
    // legends: 6 + 6 + 4 = 16. A different count would mean a missing label or one that other text
    // also uses.
    ASSERT_EQ(sizes.size(), 16u);
    for (const std::string& s : sizes) EXPECT_EQ(s, "7.5");
    if (!first) first = sizes;
    EXPECT_EQ(sizes, *first);
    // The maps keep the plan's shape: no legend strip in their pixels.
    for (const pdf::PdfImage& im : doc.images) {
      if (im.width == 128 && im.height == 128) continue;  // the logo
      // Whole-pixel map sizes cannot keep the ratio exactly, so 5 % of it is allowed: 1.0 for the
      // wide plan's ratio of 20. Starting from 0.05 keeps that product out of integer division.
      EXPECT_NEAR(double(im.width) / im.height, double(plan.w) / plan.h, 0.05 * plan.w / plan.h);
    }
  }
}

TEST(FloorPages, ZoneTableShowsTwentyFiveRowsAndCountsTheRest) {
  // One run sits exactly at the limit and one is just past it, so the line about the rest must
  // appear only in the second.
  for (std::size_t zones : {25u, 26u}) {
    FloorSection s;
    s.name = "Ground";
    s.plan.width_px = 200;
    s.plan.height_px = 120;
    BandReport r;
    r.band = Band::G5;
    // 20 x 12 cells of 0.5 m match the 200 x 120 px plan's shape and give the 240 analysed cells
    // set below.
    r.grids.grid = GridSpec{{0, 0}, 20, 12, 0.5f};
    r.analysis.analysed_cells = 240;
    r.analysis.coverage = 0.5f;
    r.analysis.overlap = 0.2f;
    for (std::size_t z = 0; z < zones; ++z) {
      CoverageZone cz;
      cz.number = static_cast<uint32_t>(z + 1);
      // Areas fall by 1 m² from 200, so each row can be recognised in the text: zone 25 has 176
      // and zone 26 has 175.
      cz.area_m2 = 200.0f - static_cast<float>(z);
      cz.centroid = {1, 2};
      // The first zone is left without a strongest signal, which must print as "no signal" and not
      // as a number.
      if (z != 0) cz.strongest_dbm = -80.0f;
      r.analysis.zones.push_back(cz);
    }
    // One finding is enough to bring out the recommendations, with its 0.5 shown as 50.0 %.
    r.analysis.findings = {DesignFinding{DesignFinding::CoverageBelowTarget{0.5f}}};
    s.bands.push_back(std::move(r));
    pdf::PdfDocument doc = pdf::new_pdf_document("t", "h", "f");
    add_floor_pages(doc, s, Project{}, false, Lang::En);
    TempDir dir;
    const auto file = pdf::testing::write_file(dir.path() / "p.pdf", pdf::write_pdf(std::move(doc)));
    const std::string text = pdf::testing::pdf_text(file);
    EXPECT_TRUE(has(text, "200.0 m²"));
    EXPECT_TRUE(has(text, "176.0 m²"));   // zone 25
    EXPECT_FALSE(has(text, "175.0 m²"));  // zone 26 never listed
    EXPECT_TRUE(has(text, "no signal"));
    EXPECT_EQ(has(text, "…and 1 smaller areas."), zones == 26);
    EXPECT_TRUE(has(text, "Recommendations"));
    EXPECT_TRUE(has(text, "Coverage meeting the requirements is 50.0 %"));
  }
}

TEST(ReportDate, UtcDayFromTheClock) {
  using namespace std::chrono;
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // A time 400 days before 1970 is held at the first day. 2000 has a 29 February and 2100 has
  // none, so the last case would read 2100-02-29 under a plain four-year rule. 1798761599 is the
  // final second of 2026 and must not round up to the next day.
  const Case cases[] = {
      {0, "1970-01-01"},          {-86400 * 400, "1970-01-01"}, {951782400, "2000-02-29"},
      {1798761599, "2026-12-31"}, {4107542400, "2100-03-01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report_date_text(system_clock::time_point(seconds(c.seconds))), c.text) << c.seconds;
}

}  // namespace
}  // namespace varnoke
