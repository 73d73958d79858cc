/*
 * Holds the bilingual wording for the plan canvas as compile-time pairs, so choosing a language is
 * a matter of taking one half of a pair. Single texts stand as named constants, while metrics,
 * sources and tool hints sit in arrays where position alone ties a text to its meaning. Texts with
 * {} are patterns to be filled in before display; both halves take the same values in the same
 * order, so one argument list serves either language. Inserting, dropping or reordering an entry
 * or a placeholder therefore has to be done in step with the code that reads it.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of the plan canvas, its overlays, the legend and the heat-map panel,
// Spanish first.
namespace varnoke::texts {

// Tools.
inline constexpr TextPair kScanAlreadyRunning{"Ya hay un escaneo en curso; espera a que termine.",
                                              "A scan is already running; wait for it to finish."};
inline constexpr TextPair kScanning{"Escaneando…", "Scanning…"};

// Metric names, in HeatmapMetric order.
inline constexpr TextPair kMetricNames[] = {
    {"Intensidad de señal", "Signal strength"},
    {"Señal/ruido (SNR)", "Signal-to-noise (SNR)"},
    {"Señal/interferencia (SINR)", "Signal-to-interference (SINR)"},
    {"Nº de APs que se escuchan", "Number of APs heard"},
    {"Solapamiento de canales", "Channel overlap"},
    {"Cumple requisitos", "Meets requirements"},
};
// Runs parallel to kMetricNames: entry i explains the metric named at i, so a new metric needs an
// entry at the same position in both. Figures such as −67 dBm and 25 dB are fixed prose and do not
// follow the project's configured requirements. Adjacent literals join without a separator, which
// is why a piece broken mid-sentence ends in a space.
inline constexpr TextPair kMetricDescriptions[] = {
    {"Potencia del AP más fuerte en cada punto, en dBm. Más cerca de 0 es mejor; −67 dBm es lo típico para "
     "voz "
     "y video.",
     "Power of the strongest AP at each point, in dBm. Closer to 0 is better; −67 dBm is typical for voice "
     "and "
     "video."},
    {"Cuánto supera la señal al ruido de fondo, en dB. 25 dB o más es una buena conexión.",
     "How far the signal is above the noise floor, in dB. 25 dB or more is a good link."},
    {"Como la SNR, pero restando también la interferencia de otros APs en canales solapados.",
     "Like SNR, but also counting interference from other APs on overlapping channels."},
    {"Cuántos APs se reciben por encima de la señal mínima. 2 o más da respaldo y roaming fluido.",
     "How many APs are received above the minimum signal. 2 or more gives redundancy and smooth roaming."},
    {"Cuántos otros APs en canales solapados se escuchan. Lo ideal es 0 o 1.",
     "How many other APs on overlapping channels are heard. Ideally 0 or 1."},
    {"Verde donde se cumplen la señal y la SNR mínimas configuradas; rojo donde no.",
     "Green where the configured minimum signal and SNR are met; red where not."},
};
inline constexpr TextPair kShortcut{"Atajo", "Shortcut"};

// Sources, in HeatmapSource order.
inline constexpr TextPair kSourceNames[] = {
    {"Predicción", "Prediction"},
    {"Medición", "Measurement"},
    {"Diferencia", "Difference"},
};
// Same order as kSourceNames. The difference is measured minus predicted: −70 dBm measured against
// −60 dBm predicted gives −10 dB, weaker than the design and so red.
inline constexpr TextPair kSourceDescriptions[] = {
    {"Calculado a partir de los APs, paredes y materiales del diseño.",
     "Computed from the design's APs, walls and materials."},
    {"Interpolado a partir de los escaneos WiFi hechos en sitio (pestaña Mediciones).",
     "Interpolated from the on-site WiFi scans (Survey tab)."},
    {"Medido − predicho. Rojo: la señal real es más débil que la predicha. Azul: más fuerte.",
     "Measured − predicted. Red: the real signal is weaker than predicted. Blue: stronger."},
};

// Heat-map panel.
inline constexpr TextPair kHeatMapToggle{"Mapa de calor", "Heat map"};
// The key in brackets is plain text here, as in the other hints that name one, so a changed
// shortcut must be changed in both languages too.
inline constexpr TextPair kView3dHint{"Ver el plano en 3D con los muros levantados (D)",
                                      "View the plan in 3D with extruded walls (D)"};
inline constexpr TextPair kFloorsToggle{"Pisos", "Floors"};
inline constexpr TextPair kFloorsHint{"Mostrar los demás pisos del edificio",
                                      "Show the other floors of the building"};
inline constexpr TextPair kOpacity{"Opacidad", "Opacity"};

// Legend.
inline constexpr TextPair kLegendApCount{"APs que se oyen a ≥ {} dBm", "APs heard at ≥ {} dBm"};
inline constexpr TextPair kLegendOverlap{"Radios solapadas sobre {} dBm", "Overlapping radios above {} dBm"};
// Takes the signal limit first, then the SNR limit: −67 and 25 read "≥ −67 dBm and SNR ≥ 25 dB".
// Swapped values would still format and give a wrong legend.
inline constexpr TextPair kLegendCoverage{"Cobertura: ≥ {} dBm y SNR ≥ {} dB",
                                          "Coverage: ≥ {} dBm and SNR ≥ {} dB"};
// Must keep the sign convention of the Difference entry in kSourceDescriptions, where negative
// values mean weaker than predicted.
inline constexpr TextPair kLegendDifference{"Medido − predicho (dB): rojo = más débil",
                                            "Measured − predicted (dB): red = weaker"};
// The placeholder takes a title, not a number; it marks the legend of a raster whose source is the
// measurement.
inline constexpr TextPair kLegendMeasured{"Medido · {}", "Measured · {}"};
inline constexpr TextPair kLegendFails{"no cumple", "fails"};
inline constexpr TextPair kLegendMeets{"cumple", "meets"};

// Hover readout.
inline constexpr TextPair kNoData{"sin datos", "no data"};
// Worded apart from the legend's shorter kLegendMeets and kLegendFails, so a change of terms has
// to be made in both places.
inline constexpr TextPair kMeetsRequirements{"cumple requisitos", "meets requirements"};
inline constexpr TextPair kBelowRequirements{"bajo requisitos", "below requirements"};
// Goes directly before the metric name in the readout; the trailing space is what separates the
// two words.
inline constexpr TextPair kMeasuredPrefix{"medido ", "measured "};

// Zoom controls and hints.
inline constexpr TextPair kZoomOut{"Alejar", "Zoom out"};
inline constexpr TextPair kZoomIn{"Acercar", "Zoom in"};
inline constexpr TextPair kFitToWindow{"Ajustar a la ventana (F)", "Fit to window (F)"};
// By position: selecting, drawing walls, placing access points, setting a known distance,
// recording a scan. The 45° in the wall hint matches snap_wall_point, which turns a Shift-held
// segment at 50° to 45°.
inline constexpr TextPair kToolHints[] = {
    {"Clic para seleccionar · arrastra un AP o el extremo de una pared para moverlo · arrastra el fondo para "
     "desplazar · rueda para zoom",
     "Click to select · drag an AP or a wall end to move it · drag the background to pan · wheel to zoom"},
    {"Clic para agregar puntos de pared · Mayús = 45° · Esc, clic derecho o doble clic termina",
     "Click to add wall points · Shift = 45° · Esc, right-click or double-click ends"},
    {"Clic para colocar un punto de acceso · Esc vuelve a Seleccionar",
     "Click to place an access point · Esc returns to Select"},
    {"Clic en dos puntos de distancia conocida y escribe la distancia",
     "Click two points a known distance apart, then type the distance"},
    {"Quédate quieto y haz clic en tu posición para registrar un escaneo WiFi · Esc vuelve a Seleccionar",
     "Stand still and click your position to record a WiFi scan · Esc returns to Select"},
};
// Speaks when the floor has no access point at all; empty_band_text returns nothing in that case,
// so the two messages do not compete.
inline constexpr TextPair kPlaceApsHint{
    "Coloca puntos de acceso con la herramienta AP (A) para ver el mapa de calor",
    "Place access points with the AP tool (A) to see the heat map"};
// The shown band's map is blank: no access point has a radio in it, or none
// has one switched on. {} is the band, "6 GHz".
inline constexpr TextPair kNoRadioInBand{"Ningún punto de acceso tiene radio de {}",
                                         "No access point has a {} radio"};
// For a radio that exists but is off. A floor whose access points have just the default radios
// gets this for 6 GHz, since that radio starts switched off. The placeholder ends the Spanish
// sentence of kNoRadioInBand but stands inside the English one; the single band value fits both.
inline constexpr TextPair kNoRadioOnInBand{"Ningún punto de acceso tiene encendida la radio de {}",
                                           "No access point has its {} radio switched on"};

}  // namespace varnoke::texts
