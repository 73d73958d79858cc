/*
 * Turns analysis results into the words, table cells and colours of the report, in Spanish or
 * English, without doing any layout. The functions keep no state: each picks a template by
 * language and fills in numbers from the finding, project or access point it is given. Findings
 * are handled twice, once for their text and once for their colour, and both must cover the same
 * set of alternatives. The row builders return cells in a fixed order that has to match the table
 * headers built by the report layout.
 */
#include <varnoke/report/report_texts.hpp>

#include <initializer_list>
#include <string_view>
#include <type_traits>

#include <varnoke/core/channel.hpp>

namespace varnoke {
namespace {

// Fills each "{}" of the template, left to right; arguments are never read as
// templates.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  // The result owns copies of the arguments, so callers can pass temporary strings that live only
  // until the end of the call expression.
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    // Once the arguments run out, remaining "{}" pairs are copied as they are, and surplus
    // arguments are ignored. Filling "{} of {}" with only "3" gives "3 of {}".
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    // The separator depends on the text so far rather than on the position, so an empty first name
    // leaves no leading comma.
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Lets a vendor and model be joined with a space even when one is missing: an empty vendor and
// "X1" give " X1", which becomes "X1". When both are empty nothing remains, and the caller can
// show a dash.
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

const char* pick(Lang lang, const char* es, const char* en) {
  return lang == Lang::En ? en : es;
}

}  // namespace

// Both limits are inclusive: 0.95 is good, 0.87 is a warning and 0.79 is bad. A NaN fails both
// comparisons and ends up as bad.
pdf::Rgb status_colour(float fraction) {
  if (fraction >= 0.95f) return GOOD;
  if (fraction >= 0.8f) return WARN;
  return BAD;
}

// The branch is chosen by type at compile time. Arguments are placed by position, so the two
// languages of a template must use their placeholders in the same order, and a reworded sentence
// cannot swap two values.
std::string describe_finding(const DesignFinding& finding, Lang lang) {
  using F = DesignFinding;
  return std::visit(
      [&](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, F::NoEnabledRadios>) {
          return pick(lang, "No hay APs con radios activas en esta banda.",
                      "No AP has an enabled radio in this band.");
        } else if constexpr (std::is_same_v<T, F::CoverageBelowTarget>) {
          // The target of 95 % is written here as a literal and is not carried by the finding. It
          // equals the limit for a good result in status_colour, and the two have to change
          // together.
          return fill(
              pick(lang,
                   "La cobertura que cumple los requisitos es {} % del área analizada; el objetivo es {} %.",
                   "Coverage meeting the requirements is {} % of the analysed area; the target is {} %."),
              {fixed_text(f.coverage * 100.0f, 1), fixed_text(95.0f, 1)});
        } else if constexpr (std::is_same_v<T, F::CoverageGap>) {
          return fill(
              pick(lang,
                   "Zona {} ({} m²): considere agregar un AP cerca de x = {} m, y = {} m, o aumentar la "
                   "potencia de los APs cercanos.",
                   "Zone {} ({} m²): consider adding an AP near x = {} m, y = {} m, or raising the power "
                   "of nearby APs."),
              {std::to_string(f.zone), fixed_text(f.area_m2, 0), fixed_text(f.centroid.x, 1),
               fixed_text(f.centroid.y, 1)});
        } else if constexpr (std::is_same_v<T, F::HighOverlap>) {
          return fill(
              pick(lang,
                   "En el {} % del área cubierta se escuchan 2 o más radios en canales solapados por "
                   "encima del umbral CCA. Reduzca la potencia, use más canales o canales más angostos.",
                   "In {} % of the covered area, 2 or more radios on overlapping channels are heard above "
                   "the CCA threshold. Lower the power, use more channels or narrower channels."),
              {fixed_text(f.overlap * 100.0f, 1)});
        } else if constexpr (std::is_same_v<T, F::CoChannelPair>) {
          // The access point names go in as plain arguments, so a name that contains "{}" is
          // printed unchanged and does not take the place of the channel or power.
          return fill(
              pick(lang,
                   "{} y {} se escuchan entre sí en el canal {} ({} dBm). Asigne canales distintos si es "
                   "posible.",
                   "{} and {} hear each other on channel {} ({} dBm). Assign different channels if "
                   "possible."),
              {f.first, f.second, std::to_string(f.channel), fixed_text(f.power_dbm, 0)});
        } else if constexpr (std::is_same_v<T, F::Outside1611>) {
          return fill(
              pick(lang,
                   "Radios de 2.4 GHz fuera de los canales 1/6/11: {}. Use solo 1, 6 y 11 para evitar "
                   "interferencia de canal adyacente.",
                   "2.4 GHz radios outside channels 1/6/11: {}. Use only 1, 6 and 11 to avoid "
                   "adjacent-channel interference."),
              {join_names(f.aps)});
        } else if constexpr (std::is_same_v<T, F::Wide24>) {
          return fill(pick(lang, "Radios de 2.4 GHz con 40 MHz: {}. En 2.4 GHz se recomienda 20 MHz.",
                           "2.4 GHz radios using 40 MHz: {}. 20 MHz is recommended in 2.4 GHz."),
                      {join_names(f.aps)});
        } else if constexpr (std::is_same_v<T, F::WideChannelsDense>) {
          return fill(pick(lang,
                           "Canales de {} MHz en un diseño denso: {}. Considere 40 o 20 MHz para tener más "
                           "canales sin solapamiento.",
                           "Channels of {} MHz in a dense design: {}. Consider 40 or 20 MHz to get more "
                           "non-overlapping channels."),
                      {std::to_string(width_mhz(f.width)), join_names(f.aps)});
        } else if constexpr (std::is_same_v<T, F::SurveyOffset>) {
          // Both figures are needed, because errors can cancel out: differences of +3 and -3 dB
          // have a mean of 0 but an RMSE of 3 dB.
          return fill(
              pick(lang,
                   "En {} puntos medidos: diferencia media medido − predicho {} dB, RMSE {} dB. Ajuste "
                   "las atenuaciones de las paredes o el exponente de pérdida para calibrar el modelo.",
                   "At {} survey points: mean measured − predicted difference {} dB, RMSE {} dB. Adjust "
                   "wall losses or the path loss exponent to calibrate the model."),
              {std::to_string(f.points), fixed_text(f.mean_db, 1, true), fixed_text(f.rms_db, 1)});
        } else if constexpr (std::is_same_v<T, F::SmallGaps>) {
          return fill(
              pick(lang,
                   "La cobertura cumple el objetivo, pero {} zona(s) pequeña(s) ({} m²) no cumplen los "
                   "requisitos; vea la tabla de zonas.",
                   "Coverage meets the target, but {} small area(s) ({} m²) do not meet the "
                   "requirements; see the table of areas."),
              {std::to_string(f.zones), fixed_text(f.area_m2, 1)});
        } else {
          // Makes a newly added kind of finding fail to compile here until it has its own text,
          // instead of being described as a band that meets its requirements.
          static_assert(std::is_same_v<T, F::BandMeetsRequirements>);
          return pick(lang, "La banda cumple los requisitos en toda el área analizada.",
                      "The band meets the requirements across the analysed area.");
        }
      },
      finding.value);
}

pdf::Rgb finding_colour(const DesignFinding& finding) {
  using F = DesignFinding;
  // The case numbers are positions in the variant, so reordering its alternatives or inserting one
  // changes colours without a compile error, unlike describe_finding, which goes by type. A kind
  // without a case is shown in blue, as information.
  switch (finding.value.index()) {
    case 0: return BAD;
    // Uses the same 0.8 limit as status_colour, so the finding and the coverage tile of a band
    // agree: 0.78 is bad in both and 0.85 a warning in both.
    case 1: return std::get<F::CoverageBelowTarget>(finding.value).coverage < 0.8f ? BAD : WARN;
    case 2:
    case 3:
    case 4:
    case 8: return WARN;
    default: return pdf::BLUE;
  }
}

MapKindText describe_map_kind(HeatmapMetric kind, const Project& project, Lang lang) {
  const Requirements& r = project.requirements;
  // The signal, SNR and SINR captions are fixed text with general guidance. The others, apart from
  // their wording, quote the project's own limits, so they change with its requirements.
  switch (kind) {
    case HeatmapMetric::Signal:
      return {
          pick(lang, "Intensidad de señal", "Signal strength"),
          pick(lang,
               "Potencia del AP más fuerte en cada punto, en dBm. Más cerca de 0 es mejor; −67 dBm es lo "
               "habitual para voz y video.",
               "Power of the strongest AP at each point, in dBm. Closer to 0 is better; −67 dBm is typical "
               "for voice and video.")};
    case HeatmapMetric::Snr:
      return {
          pick(lang, "Relación señal/ruido (SNR)", "Signal-to-noise ratio (SNR)"),
          pick(lang,
               "Cuánto supera la señal al ruido de fondo, en dB. 25 dB o más permite conexiones rápidas y "
               "estables.",
               "How far the signal is above the noise floor, in dB. 25 dB or more allows fast, stable "
               "links.")};
    case HeatmapMetric::Sinr:
      return {
          pick(lang, "Señal/interferencia (SINR)", "Signal-to-interference (SINR)"),
          pick(lang,
               "Como la SNR, pero restando también la señal de otros APs en el mismo canal o en canales que "
               "comparten espectro. Los APs en canales distintos no interfieren.",
               "Like SNR, but also subtracting other APs on the same channel or on channels sharing "
               "spectrum. APs on different channels do not interfere.")};
    case HeatmapMetric::ApCount:
      return {
          pick(lang, "Número de APs que se escuchan", "Number of APs heard"),
          fill(pick(lang,
                    "APs recibidos con al menos {} dBm. 2 o más dan respaldo ante fallas y roaming fluido.",
                    "APs received at {} dBm or more. 2 or more give redundancy and smooth roaming."),
               {fixed_text(r.min_rssi, 0)})};
    case HeatmapMetric::Overlap:
      return {
          pick(lang, "Solapamiento de canales", "Channel overlap"),
          fill(pick(lang,
                    "Otros radios en canales solapados que se escuchan por encima de {} dBm. Comparten el "
                    "tiempo de aire; lo ideal es 0 o 1.",
                    "Other radios on overlapping channels heard above {} dBm. They share airtime; ideally 0 "
                    "or 1."),
               {fixed_text(r.cca_threshold, 0)})};
    // Leaves the switch for the return below, which also gives a valid text for a value that has
    // no case.
    case HeatmapMetric::MeetsRequirements: break;
  }
  return {
      pick(lang, "Cumplimiento de requisitos", "Requirements met"),
      fill(
          pick(lang,
               "Verde donde la señal es ≥ {} dBm y la SNR ≥ {} dB. Las zonas que no cumplen están numeradas.",
               "Green where signal ≥ {} dBm and SNR ≥ {} dB. Areas that fail are numbered."),
          {fixed_text(r.min_rssi, 0), fixed_text(r.min_snr, 0)})};
}

// Counts radios, not access points: one with two enabled radios in the band adds 2, and a disabled
// radio adds nothing.
uint64_t enabled_radios_in_band(const std::vector<AccessPoint>& aps, Band band) {
  uint64_t n = 0;
  for (const auto& ap : aps)
    for (const auto& radio : ap.radios)
      if (radio.enabled && radio.channel.band == band) ++n;
  return n;
}

// Gives five cells, or six with the floor name in front. The order must match the header and
// column weights in add_summary, which adds its floor column under the same condition.
std::vector<std::string> band_result_rows(const std::string& floor_name, const std::vector<AccessPoint>& aps,
                                          const BandReport& report, bool multi_floor) {
  std::vector<std::string> row;
  if (multi_floor) row.push_back(floor_name);
  row.push_back(band_label(report.band));
  row.push_back(std::to_string(enabled_radios_in_band(aps, report.band)));
  row.push_back(fixed_text(report.analysis.coverage * 100.0f, 1) + " %");
  row.push_back(std::to_string(report.analysis.zones.size()));
  row.push_back(fixed_text(report.analysis.overlap * 100.0f, 1) + " %");
  return row;
}

// The floor name comes second when there are several floors, where add_inventory_and_method
// inserts its header. Changing the order in one place only would put values under the wrong title.
std::vector<std::string> format_inventory_row(const std::string& floor_name, const AccessPoint& ap,
                                              bool multi_floor, Lang lang) {
  std::vector<std::string> row;
  row.push_back(ap.name);
  if (multi_floor) row.push_back(floor_name);
  // A generic model is shown by that word even if vendor or model text is present. Otherwise the
  // two are joined, and a dash stands in when both are blank.
  std::string model = has_generic_model(ap) ? std::string(pick(lang, "Genérico", "Generic"))
                                            : trimmed(ap.vendor + " " + ap.model);
  row.push_back(model.empty() ? "—" : model);
  row.push_back(fixed_text(ap.position.x, 1) + ", " + fixed_text(ap.position.y, 1) + " m");
  // The direction is printed only for wall mounts, where it shapes the predicted coverage. Every
  // other mount value is shown as ceiling.
  if (ap.mount == Mount::Wall)
    row.push_back(std::string(pick(lang, "Pared", "Wall")) + " " + fixed_text(ap.height_m, 1) + " m, " +
                  fixed_text(ap.orientation_deg, 0) + "°");
  else
    row.push_back(std::string(pick(lang, "Techo", "Ceiling")) + " " + fixed_text(ap.height_m, 1) + " m");
  std::string radios;
  for (const Radio& r : ap.radios) {
    // All radios share one cell, one per line, so the line break goes before every radio except
    // the first.
    if (!radios.empty()) radios += '\n';
    // The last figure is transmit power plus antenna gain, the EIRP: 20 dBm and 4.5 dB are printed
    // as "20+4.5=24.5 dBm".
    radios += fill("{} ch {}/{}: {}+{}={} dBm",
                   {band_label(r.channel.band), std::to_string(r.channel.number),
                    std::to_string(width_mhz(r.channel.width)), fixed_text(r.tx_power, 0),
                    fixed_text(r.antenna_gain, 1), fixed_text(r.tx_power + r.antenna_gain, 1)});
    // Disabled radios stay in the inventory with a mark, although enabled_radios_in_band leaves
    // them out of the result tables.
    if (!r.enabled) radios += pick(lang, " (apagada)", " (off)");
  }
  row.push_back(radios);
  return row;
}

}  // namespace varnoke
