/*
 * Builds the report PDF for a project: every floor is analysed and its maps are drawn before any
 * page is laid out, then the cover, summary, floor and band pages, inventory and method text are
 * added in that order. prepare_floors turns each floor into a FloorSection and drops the per-cell
 * grids as it goes, so the later steps work from summaries, finished maps and shared map bases.
 * Laying out the floor pages consumes their images and bases, so a section can be laid out in full
 * once. The layout functions share one PdfDocument and append to it, which makes their call order
 * the page order.
 */
#include <varnoke/report/report.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include <varnoke/core/logo.hpp>
#include <varnoke/core/measured.hpp>
#include <varnoke/core/text_format.hpp>
#include <varnoke/report/map.hpp>
#include <varnoke/report/pdf_blocks.hpp>
#include <varnoke/report/report_texts.hpp>

// [SECTION] Texts
// [SECTION] Floors: analysis, survey comparison, placement maps
// [SECTION] Floor and band pages
// [SECTION] Cover, summary, inventory, method
namespace varnoke {
namespace {

using pdf::PdfDocument;
using pdf::StatTile;

// [SECTION] Texts

constexpr TextPair kTitleWord{"Informe de diseño WiFi", "WiFi design report"};
constexpr TextPair kSubtitle{"Diseño y medición de redes WiFi", "WiFi network design and survey"};
constexpr TextPair kPlacementTitle{"Sembrado de puntos de acceso", "Access point placement"};

// Must say the same as the Spanish text below. The reach of two floors stated here is repeated in
// the "Signal between floors" row of add_summary, so a change to the prediction model has to reach
// both languages and that row.
constexpr const char* kMethodEn =
    "Prediction with log-distance or free-space path loss plus the loss of every wall crossed by the "
    "straight "
    "path between the AP and each point (2D per floor; in multi-floor buildings, APs up to two floors above "
    "and "
    "below are added minus the loss of each slab and with the vertical distance). Reflection and diffraction "
    "are "
    "not modelled. Ceiling APs are treated as omnidirectional; wall APs use a simplified horizontal pattern "
    "(beamwidth and front-to-back loss) along their pointing direction. Interference (SINR) only counts "
    "radios "
    "on the same channel or on channels sharing spectrum, by their overlapping fraction; APs on different "
    "channels do not interfere. Power and gain of catalog models come from vendor datasheets; local "
    "regulatory "
    "limits may be lower. Field measurements, when included, allow calibrating the model.";
constexpr const char* kMethodEs =
    "Predicción con pérdida de trayecto log-distance o de espacio libre más la atenuación de cada pared "
    "atravesada por la línea directa entre el AP y cada punto (modelo 2D por piso; en edificios de varios "
    "pisos, "
    "los APs de hasta dos pisos arriba y abajo se suman restando la pérdida de cada losa y con la distancia "
    "vertical). No se modelan reflexiones ni difracción. Los APs en techo se consideran omnidireccionales; "
    "los "
    "APs en pared usan un patrón horizontal simplificado (apertura del haz y pérdida trasera) según su "
    "dirección. La interferencia (SINR) solo considera radios en el mismo canal o en canales que comparten "
    "espectro, con la fracción de espectro solapada; los APs en canales distintos no se interfieren. Los "
    "valores "
    "de potencia y ganancia de los modelos de catálogo provienen de las fichas de cada fabricante; los "
    "límites "
    "regulatorios locales pueden ser menores. Las mediciones de campo, si se incluyen, permiten calibrar el "
    "modelo.";

// Limit of the coverage gap table on each band page. Zones beyond it are counted in one closing
// line instead of listed, which bounds the table's length on a floor with many small gaps.
constexpr std::size_t kMaxZoneRows = 25;

// Any language other than English gets the Spanish text. Both texts have the same type, so swapped
// arguments would still compile; the order is Spanish first, as in the TextPair constants.
const char* pick(Lang lang, const char* es, const char* en) {
  return lang == Lang::En ? en : es;
}

// Text made only of whitespace gives an empty string. That case has to return early, because
// substr throws when its start is npos. For "  Ana " the first kept index is 2 and the last is 4,
// so three characters are copied.
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

std::string f1(float v) {
  return fixed_text(v, 1);
}
std::string f0(float v) {
  return fixed_text(v, 0);
}

// Cell count times the area of one square cell: 400 analysed cells of 0.5 m give 100 m². It reads
// only the count and the grid description, both of which survive release_cells, so it also works
// during layout.
float analysed_area(const BandReport& r) {
  return static_cast<float>(r.analysis.analysed_cells) * r.grids.grid.cell_m * r.grids.grid.cell_m;
}

// [SECTION] Floors: analysis, survey comparison, placement maps

MapParams placement_params(uint32_t map_width_px) {
  // Settings for a map that shows access points of every band and no heat layer. The label size is
  // left to placement_image, which knows how large the figure will be printed.
  MapParams p;
  p.metric = kNoMapMetric;
  p.max_width_px = map_width_px;
  // The same minimum side that prepare_floors gives to prepare_map_base, so the base and the map
  // drawn on it are sized by the same limit.
  p.min_side_px = kReportMapMinSidePx;
  p.label_scale = 2.8f;
  p.show_walls = false;
  p.show_aps = true;
  p.band = kEveryBand;
  return p;
}

// Measured minus predicted at the survey's points. The cell is found in
// double and checked before any integer conversion, so a point that is not
// finite or lies outside the grid never indexes it.
void add_survey_offset(BandReport& report, const Project& floor_project, uint64_t survey_index) {
  // An index past the last survey adds no finding and leaves the report as it was.
  if (survey_index >= floor_project.surveys.size()) return;
  const Survey& survey = floor_project.surveys[survey_index];
  const GridSpec& g = report.grids.grid;
  float sum = 0, sum_sq = 0;
  uint32_t n = 0;
  for (const Measurement& m : survey.measurements) {
    // The reading is looked up for this report's band only, so a point measured on other bands
    // alone yields no value and is skipped.
    const auto v =
        best_measured_rssi(m, floor_project.survey_settings, static_cast<uint8_t>(band_index(report.band)));
    if (!v) continue;
    // Rounding down matters left of the origin: with 0.5 m cells, a point 0.2 m before it gives
    // -0.4, which becomes -1 and is rejected below. Plain truncation would give 0 and count the
    // point in the first cell.
    const double col = std::floor((static_cast<double>(m.position.x) - g.origin.x) / g.cell_m);
    const double row = std::floor((static_cast<double>(m.position.y) - g.origin.y) / g.cell_m);
    // NaN makes each comparison in the next test false, so without this check it would pass as a
    // point inside the grid.
    if (!std::isfinite(col) || !std::isfinite(row)) continue;
    if (col < 0 || row < 0 || col >= static_cast<double>(g.cols) || row >= static_cast<double>(g.rows))
      continue;
    // Cells are stored row after row: row 2, column 5 of a grid 40 columns wide is index 85. The
    // row is widened to 64 bits before the multiplication so that a large grid cannot overflow it.
    const uint64_t index = static_cast<uint64_t>(row) * g.cols + static_cast<uint64_t>(col);
    // A cell marked -1 has no strongest radio, so there is no prediction to compare the reading
    // with.
    if (report.grids.best_raster[index] == -1) continue;
    const float d = *v - report.grids.best_rssi[index];
    sum += d;
    sum_sq += d * d;
    ++n;
  }
  // With no usable point there is no finding, and the divisions below never see a zero count.
  if (n == 0) return;
  const float count = static_cast<float>(n);
  // The mean shows a bias and the root mean square the size of the error. Differences of +3 and -1
  // dB give a mean of +1 dB and an RMSE of about 2.2 dB; a positive mean says the survey measured
  // a stronger signal than predicted.
  report.analysis.findings.push_back(
      DesignFinding{DesignFinding::SurveyOffset{n, sum / count, std::sqrt(sum_sq / count)}});
}

// What the layout keeps of a band: the per-cell vectors go.
void release_cells(BandReport& r) {
  // These three are copied out first because the assignment of an empty MetricGrids below wipes
  // them together with the cell data. The grid is still needed for analysed_area.
  const GridSpec grid = r.grids.grid;
  const Requirements req = r.grids.requirements;
  const uint8_t band = r.grids.band;
  r.grids = MetricGrids{};
  r.grids.grid = grid;
  r.grids.requirements = req;
  r.grids.band = band;
  r.analysis.zone_labels = {};
}

// Sections are in project floor order, so active_floor indexes them directly. The cover base
// belongs to the active floor and, in a multi-floor project, is the same object as that section's
// placement base.
struct PreparedFloors {
  std::vector<FloorSection> sections;
  std::shared_ptr<const MapBase> cover_base;
};

// The placement map of a section for a figure whose image is at most
// max_height high: encoded, with labels sized for the page.
pdf::PdfImage placement_image(const FloorSection& section, const MapBase& base, uint32_t map_width_px,
                              float max_height) {
  // A temporary project with just the plan and the access points is enough for this map;
  // requirements, walls and surveys stay at their defaults.
  Project floor;
  floor.plan = section.plan;
  floor.aps = section.aps;
  MapParams params = placement_params(map_width_px);
  const auto iw = static_cast<float>(base.image.width), ih = static_cast<float>(base.image.height);
  // The label size depends on how far the image is scaled down on the page. The caller must
  // therefore pass add_figure the same height limit it passes here, or the printed labels come out
  // at another size than intended.
  params.label_px = pdf::map_label_px(iw, pdf::figure_layout(iw, ih, max_height, nullptr));
  return pdf::encode_pdf_image(render_floor_map(floor, base, params));
}

// Handles one floor completely before the next, so the full-size plan and the cell grids of
// different floors are not held at the same time. Within a floor the order is fixed: the base is
// needed to build the band reports, and the survey comparison needs the cell values that
// release_cells removes.
PreparedFloors prepare_floors(const ReportOptions& options, const Project& project, const PlanSource& plans) {
  const Lang lang = options.english ? Lang::En : Lang::Es;
  const bool multi = !project.other_floors.empty();
  PreparedFloors out;
  for (std::size_t i = 0; i < project.floor_count(); ++i) {
    const Project fp = project_for_floor(project, i);
    // An empty band list means the bands in use on this floor, so floors can end up with different
    // sets of bands. An explicit list applies to every floor, used there or not.
    const std::vector<Band> bands = options.bands.empty() ? bands_in_use(fp) : options.bands;
    const bool active = i == project.active_floor;
    std::shared_ptr<MapBase> base;
    {
      // The full-size plan lives only until the scaled base is made.
      std::shared_ptr<const Rgba8Image> plan = plans ? plans(i) : nullptr;
      // Without a plan source the plan pointer is null, and the base is prepared from the floor
      // data alone.
      base = std::make_shared<MapBase>(
          prepare_map_base(fp, plan.get(), options.map_width_px, kReportMapMinSidePx));
    }
    FloorSection s;
    s.bands = build_floor_band_reports(fp, *base, bands, lang);
    // The survey index refers to the active floor's own list, so applying it to another floor
    // would compare an unrelated survey.
    if (active && options.compare_with_survey)
      for (BandReport& r : s.bands) add_survey_offset(r, fp, options.survey_index);
    // From here on the best_rssi and best_raster values are gone; any new step that reads cells
    // belongs above this line.
    for (BandReport& r : s.bands) release_cells(r);
    // With a single floor the cover is the only user of the base. With several, each section also
    // keeps its own until its floor page is drawn.
    if (active) out.cover_base = base;
    if (multi) s.placement_base = base;
    s.name = floor_display_name(project, i, lang);
    s.info = fp.floor_info;
    s.plan = fp.plan;
    s.aps = fp.aps;
    s.wall_count = fp.walls.size();
    out.sections.push_back(std::move(s));
  }
  return out;
}

std::string area_text(float v) {
  return f0(v) + " m²";
}

// [SECTION] Cover, summary, inventory, method

void add_cover(PdfDocument& doc, const Project& project, const PreparedFloors& floors, uint32_t map_width_px,
               const Rgba8Image& logo, const std::string& date, const std::string& author, Lang lang) {
  const bool multi = floors.sections.size() > 1;
  // The coverage tiles and the placement map show the active floor only, while the access point
  // and wall totals below add up every floor.
  const FloorSection& active = floors.sections[project.active_floor];
  uint64_t total_aps = 0, total_walls = 0;
  for (const auto& s : floors.sections) {
    total_aps += s.aps.size();
    total_walls += s.wall_count;
  }

  pdf::fill_rect(doc, 0, 0, pdf::kPageWidth, 8, pdf::BLUE);
  const uint32_t logo_index = pdf::add_image(doc, logo);
  pdf::draw_image(doc, logo_index, 48, 40, 42, 42);
  pdf::draw_text(doc, 102, 45, "Varnoke Heatmap", 14, true, pdf::INK);
  pdf::draw_text(doc, 102, 64, kSubtitle.in(lang), 9, false, pdf::GREY);

  doc.y = 116;
  pdf::add_paragraph(doc, unicode_upper(kTitleWord.in(lang)), 9.5f, true, pdf::BLUE, 0, 499);
  doc.y += 4;
  pdf::add_paragraph(doc, project.name, 28, true, pdf::INK, 0, 499);
  doc.y += 2;
  const std::string who = trimmed(author);
  // A blank author leaves the date alone, without a dangling separator.
  pdf::add_paragraph(doc, who.empty() ? date : date + "  ·  " + who, 10.5f, false, pdf::GREY, 0, 499);
  doc.y += 16;

  std::vector<StatTile> tiles;
  // Keeps the tile row short. Several floors give at most two bands, the floor count and one or
  // two totals, never more than four tiles; a single floor gives at most five, since walls are
  // dropped when three bands are shown.
  const std::size_t band_tiles = std::min<std::size_t>(active.bands.size(), multi ? 2 : 3);
  for (std::size_t b = 0; b < band_tiles; ++b) {
    const BandReport& r = active.bands[b];
    tiles.push_back({f0(r.analysis.coverage * 100.0f) + " %",
                     std::string(pick(lang, "cobertura", "coverage")) + " " + band_label(r.band),
                     status_colour(r.analysis.coverage)});
  }
  if (multi)
    tiles.push_back({std::to_string(floors.sections.size()), pick(lang, "pisos", "floors"), pdf::INK});
  // Decided before the access point tile is added, so the limit counts only the band and floor
  // tiles.
  const bool walls_fit = tiles.size() <= 2;
  tiles.push_back({std::to_string(total_aps), pick(lang, "puntos de acceso", "access points"), pdf::INK});
  if (walls_fit) tiles.push_back({std::to_string(total_walls), pick(lang, "paredes", "walls"), pdf::INK});
  if (!multi) {
    // The area comes from the first band alone. A floor without bands has area 0 and gets no tile.
    const float area = active.bands.empty() ? 0.0f : analysed_area(active.bands.front());
    if (area > 0) tiles.push_back({area_text(area), pick(lang, "área analizada", "analysed area"), pdf::INK});
  }
  pdf::add_stat_tiles(doc, tiles);

  std::string caption = std::string(pick(lang, "Ubicación de los", "Location of the")) + " " +
                        std::to_string(active.aps.size()) + " " +
                        pick(lang, "puntos de acceso sobre el plano.", "access points on the floor plan.");
  if (multi) caption = active.name + " · " + caption;
  // Takes the height left on the page under the caption, but asks for at least 200 so that a
  // crowded page does not shrink the map until it is unreadable. The same value sizes the labels
  // and limits the figure.
  const float room = std::max(pdf::figure_room(doc, caption), 200.0f);
  pdf::add_figure(doc, kPlacementTitle.in(lang), caption,
                  placement_image(active, *floors.cover_base, map_width_px, room), room);
}

// Gives the size in metres, then the pixels and the scale they relate to, such as "20.0 × 15.0 m
// (800 × 600 px, 40.0 px/m)". Without a usable calibration the scale is replaced by a note, which
// tells the reader how far to rely on the metres.
std::string plan_text(const FloorPlan& plan, Lang lang) {
  const SizeM size = plan_size_m(plan);
  std::string scale = plan.calibration && calibration_usable(*plan.calibration)
                          ? f1(pixels_per_metre(plan)) + " px/m"
                          : pick(lang, "escala sin calibrar", "scale not calibrated");
  return f1(size.width) + " × " + f1(size.height) + " m  (" + std::to_string(plan.width_px) + " × " +
         std::to_string(plan.height_px) + " px, " + scale + ")";
}

void add_summary(PdfDocument& doc, const Project& project, const PreparedFloors& floors,
                 const std::string& date, const std::string& author, Lang lang) {
  const bool multi = floors.sections.size() > 1;
  const FloorSection& active = floors.sections[project.active_floor];
  uint64_t aps = active.aps.size(), walls = active.wall_count;
  // With several floors the active floor's counts are discarded and summed again over all
  // sections, the active one included.
  if (multi) {
    aps = walls = 0;
    for (const auto& s : floors.sections) {
      aps += s.aps.size();
      walls += s.wall_count;
    }
  }
  pdf::new_page(doc);
  pdf::add_section_heading(doc, pick(lang, "Resumen", "Summary"),
                           pick(lang, "Datos del proyecto", "Project data"),
                           pick(lang, "Parámetros usados para la predicción y resultados por banda.",
                                "Parameters used for the prediction and results per band."));

  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back(pick(lang, "Fecha", "Date"), date);
  // A blank author leaves out the whole row rather than showing an empty value.
  if (!trimmed(author).empty()) rows.emplace_back(pick(lang, "Autor", "Author"), author);
  if (multi) {
    std::string names;
    for (const auto& s : floors.sections) names += (names.empty() ? "" : ", ") + s.name;
    // With several floors the names take the place of the plan size, which is then given in the
    // heading of each floor page.
    rows.emplace_back(pick(lang, "Pisos", "Floors"), names);
  } else {
    rows.emplace_back(pick(lang, "Plano", "Floor plan"), plan_text(project.plan, lang));
  }
  rows.emplace_back(pick(lang, "Puntos de acceso", "Access points"), std::to_string(aps));
  rows.emplace_back(pick(lang, "Paredes", "Walls"), std::to_string(walls));
  const Requirements& rq = project.requirements;
  rows.emplace_back(pick(lang, "Requisitos", "Requirements"),
                    std::string(pick(lang, "señal", "signal")) + " ≥ " + f0(rq.min_rssi) + " dBm, SNR ≥ " +
                        f0(rq.min_snr) + " dB, CCA " + f0(rq.cca_threshold) + " dBm");
  std::string model;
  // The exponents are printed in array order and matched to the 2.4 / 5 / 6 GHz label by position.
  // Any other model held by the variant is reported as free space, so a new model needs its own
  // branch here.
  if (const auto* ld = std::get_if<LogDistance>(&project.settings.model))
    model = "log-distance, n = " + f1(ld->exponent.values[0]) + " / " + f1(ld->exponent.values[1]) + " / " +
            f1(ld->exponent.values[2]) + " (2.4 / 5 / 6 GHz)";
  else
    model = pick(lang, "espacio libre", "free space");
  model += std::string(", ") + pick(lang, "altura del cliente", "client height") + " " +
           f1(project.settings.receiver_height_m) + " m";
  rows.emplace_back(pick(lang, "Modelo de propagación", "Propagation model"), model);
  if (multi)
    rows.emplace_back(pick(lang, "Señal entre pisos", "Signal between floors"),
                      project.cross_floor ? pick(lang, "incluida (hasta 2 pisos, restando cada losa)",
                                                 "included (up to 2 floors, minus each slab)")
                                          : pick(lang, "no incluida", "not included"));
  pdf::add_key_value_box(doc, rows);

  pdf::add_subheading(doc, pick(lang, "Resultados por banda", "Results by band"), 13);
  std::vector<std::vector<std::string>> table;
  // One row for each floor and band, so the table is empty only when no floor has a band report.
  for (const auto& s : floors.sections)
    for (const auto& r : s.bands) table.push_back(band_result_rows(s.name, s.aps, r, multi));
  // The project data stays on the page, and a warning takes the place of a table that would have
  // only a header.
  if (table.empty()) {
    pdf::add_callout(doc,
                     pick(lang, "El proyecto no tiene APs con radios activas.",
                          "The project has no AP with an enabled radio."),
                     WARN);
    return;
  }
  std::vector<std::string> header = {
      pick(lang, "Banda", "Band"), "Radios", pick(lang, "Cobertura", "Coverage"),
      pick(lang, "Zonas sin cobertura", "Coverage gaps"), pick(lang, "Solapamiento ≥ 2", "Overlap ≥ 2")};
  std::vector<float> weights = {1.0f, 1.0f, 1.2f, 1.4f, 1.4f};
  if (multi) {
    // The floor column goes first because band_result_rows puts the floor name first under the
    // same condition. Header, weights and rows must keep the same number of columns: five for one
    // floor, six for several.
    header.insert(header.begin(), pick(lang, "Piso", "Floor"));
    weights.insert(weights.begin(), 1.4f);
  }
  pdf::add_table(doc, header, table, weights);
}

void add_inventory_and_method(PdfDocument& doc, const PreparedFloors& floors, Lang lang) {
  const bool multi = floors.sections.size() > 1;
  uint64_t total = 0;
  for (const auto& s : floors.sections) total += s.aps.size();
  pdf::new_page(doc);
  pdf::add_section_heading(doc, pick(lang, "Inventario", "Inventory"),
                           pick(lang, "Puntos de acceso", "Access points"),
                           std::to_string(total) + " " +
                               pick(lang, "puntos de acceso con su modelo, montaje y radios.",
                                    "access points with their model, mounting and radios."));
  std::vector<std::string> header = {
      pick(lang, "Nombre", "Name"), pick(lang, "Modelo", "Model"), pick(lang, "Posición", "Position"),
      pick(lang, "Montaje", "Mounting"),
      pick(lang, "Radios (canal/ancho, Tx + ganancia = EIRP)", "Radios (channel/width, Tx + gain = EIRP)")};
  std::vector<float> weights = {1.0f, 1.4f, 1.1f, 1.0f, 3.0f};
  if (multi) {
    // Inserted after the name, at index 1, to match the cell order of format_inventory_row.
    header.insert(header.begin() + 1, pick(lang, "Piso", "Floor"));
    weights.insert(weights.begin() + 1, 0.9f);
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : floors.sections)
    for (const auto& ap : s.aps) rows.push_back(format_inventory_row(s.name, ap, multi, lang));
  pdf::add_table(doc, header, rows, weights);

  // The method follows the inventory table without a forced new page.
  pdf::add_section_heading(doc, pick(lang, "Metodología", "Method"),
                           pick(lang, "Cómo se calculó", "How it was computed"), "");
  pdf::add_paragraph(doc, lang == Lang::En ? kMethodEn : kMethodEs, 9.5f, false, pdf::BODY, 0, 499);
  doc.y += 5;
}

}  // namespace

// [SECTION] Floor and band pages

void add_floor_pages(PdfDocument& doc, FloorSection& section, const Project& project, bool multi_floor,
                     Lang lang) {
  // Only a multi-floor report gets a page for the floor itself; with one floor the cover already
  // shows the placement map and the summary gives the plan size.
  if (multi_floor) {
    pdf::new_page(doc);
    const SizeM size = plan_size_m(section.plan);
    pdf::add_section_heading(
        doc, std::string(pick(lang, "Piso", "Floor")) + " · " + section.name, section.name,
        f1(size.width) + " × " + f1(size.height) + " m · " + pick(lang, "altura", "height") + " " +
            f1(section.info.height_m) + " m · " + pick(lang, "losa", "slab") + " " +
            f0(section.info.slab_loss_db) + " dB · APs " + std::to_string(section.aps.size()));
    // The base is gone once this section has been laid out, so a second call would produce the
    // floor heading without its map.
    if (section.placement_base) {
      const float room = std::max(pdf::figure_room(doc, section.name), 200.0f);
      pdf::add_figure(
          doc, kPlacementTitle.in(lang), section.name,
          placement_image(section, *section.placement_base, section.placement_base->max_width_px, room),
          room);
    }
    // Last use of this base. Releasing it here frees its image before the next floors are laid
    // out, since the cover has already given up its share.
    section.placement_base.reset();
  }
  for (BandReport& r : section.bands) {
    pdf::new_page(doc);
    const float area = analysed_area(r);
    const std::string band = band_label(r.band);
    const std::string kicker =
        (multi_floor ? section.name + " · " : std::string()) + pick(lang, "Banda", "Band") + " " + band;
    pdf::add_section_heading(doc, kicker,
                             std::string(pick(lang, "Mapas de calor ·", "Heat maps ·")) + " " + band,
                             std::string(pick(lang, "Área analizada: interior del contorno de paredes",
                                              "Analysed area: inside the outline of the walls")) +
                                 " (" + area_text(area) + ").");
    const BandAnalysis& a = r.analysis;
    // An empty zone list is shown as good and any gap as a warning. Overlap turns to a warning
    // above 20 %, so exactly 20 % keeps the neutral colour.
    pdf::add_stat_tiles(
        doc, {{f1(a.coverage * 100.0f) + " %", pick(lang, "cumple los requisitos", "meets the requirements"),
               status_colour(a.coverage)},
              {std::to_string(a.zones.size()), pick(lang, "zonas sin cobertura", "coverage gaps"),
               a.zones.empty() ? GOOD : WARN},
              {f1(a.overlap * 100.0f) + " %",
               pick(lang, "con 2 o más radios solapadas", "with 2+ overlapping radios"),
               a.overlap > 0.2f ? WARN : pdf::INK},
              {std::to_string(enabled_radios_in_band(section.aps, r.band)),
               pick(lang, "radios activas", "enabled radios"), pdf::INK}});
    // Maps of a tall plan go two to a row: each pair as its labels were
    // sized for (band_map_figure of each map).
    auto how = [&](const BandMap& m) {
      return pdf::band_map_figure(static_cast<float>(m.image.width), static_cast<float>(m.image.height),
                                  m.legend);
    };
    // The index advances inside the body by one or two maps, depending on how many fit in the row.
    for (std::size_t i = 0; i < r.maps.size();) {
      const pdf::BandMapFigure first = how(r.maps[i]);
      // Two maps share a row only when both ask for two columns. Three such maps give one pair and
      // then a single figure, which still keeps the height its labels were sized for.
      const bool pair = first.columns == 2 && i + 1 < r.maps.size() && how(r.maps[i + 1]).columns == 2;
      std::vector<pdf::Figure> row;
      std::vector<MapKindText> texts;
      for (std::size_t j = i; j < i + (pair ? 2 : 1); ++j)
        texts.push_back(describe_map_kind(r.maps[j].metric, project, lang));
      for (std::size_t j = 0; j < texts.size(); ++j)
        row.push_back({texts[j].title, texts[j].caption, std::move(r.maps[i + j].image), first.max_height,
                       &r.maps[i + j].legend});
      // Has to come before the row is moved into add_figure_row, since its size is read here.
      i += row.size();
      pdf::add_figure_row(doc, std::move(row));
    }
    // The images have already been moved into the figures and no pointer to a legend is needed any
    // more.
    r.maps.clear();
    if (!a.zones.empty()) {
      pdf::add_subheading(doc, pick(lang, "Zonas con cobertura deficiente", "Areas with poor coverage"), 13);
      std::vector<std::vector<std::string>> rows;
      for (std::size_t z = 0; z < std::min(a.zones.size(), kMaxZoneRows); ++z) {
        const CoverageZone& zone = a.zones[z];
        // A zone without a strongest signal is one where nothing was received, so it gets words
        // instead of a number.
        rows.push_back(
            {std::to_string(zone.number), f1(zone.area_m2) + " m²",
             f1(zone.centroid.x) + ", " + f1(zone.centroid.y) + " m",
             zone.strongest_dbm ? f0(*zone.strongest_dbm) + " dBm" : pick(lang, "sin señal", "no signal")});
      }
      pdf::add_table(doc,
                     {"#", pick(lang, "Área", "Area"), pick(lang, "Centro (x, y)", "Center (x, y)"),
                      pick(lang, "Mejor señal", "Best signal")},
                     rows, {0.5f, 1.0f, 1.6f, 1.2f});
      // With 30 zones the table lists 25 and this line reports 5 more. It calls them smaller,
      // which relies on the zones being ordered from largest to smallest.
      if (a.zones.size() > kMaxZoneRows)
        pdf::add_paragraph(doc,
                           std::string(pick(lang, "…y", "…and")) + " " +
                               std::to_string(a.zones.size() - kMaxZoneRows) + " " +
                               pick(lang, "zonas más pequeñas.", "smaller areas."),
                           9, false, pdf::GREY, 0, 499);
    }
    pdf::add_subheading(doc, pick(lang, "Recomendaciones", "Recommendations"), 13);
    // Findings keep their order, so a survey comparison, appended after the analysis, comes last.
    for (const DesignFinding& f : a.findings)
      pdf::add_callout(doc, describe_finding(f, lang), finding_colour(f));
  }
}

// Gives the UTC date as year-month-day without using the C library's time functions or the local
// time zone, so near midnight it can differ from the local date.
std::string report_date_text(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since = duration_cast<seconds>(now.time_since_epoch()).count();
  // Times before the epoch are clamped to day 0, which keeps the divisions below free of negative
  // operands.
  int64_t days = since < 0 ? 0 : since / 86400;
  // Civil date of a day count from 1970-01-01 (proleptic Gregorian).
  days += 719468;
  // The shifted count starts on 1 March of year 0, so a leap day falls at the end of a year. The
  // calendar repeats every 146097 days, or 400 years. Day 0 becomes 719468, which gives era 4 and
  // day 135080 within it.
  const int64_t era = days / 146097;
  const int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365. In the example, (135080 - 92 + 3 - 0) / 365
  // gives year 369 of the era, so the year starting in March is 1969.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, where every five months span 153 days. Day 306 of that year
  // gives month 10 and day 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, because the counted year began in
  // March; the example ends in January 1970.
  if (m <= 2) ++y;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return buf;
}

// A date given in the options is used exactly as written; otherwise the current day is taken. The
// floors are prepared in full first, as the cover and summary already need totals and results from
// all of them. The inventory can still come last because floor pages consume maps and bases but
// leave names and access points in place.
pdf::PdfDocument build_report_document(const ReportOptions& options, const Project& project,
                                       const PlanSource& plans) {
  const Lang lang = options.english ? Lang::En : Lang::Es;
  const std::string date = options.date ? *options.date : report_date_text(std::chrono::system_clock::now());
  PreparedFloors floors = prepare_floors(options, project, plans);

  const std::string word = kTitleWord.in(lang);
  Rgba8Image logo{128, 128, render_logo(128)};
  PdfDocument doc = pdf::new_pdf_document(word + " — " + project.name, word + " · " + project.name,
                                          "Varnoke Heatmap  ·  " + project.name + "  ·  " + date, &logo);
  add_cover(doc, project, floors, options.map_width_px, logo, date, options.author, lang);
  // The cover was the last user of this pointer. With one floor this frees the base; with several,
  // the active section holds it until its own page is drawn.
  floors.cover_base.reset();
  add_summary(doc, project, floors, date, options.author, lang);
  const bool multi = floors.sections.size() > 1;
  for (FloorSection& s : floors.sections) add_floor_pages(doc, s, project, multi, lang);
  add_inventory_and_method(doc, floors, lang);
  return doc;
}

// The whole document is built in memory and then serialised, so the caller gets complete file
// bytes and nothing is written to disk here.
std::vector<uint8_t> build_report(const ReportOptions& options, const Project& project,
                                  const PlanSource& plans) {
  return pdf::write_pdf(build_report_document(options, project, plans));
}

}  // namespace varnoke
