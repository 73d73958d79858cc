/*
 * Supplies the wording for recording, comparison, CSV import, survey settings and the point editor
 * as compile-time constants, with both languages side by side so that one can be picked when a
 * text is shown. Where a text has {} placeholders, its two languages hold the same number in the
 * same order, so one argument list fits either; turning a sentence around in one language would
 * swap its values. Being inline, the constants can be included from several source files without
 * duplicate definitions.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of the survey: recording a point, the survey panel, its CSV row and
// settings, and the survey-point editor. Spanish first.
namespace varnoke::texts {

// Recording.
inline constexpr TextPair kFirstSurveyName{"Medición 1", "Survey 1"};
inline constexpr TextPair kPointRecorded{"Punto {}: {} redes escuchadas en {} s.",
                                         "Point {}: {} networks heard in {} s."};
// Counts ScanMessage::unitless_networks, which were left out of the readings; the wording "more"
// makes it an addition to kPointRecorded, not a part of its number.
inline constexpr TextPair kUnitlessNetworksLeftOut{
    "Otras {} redes solo dieron una señal sin unidad (no en dBm) y no se registraron.",
    "{} more networks gave only a signal without a unit (not dBm) and were not recorded."};
// For an answer whose document or floor serial differs from the one stored at the click. A changed
// scale alone does not lead here, since the position is then rescaled.
inline constexpr TextPair kScanAfterChange{
    "El escaneo terminó después de cambiar el proyecto o el piso; el punto no se registró.",
    "The scan finished after the project or floor changed; the point was not recorded."};

// Survey panel.
inline constexpr TextPair kSurveyIntro{
    "Registra escaneos WiFi reales en el sitio para ver la cobertura medida y compararla con el diseño.",
    "Record real WiFi scans on site to see the measured coverage and compare it with the design."};
inline constexpr TextPair kActiveSurvey{"Medición activa", "Active survey"};
inline constexpr TextPair kNoSurvey{"(ninguna)", "(none)"};
inline constexpr TextPair kNewSurvey{"Nueva", "New"};
inline constexpr TextPair kDeleteSurvey{"Borrar", "Delete"};
// The number is the count of surveys before plus one, so a name can repeat: with Survey 1 to 3,
// deleting the second and adding one gives another "Survey 3". With 1 it reads the same as
// kFirstSurveyName.
inline constexpr TextPair kNewSurveyName{"Medición {}", "Survey {}"};
inline constexpr TextPair kSurveyCounts{"{} puntos · {} redes (BSSID)", "{} points · {} networks (BSSID)"};
inline constexpr TextPair kScanCaption{"Escanear", "Scan"};
inline constexpr TextPair kThisComputerWifi{"WiFi de este equipo", "This computer's WiFi"};
inline constexpr TextPair kOsWifiAdapter{"adaptador WiFi del sistema", "OS WiFi adapter"};
inline constexpr TextPair kAdapterUnavailable{"no disponible: {}", "unavailable: {}"};
inline constexpr TextPair kSimulatedDemo{"Simulado (demostración)", "Simulated (demo)"};
inline constexpr TextPair kSimulatedTip{
    "Genera lecturas a partir del diseño más variación aleatoria. No son mediciones reales.",
    "Generates readings from the design plus random variation. They are not real measurements."};
// Takes x, then y, in metres on the floor's plan with one decimal, as in "(4.0, 2.5)".
inline constexpr TextPair kScanningAt{"Escaneando en ({}, {}) m… no te muevas",
                                      "Scanning at ({}, {}) m… stay still"};
inline constexpr TextPair kClickWhereStanding{"Haz clic en el plano donde estás parado.",
                                              "Click on the plan where you are standing."};
inline constexpr TextPair kStartMeasuring{"Empezar a medir  (S)", "Start measuring  (S)"};
inline constexpr TextPair kResultCaption{"Resultado", "Result"};
// Order of values: points, band, mean difference, typical error. comparison_verdict picks one of
// the sentences below from the signed mean alone: 3.0 dB still matches, 3.1 is stronger, -3.1 is
// weaker.
inline constexpr TextPair kComparison{"En {} puntos ({}): {} dB de diferencia media, error típico {} dB.",
                                      "At {} points ({}): {} dB mean difference, typical error {} dB."};
inline constexpr TextPair kComparisonStronger{
    "La señal real es más fuerte que la predicha: el diseño es conservador.",
    "The real signal is stronger than predicted: the design is conservative."};
inline constexpr TextPair kComparisonWeaker{
    "La señal real es más débil que la predicha: revisa paredes, materiales o la configuración de los APs.",
    "The real signal is weaker than predicted: check walls, materials or the AP settings."};
// The ±3 repeats the inclusive limits of comparison_verdict in both languages, so the text and the
// rule have to change together.
inline constexpr TextPair kComparisonMatches{"La predicción coincide con lo medido (±3 dB en promedio).",
                                             "The prediction matches the measurements (±3 dB on average)."};
inline constexpr TextPair kComparisonNone{"Registra o importa mediciones en esta banda para comparar.",
                                          "Record or import measurements in this band to compare."};
inline constexpr TextPair kHideDifference{"ocultar |Δ| menor a (dB)", "hide |Δ| below (dB)"};
inline constexpr TextPair kAdvancedOptions{"Opciones avanzadas", "Advanced options"};

// CSV row.
inline constexpr TextPair kImportCsv{"Importar CSV…", "Import CSV…"};
inline constexpr TextPair kExportCsv{"Exportar CSV…", "Export CSV…"};
inline constexpr TextPair kImportCsvTitle{"Importar mediciones (CSV)", "Import survey CSV"};
// A plain string, not a pair, so it is the same in both languages; the file name below likewise.
inline constexpr const char* kCsvFilter = "CSV";
inline constexpr const char* kDefaultCsvName = "survey.csv";
inline constexpr TextPair kImported{"Importados {} puntos de {}.", "Imported {} points from {}."};
// Needs the skipped rows as a third value after the two of kImported.
inline constexpr TextPair kImportedSkipped{"Importados {} puntos de {}; {} filas omitidas (ver Mediciones).",
                                           "Imported {} points from {}; {} rows skipped (see Survey)."};
inline constexpr TextPair kRowsSkipped{"{} filas del CSV omitidas", "{} CSV rows skipped"};
// Why a chosen file is not read, behind "Could not import {}: ".
inline constexpr TextPair kCsvNotAFile{"no es un archivo normal", "it is not a regular file"};
// The value is in MiB, not bytes: the limit kMaxSurveyCsvBytes is 64 << 20 = 67,108,864 bytes,
// which is 64 here.
inline constexpr TextPair kCsvTooLarge{"el archivo pasa de {} MiB", "the file is larger than {} MiB"};
inline constexpr TextPair kCsvNoMemory{"no hay memoria suficiente para leerlo",
                                       "there is not enough memory to read it"};

// Settings section.
inline constexpr TextPair kSurveyName{"Nombre", "Name"};
inline constexpr TextPair kNetworksToInclude{"Redes a incluir", "Networks to include"};
// Checked corresponds to an empty SSID list. Unchecking selects the first SSID heard; with none
// heard the list stays empty, which is the same state as checked.
inline constexpr TextPair kAllNetworks{"Todas las redes", "All networks"};
inline constexpr TextPair kHiddenNetwork{"(oculta)", "(hidden)"};
inline constexpr TextPair kInterpolation{"Interpolación entre puntos", "Interpolation between points"};
// The exponent of inverse distance weighting: at power 2, a point twice as far away weighs a
// quarter as much.
inline constexpr TextPair kIdwPower{"Potencia IDW", "IDW power"};
inline constexpr TextPair kNeighbors{"Puntos vecinos", "Neighbors"};
inline constexpr TextPair kMaxDistance{"Distancia máxima", "Max distance"};
inline constexpr TextPair kMaxDistanceTip{"Más lejos de cualquier punto medido no se muestra nada.",
                                          "Nothing is shown farther than this from every measured point."};
inline constexpr TextPair kMissingRssi{"Valor si no se oye", "Value when not heard"};
inline constexpr TextPair kVariogram{"Variograma ajustado: nugget {}, sill {} dB², range {} m",
                                     "Fitted variogram: nugget {}, sill {} dB², range {} m"};

// Survey-point editor.
inline constexpr TextPair kPositionLine{"x {} m · y {} m", "x {} m · y {} m"};
// Positive means stronger than designed: -60 dBm measured against -65 predicted gives +5 dB.
inline constexpr TextPair kMeasuredMinusPredicted{"Medido − predicho", "Measured − predicted"};
inline constexpr TextPair kNetworksHeard{"redes escuchadas", "networks heard"};
inline constexpr TextPair kColumnNetwork{"Red", "Network"};
// The number alone does not tell the band: 2412 MHz and 5955 MHz both give channel 1.
inline constexpr TextPair kColumnChannel{"Canal", "Ch"};
inline constexpr TextPair kColumnSecurity{"Seguridad", "Security"};
inline constexpr TextPair kDeletePoint{"Eliminar punto", "Delete point"};

}  // namespace varnoke::texts
