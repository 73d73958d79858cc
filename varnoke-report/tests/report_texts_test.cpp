/*
 * Pins the report's wording, number formatting and colours by comparing whole strings in English
 * and Spanish, so a changed comma or rounding digit fails. The tests with longer output are table
 * driven: a local Case holds the input and the expected texts, and one loop feeds each row to the
 * functions under test. ap_with builds the access points for the two row tests, so both start from
 * one name, position, height and orientation. The tests share no state and can run in any order.
 */
#include <varnoke/report/report_texts.hpp>

#include <gtest/gtest.h>

namespace varnoke {
namespace {

using F = DesignFinding;

TEST(ReportTexts, EveryFindingInBothLanguagesWithItsColour) {
  struct Case {
    DesignFinding finding;
    const char* en;
    const char* es;
    pdf::Rgb colour;
  };
  // Several inputs are exact ties in binary, which pins rounding to the even digit: 0.3125 prints
  // as 31.2 %, -2.25 as -2.2 and 3.25 as 3.2. The mean difference carries a sign even at zero
  // (+0.0). The zone's area and the received power lose their decimals: 41.6 becomes 42 and -61.6
  // becomes -62. Name lists are joined with a comma and a space.
  const Case cases[] = {
      {{F::NoEnabledRadios{}},
       "No AP has an enabled radio in this band.",
       "No hay APs con radios activas en esta banda.",
       BAD},
      {{F::CoverageBelowTarget{0.79f}},
       "Coverage meeting the requirements is 79.0 % of the analysed area; the target is 95.0 %.",
       "La cobertura que cumple los requisitos es 79.0 % del área analizada; el objetivo es 95.0 %.",
       BAD},
      {{F::CoverageBelowTarget{0.8f}},
       "Coverage meeting the requirements is 80.0 % of the analysed area; the target is 95.0 %.",
       "La cobertura que cumple los requisitos es 80.0 % del área analizada; el objetivo es 95.0 %.",
       WARN},
      {{F::CoverageGap{3, {12.34f, 5.06f}, 41.6f}},
       "Zone 3 (42 m²): consider adding an AP near x = 12.3 m, y = 5.1 m, or raising the power of nearby "
       "APs.",
       "Zona 3 (42 m²): considere agregar un AP cerca de x = 12.3 m, y = 5.1 m, o aumentar la potencia de "
       "los "
       "APs cercanos.",
       WARN},
      {{F::HighOverlap{0.3125f}},
       "In 31.2 % of the covered area, 2 or more radios on overlapping channels are heard above the CCA "
       "threshold. Lower the power, use more channels or narrower channels.",
       "En el 31.2 % del área cubierta se escuchan 2 o más radios en canales solapados por encima del umbral "
       "CCA. Reduzca la potencia, use más canales o canales más angostos.",
       WARN},
      {{F::CoChannelPair{"AP-1", "AP-2", 36, -61.6f}},
       "AP-1 and AP-2 hear each other on channel 36 (-62 dBm). Assign different channels if possible.",
       "AP-1 y AP-2 se escuchan entre sí en el canal 36 (-62 dBm). Asigne canales distintos si es posible.",
       WARN},
      {{F::Outside1611{{"Lobby"}}},
       "2.4 GHz radios outside channels 1/6/11: Lobby. Use only 1, 6 and 11 to avoid adjacent-channel "
       "interference.",
       "Radios de 2.4 GHz fuera de los canales 1/6/11: Lobby. Use solo 1, 6 y 11 para evitar interferencia "
       "de "
       "canal adyacente.",
       pdf::BLUE},
      {{F::Wide24{{"A", "B", "C"}}},
       "2.4 GHz radios using 40 MHz: A, B, C. 20 MHz is recommended in 2.4 GHz.",
       "Radios de 2.4 GHz con 40 MHz: A, B, C. En 2.4 GHz se recomienda 20 MHz.",
       pdf::BLUE},
      {{F::WideChannelsDense{ChannelWidth::Mhz160, {"A", "B"}}},
       "Channels of 160 MHz in a dense design: A, B. Consider 40 or 20 MHz to get more non-overlapping "
       "channels.",
       "Canales de 160 MHz en un diseño denso: A, B. Considere 40 o 20 MHz para tener más canales sin "
       "solapamiento.",
       pdf::BLUE},
      {{F::SurveyOffset{7, -2.25f, 3.0f}},
       "At 7 survey points: mean measured − predicted difference -2.2 dB, RMSE 3.0 dB. Adjust wall losses or "
       "the path loss exponent to calibrate the model.",
       "En 7 puntos medidos: diferencia media medido − predicho -2.2 dB, RMSE 3.0 dB. Ajuste las "
       "atenuaciones "
       "de las paredes o el exponente de pérdida para calibrar el modelo.",
       WARN},
      {{F::SurveyOffset{1, 0.0f, 0.0f}},
       "At 1 survey points: mean measured − predicted difference +0.0 dB, RMSE 0.0 dB. Adjust wall losses or "
       "the path loss exponent to calibrate the model.",
       "En 1 puntos medidos: diferencia media medido − predicho +0.0 dB, RMSE 0.0 dB. Ajuste las "
       "atenuaciones "
       "de las paredes o el exponente de pérdida para calibrar el modelo.",
       WARN},
      {{F::SmallGaps{2, 3.25f}},
       "Coverage meets the target, but 2 small area(s) (3.2 m²) do not meet the requirements; see the table "
       "of "
       "areas.",
       "La cobertura cumple el objetivo, pero 2 zona(s) pequeña(s) (3.2 m²) no cumplen los requisitos; vea "
       "la "
       "tabla de zonas.",
       pdf::BLUE},
      {{F::BandMeetsRequirements{}},
       "The band meets the requirements across the analysed area.",
       "La banda cumple los requisitos en toda el área analizada.",
       pdf::BLUE},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every wrong
  // row.
  for (const auto& c : cases) {
    EXPECT_EQ(describe_finding(c.finding, Lang::En), c.en);
    EXPECT_EQ(describe_finding(c.finding, Lang::Es), c.es);
    // Many rows share a colour, so the English text is added to the failure message to tell which
    // finding it was.
    EXPECT_EQ(finding_colour(c.finding), c.colour) << c.en;
  }
}

// The project's limits appear in three captions: ApCount quotes -70 dBm, Overlap quotes -85 dBm,
// and MeetsRequirements quotes -70 dBm with 20 dB. The −67 dBm and 25 dB of the Signal and Snr
// captions match none of the limits set here, so they are general advice and not the project's
// values.
TEST(ReportTexts, MapKindsCarryTheProjectsRequirements) {
  Project p;
  // Three different numbers, so a caption that picked up the wrong limit would not match.
  p.requirements = Requirements{-70.0f, 20.0f, -85.0f};
  struct Case {
    HeatmapMetric kind;
    const char* en_title;
    const char* en_caption;
    const char* es_title;
    const char* es_caption;
  };
  // Fixed text writes its minus as U+2212 (−67), while the project's limits are expected with an
  // ASCII hyphen (-70). The comparison is byte for byte, so the two signs must not be unified here
  // alone.
  const Case cases[] = {
      {HeatmapMetric::Signal, "Signal strength",
       "Power of the strongest AP at each point, in dBm. Closer to 0 is better; −67 dBm is typical for voice "
       "and video.",
       "Intensidad de señal",
       "Potencia del AP más fuerte en cada punto, en dBm. Más cerca de 0 es mejor; −67 dBm es lo habitual "
       "para "
       "voz y video."},
      {HeatmapMetric::Snr, "Signal-to-noise ratio (SNR)",
       "How far the signal is above the noise floor, in dB. 25 dB or more allows fast, stable links.",
       "Relación señal/ruido (SNR)",
       "Cuánto supera la señal al ruido de fondo, en dB. 25 dB o más permite conexiones rápidas y estables."},
      {HeatmapMetric::Sinr, "Signal-to-interference (SINR)",
       "Like SNR, but also subtracting other APs on the same channel or on channels sharing spectrum. APs on "
       "different channels do not interfere.",
       "Señal/interferencia (SINR)",
       "Como la SNR, pero restando también la señal de otros APs en el mismo canal o en canales que "
       "comparten "
       "espectro. Los APs en canales distintos no interfieren."},
      {HeatmapMetric::ApCount, "Number of APs heard",
       "APs received at -70 dBm or more. 2 or more give redundancy and smooth roaming.",
       "Número de APs que se escuchan",
       "APs recibidos con al menos -70 dBm. 2 o más dan respaldo ante fallas y roaming fluido."},
      {HeatmapMetric::Overlap, "Channel overlap",
       "Other radios on overlapping channels heard above -85 dBm. They share airtime; ideally 0 or 1.",
       "Solapamiento de canales",
       "Otros radios en canales solapados que se escuchan por encima de -85 dBm. Comparten el tiempo de "
       "aire; "
       "lo ideal es 0 o 1."},
      {HeatmapMetric::MeetsRequirements, "Requirements met",
       "Green where signal ≥ -70 dBm and SNR ≥ 20 dB. Areas that fail are numbered.",
       "Cumplimiento de requisitos",
       "Verde donde la señal es ≥ -70 dBm y la SNR ≥ 20 dB. Las zonas que no cumplen están numeradas."},
  };
  for (const auto& c : cases) {
    const auto en = describe_map_kind(c.kind, p, Lang::En);
    const auto es = describe_map_kind(c.kind, p, Lang::Es);
    EXPECT_EQ(en.title, c.en_title);
    EXPECT_EQ(en.caption, c.en_caption);
    EXPECT_EQ(es.title, c.es_title);
    EXPECT_EQ(es.caption, c.es_caption);
  }
}

// Builds an access point whose fixed numbers sit on rounding cases; the tests vary vendor, model,
// mount and radios. Strings and radios are taken by value and moved in, so the callers' own radios
// stay usable for further rows.
AccessPoint ap_with(std::string vendor, std::string model, Mount mount, std::vector<Radio> radios) {
  AccessPoint ap;
  ap.name = "Hall";
  ap.vendor = std::move(vendor);
  ap.model = std::move(model);
  // 3.25 is an exact tie and prints as 3.2; 10.0 keeps its decimal.
  ap.position = {3.25f, 10.0f};
  // Also a tie, but here the even digit lies above, so 2.75 prints as 2.8.
  ap.height_m = 2.75f;
  // Prints as 90° for a wall mount; the ceiling rows expect no angle.
  ap.orientation_deg = 89.6f;
  ap.mount = mount;
  ap.radios = std::move(radios);
  return ap;
}

TEST(ReportTexts, BandRowsCountEnabledRadiosOfTheBand) {
  // Two of the four radios count: channel 36 on the first access point and 44 on the second.
  // Channel 40 is disabled and channel 1 is in another band, so a count that ignored either
  // condition would give 3.
  const std::vector<AccessPoint> aps = {
      ap_with("", "", Mount::Ceiling,
              {Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 20, 4, true},
               Radio{Channel{Band::G5, 40, ChannelWidth::Mhz20}, 20, 4, false},
               Radio{Channel{Band::G2_4, 1, ChannelWidth::Mhz20}, 20, 4, true}}),
      ap_with("", "", Mount::Ceiling, {Radio{Channel{Band::G5, 44, ChannelWidth::Mhz20}, 20, 4, true}})};
  BandReport r;
  r.band = Band::G5;
  r.analysis.coverage = 0.9567f;
  r.analysis.overlap = 0.0f;
  // Default zones are enough, as the row shows just their number.
  r.analysis.zones.resize(4);
  // The last argument decides whether the floor name leads the row; with false the name passed in
  // does not appear.
  EXPECT_EQ(band_result_rows("Ground", aps, r, false),
            (std::vector<std::string>{"5 GHz", "2", "95.7 %", "4", "0.0 %"}));
  EXPECT_EQ(band_result_rows("Ground", aps, r, true),
            (std::vector<std::string>{"Ground", "5 GHz", "2", "95.7 %", "4", "0.0 %"}));
}

TEST(ReportTexts, InventoryRows) {
  // The cell shows the sum as well as its parts: 17 + 3.5 = 20.5 dBm.
  const Radio on{Channel{Band::G2_4, 6, ChannelWidth::Mhz20}, 17, 3.5f, true};
  // A disabled radio stays in the inventory with its sum, 23 + 5 = 28.0 dBm, and gets a marker in
  // the report's language.
  const Radio off{Channel{Band::G6, 37, ChannelWidth::Mhz160}, 23, 5, false};
  struct Case {
    AccessPoint ap;
    // When true, the floor name is expected as the second cell.
    bool multi;
    Lang lang;
    std::vector<std::string> cells;
  };
  // Vendor and model are joined with one space and trimmed at the outer ends, so " Acme " and "X-1
  // " keep two spaces between them. With both empty the cell is a dash. Several radios share one
  // cell, separated by a newline, and an access point without radios gives an empty cell.
  const Case cases[] = {
      {ap_with("", "", Mount::Ceiling, {on}),
       false,
       Lang::En,
       {"Hall", "—", "3.2, 10.0 m", "Ceiling 2.8 m", "2.4 GHz ch 6/20: 17+3.5=20.5 dBm"}},
      {ap_with("Acme", "", Mount::Ceiling, {on, off}),
       false,
       Lang::Es,
       {"Hall", "Acme", "3.2, 10.0 m", "Techo 2.8 m",
        "2.4 GHz ch 6/20: 17+3.5=20.5 dBm\n6 GHz ch 37/160: 23+5.0=28.0 dBm (apagada)"}},
      {ap_with(" Acme ", "X-1 ", Mount::Wall, {off}),
       true,
       Lang::En,
       {"Hall", "Ground", "Acme  X-1", "3.2, 10.0 m", "Wall 2.8 m, 90°",
        "6 GHz ch 37/160: 23+5.0=28.0 dBm (off)"}},
      {ap_with("", "M", Mount::Wall, {}),
       true,
       Lang::Es,
       {"Hall", "Ground", "M", "3.2, 10.0 m", "Pared 2.8 m, 90°", ""}},
      // The generic model's stored name is an identifier, named in the report's language.
      {ap_with("", "Generic", Mount::Wall, {}),
       false,
       Lang::Es,
       {"Hall", "Genérico", "3.2, 10.0 m", "Pared 2.8 m, 90°", ""}},
      {ap_with("Acme", "Generic", Mount::Wall, {}),
       false,
       Lang::En,
       {"Hall", "Acme Generic", "3.2, 10.0 m", "Wall 2.8 m, 90°", ""}},
  };
  // Whole vectors are compared, so a missing, extra or swapped cell fails as well as a wrong text.
  for (const auto& c : cases) EXPECT_EQ(format_inventory_row("Ground", c.ap, c.multi, c.lang), c.cells);
}

// Each limit belongs to the better colour: 0.95 is already GOOD and 0.8 already WARN, with a value
// below each limit on the other side.
TEST(ReportTexts, StatusColourBoundaries) {
  // 0.95f is slightly less than the double 0.95, so this fails if the limit is compared in double
  // precision.
  EXPECT_EQ(status_colour(0.95f), GOOD);
  EXPECT_EQ(status_colour(0.9499f), WARN);
  EXPECT_EQ(status_colour(0.8f), WARN);
  EXPECT_EQ(status_colour(0.79f), BAD);
}

}  // namespace
}  // namespace varnoke
