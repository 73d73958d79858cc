/*
 * Runs the image, access point and survey exports against a fake file dialog, then checks the
 * dialog request, the status message and the files left on disk. The fixture's SetUp opens one
 * document, show() puts a finished raster into the view, and answer() queues the path the next
 * dialog returns. An export run with nothing queued behaves as if the dialog had been cancelled.
 * Expected pictures are rendered again from the same raster, so the image checks tie the written
 * file to that raster and not to the view's current choices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <varnoke/app/export/exports.hpp>
#include <varnoke/app/look/lang.hpp>
#include <varnoke/app/shell/app_state.hpp>
#include <varnoke/app/shell/shell.hpp>
#include <varnoke/io/plan_import.hpp>
#include <varnoke/io/survey_csv.hpp>
#include <varnoke/report/map.hpp>

#include "plan_files.hpp"

namespace varnoke {
namespace {

namespace fs = std::filesystem;

// [SECTION] Names and titles

TEST(ExportImageTitle, NamesSourceMetricAndBand) {
  // A predicted title carries the unit, as in "5 GHz · SNR (dB)". A measured one drops it, and a
  // difference puts the metric's name in parentheses instead.
  struct Case {
    HeatmapSource source;
    HeatmapMetric metric;
    Band band;
    const char* title;
  };
  using S = HeatmapSource;
  using M = HeatmapMetric;
  const Case cases[] = {
      {S::Predicted, M::Signal, Band::G2_4, "2.4 GHz · Signal strength (dBm)"},
      {S::Predicted, M::Snr, Band::G5, "5 GHz · SNR (dB)"},
      {S::Predicted, M::Sinr, Band::G6, "6 GHz · SINR (dB)"},
      {S::Predicted, M::ApCount, Band::G5, "5 GHz · AP count"},
      {S::Predicted, M::Overlap, Band::G2_4, "2.4 GHz · Channel overlap"},
      {S::Predicted, M::MeetsRequirements, Band::G6, "6 GHz · Coverage requirement"},
      {S::Measured, M::Signal, Band::G5, "5 GHz · Measured Signal strength"},
      {S::Measured, M::ApCount, Band::G2_4, "2.4 GHz · Measured AP count"},
      {S::Difference, M::Signal, Band::G5, "5 GHz · Measured − predicted (Signal strength)"},
      {S::Difference, M::Overlap, Band::G6, "6 GHz · Measured − predicted (Channel overlap)"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_image_title(c.source, c.metric, c.band), c.title);
}

// Dots in folder names do not count: "/d.v2/map" still gains ".png". A leading dot is part of the
// name, so ".hidden" becomes ".hidden.png", while a trailing dot counts as an extension and is
// left alone.
TEST(ExportImageName, AppendsPngOnlyWhenTheLastComponentHasNoExtension) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  const Case cases[] = {
      {"/d/map", "/d/map.png"},         {"/d/map.jpg", "/d/map.jpg"},     {"/d/map.GIF", "/d/map.GIF"},
      {"/d.v2/map", "/d.v2/map.png"},   {"/d/.hidden", "/d/.hidden.png"}, {"/d/a.b.c", "/d/a.b.c"},
      {"/d/trailing.", "/d/trailing."},
  };
  for (const Case& c : cases) EXPECT_EQ(with_image_extension(c.chosen), fs::path(c.written)) << c.chosen;
}

// [SECTION] The exports, through a fake dialog

MetricRaster raster_for(const GridSpec& grid, HeatmapSource source, HeatmapMetric metric, Band band) {
  // Builds the raster by hand, so a test needs no background computation and can pick a source,
  // metric and band that differ from the view's.
  MetricRaster r;
  r.grid = grid;
  r.values.resize(grid.cell_count());
  // One value for each grid cell, running from -50 down to -89 and starting over every 40 cells,
  // so the drawn map has varied colours to compare.
  for (std::size_t i = 0; i < r.values.size(); ++i) r.values[i] = -50.0f - static_cast<float>(i % 40);
  r.source = source;
  r.metric = metric;
  r.band = band;
  // A difference raster has one kind whatever its metric; the other sources use the metric's own
  // number.
  r.kind = source == HeatmapSource::Difference ? kDifferenceKind : static_cast<uint8_t>(metric);
  return r;
}

// Makes one 20 MHz radio for each band given. The height and the y position are fixed, so the
// access points of a test differ in id, name, x and bands.
AccessPoint ap_with(uint32_t id, std::string name, float x, std::vector<Band> bands) {
  AccessPoint ap;
  ap.id = id;
  ap.name = std::move(name);
  ap.position = {x, 4};
  ap.height_m = 2.5f;
  // Indexed by band_index(), so the 2.4 GHz radio gets channel 6, which the access point CSV test
  // looks for.
  uint16_t ch[] = {6, 36, 37};
  // The 17.0 and 3.0 reappear in the exported row, followed by their sum, 20.0.
  for (Band b : bands) ap.radios.push_back({{b, ch[band_index(b)], ChannelWidth::Mhz20}, 17.0f, 3.0f, true});
  return ap;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with expected text also catches a missing file.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const fs::path& p) {
  const std::string s = read_text(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Sorted because directory iteration has no fixed order. Hidden files and subfolders are listed
// too, so a forgotten temporary file would show up in the comparison.
std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A project "Planta Baja 1" with a 100 x 80 px plan at 10 px/m, a wall, one
// access point per band and a survey, open in the English interface.
class ExportsTest : public ::testing::Test {
 protected:
  // The language flag is shared by all tests in the program, which is why TearDown puts it back to
  // Spanish.
  void SetUp() override {
    ui_is_english = true;
    Project project;
    project.name = "Planta Baja 1";
    project.materials = default_materials();
    project.plan = FloorPlan{100, 80, Calibration{{0, 0}, {100, 0}, 10}};
    project.walls.push_back(Wall{{{5, 0}, {5, 8}}, 1, std::nullopt});
    // The names exercise the CSV quoting: one holds a comma, one starts with "=" and contains
    // quotes. The third access point has a 2.4 GHz radio only, which makes maps of different bands
    // differ.
    project.aps = {ap_with(1, "Lobby, east", 2, {Band::G2_4, Band::G5, Band::G6}),
                   ap_with(2, "=HYPERLINK(\"x\")", 8, {Band::G2_4, Band::G5, Band::G6}),
                   ap_with(3, "2.4 only", 5, {Band::G2_4})};
    // Awkward values on purpose: a slash in the survey name, an SSID that looks like a formula,
    // and a level of -60.4 that the CSV stores without its fraction.
    Survey s;
    s.name = "Walk a/b";
    s.measurements = {
        {1, {1, 1}, 1700000000000, {{"aa:bb:cc:dd:ee:ff", "=1+1", -60.4f, 5180, SecurityKind::Open}}}};
    // The second survey, at index 1, has no points and serves the header-only export.
    project.surveys = {s, Survey{"empty", "", {}}};
    set_document(state_, gui_,
                 new_document(std::move(project), RasterBytes{"png", test::make_png(100, 80)}, std::nullopt));
    // 10 by 8 is the plan's size in metres, 100 by 80 px at 10 px/m, so the raster covers the
    // whole plan with half-metre cells.
    grid_ = GridSpec::for_plan(10, 8, 0.5f);
  }
  void TearDown() override { ui_is_english = false; }

  // Sets only the raster and leaves the view's band, metric and source untouched, so a test can
  // make the two disagree.
  void show(HeatmapSource source, HeatmapMetric metric, Band band) {
    state_.heatmap_view.heatmap_raster =
        std::make_shared<const MetricRaster>(raster_for(grid_, source, metric, band));
  }
  // Answers are used in the order they are queued, one for each dialog.
  void answer(const fs::path& p) { gui_.dialogs.answers.push_back(p); }
  // With no message set, this records a failure but still returns an empty message, so the checks
  // that follow never read an empty optional. That message is static because the function returns
  // a reference.
  const StatusMessage& status() {
    EXPECT_TRUE(state_.status.has_value());
    static const StatusMessage none{};
    return state_.status ? *state_.status : none;
  }
  // The map the export must have drawn for a raster.
  Rgba8Image expected_map(const MetricRaster& r) {
    // Title, metric and band all come from the raster passed in, so changing one field of a copy
    // changes the picture expected.
    const HeatmapImageLabels labels = heatmap_image_labels(state_.document->project.name, r);
    auto plan = decode_plan_image("png", test::make_png(100, 80));
    // A fatal assertion cannot be used in a function that returns a value, hence the non-fatal
    // check.
    EXPECT_TRUE(plan.ok());
    MapParams params;
    params.legend_title = labels.title;
    params.values = r.values;
    params.grid = r.grid;
    params.opacity = state_.heatmap_opacity;
    params.metric = labels.metric;
    // An upper bound, not a target: the 100 px plan stays 100 px wide.
    params.max_width_px = 4096;
    params.band = static_cast<uint8_t>(labels.band);
    return render_floor_map(state_.document->project, &*plan, params);
  }

  test::TempDir dir_;
  AppState state_;
  FakeGui gui_;
  GridSpec grid_;
};

// Without a raster there is nothing to name or draw, so the export must refuse before it opens the
// dialog.
TEST_F(ExportsTest, ImageBeforeTheFirstMapSaysItIsStillComputing) {
  export_heatmap_image(state_, gui_);
  EXPECT_TRUE(gui_.dialogs.requests.empty());
  EXPECT_EQ(status().text, "The heat map is still being computed; try again in a moment.");
  EXPECT_TRUE(status().is_error);

  // The same call after a language change replaces the message, which shows that the text is
  // chosen when the export runs.
  ui_is_english = false;
  export_heatmap_image(state_, gui_);
  EXPECT_EQ(status().text, "El mapa de calor aún se está calculando; inténtalo en un momento.");

  // With no document open, the three exports return silently: no dialog and no message.
  AppState closed;
  export_heatmap_image(closed, gui_);
  export_ap_list_csv(closed, gui_);
  export_survey_csv(closed, gui_);
  EXPECT_TRUE(gui_.dialogs.requests.empty());
  EXPECT_FALSE(closed.status);
}

// The view has moved on to another band, metric and source whose map has
// not arrived: the file is still named, titled and drawn after the raster.
TEST_F(ExportsTest, ImageIsLabelledAndDrawnAfterItsRasterNotTheView) {
  show(HeatmapSource::Predicted, HeatmapMetric::ApCount, Band::G6);
  state_.heatmap_band = Band::G2_4;
  state_.heatmap_metric = HeatmapMetric::Snr;
  state_.heatmap_source = HeatmapSource::Measured;
  // Chosen without an extension, so the file must end up as map.png, and the message must name
  // that path rather than the one chosen.
  const fs::path target = dir_.path() / "map";
  answer(target);
  export_heatmap_image(state_, gui_);

  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  const auto& req = gui_.dialogs.requests[0];
  EXPECT_TRUE(req.save);
  EXPECT_EQ(req.title, "Export heat map image");
  // Built from the project name and the raster's metric and band, with spaces turned into
  // underscores. The view's SNR on 2.4 GHz must not appear in it.
  EXPECT_EQ(req.proposed_name, "Planta_Baja_1-AP_count-6_GHz.png");
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "PNG image");
  EXPECT_EQ(req.filters[0].extensions, std::vector<std::string>{"png"});

  const fs::path written = dir_.path() / "map.png";
  const Rgba8Image want = expected_map(*state_.heatmap_view.heatmap_raster);
  EXPECT_EQ(status().text, "Saved " + written.string() + " (" + std::to_string(want.width) + "×" +
                               std::to_string(want.height) + " px).");
  EXPECT_FALSE(status().is_error);
  auto got = decode_plan_image("png", read_bytes(written));
  ASSERT_TRUE(got.ok()) << describe_file_error(got.error());
  EXPECT_EQ(got->width, 100u);  // a small plan is never enlarged
  // PNG is lossless, so the decoded pixels can be compared exactly.
  EXPECT_TRUE(*got == want);

  // The same raster drawn for the view's band would show other markers.
  MetricRaster as_view = *state_.heatmap_view.heatmap_raster;
  // Access point 3 has no 6 GHz radio, so it sets the two bands' maps apart. Without this check,
  // the match above could pass even if the export had used the view's band.
  as_view.band = Band::G2_4;
  EXPECT_FALSE(expected_map(as_view).pixels == got->pixels);
  // A single entry means that neither a bare "map" nor a temporary file stayed behind.
  EXPECT_EQ(folder_entries(dir_.path()), (std::vector<std::string>{"map.png"}));
}

TEST_F(ExportsTest, ImageFormatFollowsTheExtension) {
  show(HeatmapSource::Difference, HeatmapMetric::Signal, Band::G5);
  const Rgba8Image want = expected_map(*state_.heatmap_view.heatmap_raster);
  EXPECT_EQ(heatmap_image_labels("x", *state_.heatmap_view.heatmap_raster).title,
            "5 GHz · Measured − predicted (Signal strength)");

  // The encoder is chosen without regard to case, while the file keeps the name as typed, "m.JPG".
  answer(dir_.path() / "m.JPG");
  export_heatmap_image(state_, gui_);
  EXPECT_FALSE(status().is_error) << status().text;
  auto jpg = decode_plan_image("jpg", read_bytes(dir_.path() / "m.JPG"));
  ASSERT_TRUE(jpg.ok()) << describe_file_error(jpg.error());
  // JPEG is lossy, so only the dimensions are compared.
  EXPECT_EQ(jpg->width, want.width);
  EXPECT_EQ(jpg->height, want.height);

  answer(dir_.path() / "m.bmp");
  export_heatmap_image(state_, gui_);
  EXPECT_FALSE(status().is_error) << status().text;
  const std::vector<uint8_t> bmp = read_bytes(dir_.path() / "m.bmp");
  ASSERT_GE(bmp.size(), 2u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // A 14-byte file header and a 108-byte info header, then four bytes for each pixel. Rows need no
  // padding, since their length is already a multiple of four: 100 px take 400 bytes.
  EXPECT_EQ(bmp.size(), 14u + 108u + 4u * want.width * want.height);

  // An extension no encoder takes fails at once and writes nothing.
  answer(dir_.path() / "m.gif");
  export_heatmap_image(state_, gui_);
  EXPECT_TRUE(status().is_error);
  EXPECT_EQ(status().text, "Could not save " + (dir_.path() / "m.gif").string() +
                               ": unsupported image format \"gif\" (use png, jpg or bmp)");
  // The files from the two earlier exports are still there, and the refused one left nothing.
  EXPECT_EQ(folder_entries(dir_.path()), (std::vector<std::string>{"m.JPG", "m.bmp"}));

  // A cancelled dialog ends silently.
  state_.status.reset();
  // The three queued answers are used up, so this dialog returns no path. The status was cleared
  // first because the earlier error would otherwise remain.
  export_heatmap_image(state_, gui_);
  EXPECT_FALSE(state_.status);
}

TEST_F(ExportsTest, ApListCountsAccessPointsAndWritesTheBareName) {
  state_.document->project.aps.pop_back();  // two access points of three radios: six rows
  // Unlike an image name, a CSV name without an extension is written exactly as chosen.
  const fs::path target = dir_.path() / "list";
  answer(target);
  export_ap_list_csv(state_, gui_);
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Export access points");
  EXPECT_EQ(gui_.dialogs.requests[0].proposed_name, "Planta_Baja_1-aps.csv");
  EXPECT_EQ(gui_.dialogs.requests[0].filters[0].extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(status().text, "Exported 2 access points to " + target.string() + ".");
  EXPECT_FALSE(status().is_error);
  const std::string csv = read_text(target);
  // One header line plus six radio rows. The message counts access points, so it says 2 for the
  // same file.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);
  // The newlines at both ends pin a complete row. The comma in the name forces the quotes around
  // it.
  EXPECT_NE(csv.find("\n1,\"Lobby, east\",,,2.00,4.00,2.50,ceiling,,1,2.4 GHz,6,20,17.0,3.0,20.0,true\n"),
            std::string::npos);
  // An apostrophe before "=" keeps spreadsheets from running the name as a formula, and the quotes
  // inside the field are doubled as CSV requires.
  EXPECT_NE(csv.find("\n2,\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos);

  ui_is_english = false;
  // Writes to the same path again, so this also covers replacing an existing export.
  answer(target);
  export_ap_list_csv(state_, gui_);
  EXPECT_EQ(gui_.dialogs.requests[1].title, "Exportar puntos de acceso");
  EXPECT_EQ(status().text, "2 puntos de acceso exportados a " + target.string() + ".");
}

TEST_F(ExportsTest, SurveyCsvSuggestsTheNameAsStoredAndReadsBack) {
  const fs::path target = dir_.path() / "walk.csv";
  answer(target);
  export_survey_csv(state_, gui_);
  ASSERT_EQ(gui_.dialogs.requests.size(), 1u);
  EXPECT_EQ(gui_.dialogs.requests[0].title, "Export survey CSV");
  // The slash and the space stay as stored, whereas the image and access point exports suggest a
  // cleaned name.
  EXPECT_EQ(gui_.dialogs.requests[0].proposed_name, "Walk a/b.csv");
  EXPECT_EQ(status().text, "Exported " + target.string() + ".");
  EXPECT_FALSE(status().is_error);
  // Reading the file with the importer checks that the two formats agree. The SSID must return
  // exactly, without a guard character, and -60.4 returns as -60.
  std::istringstream in(read_text(target));
  auto back = read_survey_csv(in, "walk.csv", FloorPlan{});
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->survey.measurements.size(), 1u);
  EXPECT_EQ(back->survey.measurements[0].readings[0].ssid, "=1+1");
  EXPECT_EQ(back->survey.measurements[0].readings[0].rssi, -60.0f);

  // An empty survey name suggests ".csv"; a survey without points writes the header.
  state_.active_survey = 1;
  state_.document->project.surveys[1].name = "";
  answer(dir_.path() / "empty");
  export_survey_csv(state_, gui_);
  EXPECT_EQ(gui_.dialogs.requests[1].proposed_name, ".csv");
  EXPECT_EQ(read_text(dir_.path() / "empty"),
            "point,x_m,y_m,timestamp_ms,ssid,bssid,rssi_dbm,frequency_mhz,security\n");

  // No active survey on the current floor: no dialog, no message.
  state_.status.reset();
  // Index 2 is one past the two surveys. The second call below covers an empty survey list with
  // index 0.
  state_.active_survey = 2;
  export_survey_csv(state_, gui_);
  state_.document->project.surveys.clear();
  state_.active_survey = 0;
  export_survey_csv(state_, gui_);
  // Still the two requests from the exports above, so neither of these calls opened a dialog.
  EXPECT_EQ(gui_.dialogs.requests.size(), 2u);
  EXPECT_FALSE(state_.status);
}

// Tests run as root, so a read-only folder would not stop a write: a name
// longer than the folder takes, and a target that is a folder, do.
TEST_F(ExportsTest, FailedWritesKeepTheEarlierFileAndLeaveNoTemporary) {
  // The image cases need a raster; without one they would stop before reaching the write.
  show(HeatmapSource::Predicted, HeatmapMetric::Signal, Band::G5);
  // 240 letters and ".csv" make 244 bytes, which fits the 255 that Linux allows for a name.
  const fs::path long_name = dir_.path() / (std::string(240, 'a') + ".csv");
  // NAME_MAX - 3 letters plus four for ".csv" come to NAME_MAX + 1, one byte too many.
  const fs::path too_long = dir_.path() / (std::string(NAME_MAX - 3, 'a') + ".csv");
  test::write_file(long_name, std::string("earlier"));
  const fs::path folder = dir_.path() / "taken.png";
  // A file cannot be renamed over a folder, and the file inside shows that the folder was not
  // cleared to make room.
  fs::create_directory(folder);
  test::write_file(folder / "inside", std::string("kept"));
  const std::vector<std::string> before = folder_entries(dir_.path());

  struct Case {
    const char* name;
    // The three exports share this signature, so one table can hold them as plain function
    // pointers.
    void (*run)(AppState&, Gui&);
    fs::path target;
    const char* prefix;
  };
  const Case cases[] = {
      {"access points to a name too long", export_ap_list_csv, too_long, "Could not export: I/O error: "},
      {"survey to a name too long", export_survey_csv, too_long, "Could not export: I/O error: "},
      {"survey over a folder", export_survey_csv, folder, "Could not export: I/O error: "},
      {"access points into a missing folder", export_ap_list_csv, dir_.path() / "gone" / "x.csv",
       "Could not export: I/O error: "},
      {"image over a folder", export_heatmap_image, folder, "Could not save "},
      {"image to a name too long", export_heatmap_image,
       dir_.path() / (std::string(NAME_MAX - 3, 'b') + ".png"), "Could not save "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's error, which could otherwise satisfy the checks of a case that
    // reported nothing.
    state_.status.reset();
    answer(c.target);
    c.run(state_, gui_);
    EXPECT_TRUE(status().is_error);
    // rfind() with position 0 tests for a prefix. What follows it comes from the system and is
    // only printed on failure.
    EXPECT_EQ(status().text.rfind(c.prefix, 0), 0u) << status().text;
    EXPECT_EQ(read_text(long_name), "earlier");
    EXPECT_EQ(read_text(folder / "inside"), "kept");
    EXPECT_EQ(folder_entries(dir_.path()), before);
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"inside"});
  }
  // A long name the folder takes is replaced like any other.
  state_.status.reset();
  // The name leaves 11 bytes to the Linux limit, so a temporary name made by adding more than that
  // to it would fail here.
  answer(long_name);
  export_survey_csv(state_, gui_);
  EXPECT_FALSE(status().is_error) << status().text;
  EXPECT_NE(read_text(long_name), "earlier");
  EXPECT_EQ(folder_entries(dir_.path()), before);
}

TEST_F(ExportsTest, DialogThatCannotOpenSaysWhy) {
  show(HeatmapSource::Predicted, HeatmapMetric::Signal, Band::G5);
  gui_.dialogs.failure = "zenity is not installed";
  // The list deduces to one function pointer type because the signatures match. The message must
  // contain the dialog's reason; the words around it may differ between exports.
  for (auto run : {export_heatmap_image, export_ap_list_csv, export_survey_csv}) {
    state_.status.reset();
    run(state_, gui_);
    EXPECT_TRUE(status().is_error);
    EXPECT_NE(status().text.find("zenity is not installed"), std::string::npos) << status().text;
  }
  EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(ExportsTest, SubmenuHoldsFourEntriesAndEachRunsItsExport) {
  const auto entries = export_menu_entries();
  ASSERT_EQ(entries.size(), 4u);
  // The arrays here run in parallel by menu position, and order[] also drives the run below.
  const ExportEntry order[] = {ExportEntry::PdfReport, ExportEntry::HeatmapImage, ExportEntry::ApList,
                               ExportEntry::SurveyCsv};
  const Icon icons[] = {Icon::PdfFile, Icon::Picture, Icon::Table, Icon::Table};
  const char* es[] = {"Reporte PDF…", "Imagen del mapa (PNG)…", "Lista de APs (CSV)…", "Mediciones (CSV)…"};
  const char* en[] = {"PDF report…", "Heat map image (PNG)…", "Access point list (CSV)…",
                      "Survey measurements (CSV)…"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].entry, order[i]);
    EXPECT_EQ(entries[i].icon, icons[i]);
    EXPECT_STREQ(entries[i].label.es, es[i]);
    EXPECT_STREQ(entries[i].label.en, en[i]);
  }

  show(HeatmapSource::Predicted, HeatmapMetric::Signal, Band::G5);
  // The PDF entry only opens the report window; the save dialog comes later, when the report is
  // started from there.
  run_export_entry(state_, gui_, ExportEntry::PdfReport);
  EXPECT_TRUE(state_.report_window_open);
  EXPECT_TRUE(gui_.dialogs.requests.empty());
  const char* titles[] = {"Export heat map image", "Export access points", "Export survey CSV"};
  // Starts at 1 because entry 0 opens no dialog. Nothing is queued, so each export stops at its
  // cancelled dialog and adds exactly one request, which makes the count equal to i.
  for (std::size_t i = 1; i < 4; ++i) {
    run_export_entry(state_, gui_, order[i]);
    ASSERT_EQ(gui_.dialogs.requests.size(), i);
    EXPECT_EQ(gui_.dialogs.requests.back().title, titles[i - 1]);
  }
}

}  // namespace
}  // namespace varnoke
