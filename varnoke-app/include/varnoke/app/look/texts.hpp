/*
 * Fixes the wording of the shell's menus, notices, dialogs and start screen at compile time, as
 * constants that hold both languages side by side. tr() picks the side when it is called, so a
 * text must be asked for again after the language changes; a pointer kept from earlier stays in
 * the old one. Plain const char* constants read the same in both languages and need no tr(). Texts
 * with "{}" are templates for format_text, which fills by position, so both sides of a pair need
 * the same placeholders in the same order.
 */
#pragma once

#include <varnoke/core/text.hpp>

// The shell's user-visible texts, Spanish first. A text drawn with an icon is
// stored without it (with_icon adds the glyph).
namespace varnoke::texts {

// Causes of failed background work that the program words itself.
inline constexpr TextPair kNotEnoughMemory{"no hay memoria suficiente", "not enough memory"};
// Causes start in lower case and have no full stop, so that they read on after the colon of a
// template such as kCouldNotOpen.
inline constexpr TextPair kUnknownError{"error desconocido", "unknown error"};
inline constexpr TextPair kReportNotWritten{"no se pudo escribir el reporte",
                                            "the report could not be written"};
inline constexpr TextPair kNoPlanImage{"no hay imagen del plano", "no plan image"};

// The name is written out again in kProgramVersionLine, kProjectFilter, kAboutItem and
// kAboutTitle. None of them is built from this constant, so a rename has to touch each one.
inline constexpr const char* kProgramName = "Varnoke Heatmap";
// The version is part of the literal and is not derived from anything in this header, so a new
// version means editing this line.
inline constexpr const char* kProgramVersionLine = "Varnoke Heatmap 0.2.0";
// Carries its own space on both sides, so the parts of a title are joined to it directly, without
// adding more.
inline constexpr const char* kTitleSeparator = " \u2014 ";
// The leading space sets the bullet off from the text it is appended to; there is none behind it.
inline constexpr const char* kDirtyMarker = " \u2022";

// Start-up and background jobs.
inline constexpr TextPair kCouldNotRead{"No se pudo leer {}: {}", "Could not read {}: {}"};
// The first "{}" is what was being opened, the second the cause: "plan.vnk" and "unknown error"
// give "Could not open plan.vnk: unknown error". With only one argument the second "{}" would stay
// visible to the user.
inline constexpr TextPair kCouldNotOpen{"No se pudo abrir {}: {}", "Could not open {}: {}"};
inline constexpr TextPair kCouldNotImport{"No se pudo importar {}: {}", "Could not import {}: {}"};
// Takes the cause alone. Unlike the templates above it has no slot for a file, since no file has
// been chosen yet when the dialog fails to open.
inline constexpr TextPair kCouldNotOpenFileDialog{"No se pudo abrir el diálogo de archivos: {}",
                                                  "Could not open the file dialog: {}"};
// The placeholder opens the sentence, so it needs a capitalised name such as the kJob texts below:
// "Heat map: the background task ended without an answer."
inline constexpr TextPair kJobLost{"{}: la tarea en segundo plano terminó sin responder.",
                                   "{}: the background task ended without an answer."};
inline constexpr TextPair kJobHeatmap{"Mapa de calor", "Heat map"};
inline constexpr TextPair kJobUpdateCheck{"Búsqueda de actualizaciones", "Update check"};
inline constexpr TextPair kJobScan{"Escaneo WiFi", "WiFi scan"};
inline constexpr TextPair kJobReport{"Reporte PDF", "PDF report"};
inline constexpr TextPair kJobWallMask{"Detección de muros", "Wall detection"};

// File dialogs.
inline constexpr TextPair kImportPlanTitle{"Importar plano", "Import floor plan"};
inline constexpr TextPair kFloorPlansFilter{"Planos", "Floor plans"};
inline constexpr TextPair kOpenProjectTitle{"Abrir proyecto", "Open project"};
inline constexpr const char* kProjectFilter = "Varnoke Heatmap project";

// Menu bar.
inline constexpr TextPair kMenuFile{"Archivo", "File"};
inline constexpr TextPair kMenuEdit{"Editar", "Edit"};
inline constexpr TextPair kMenuView{"Ver", "View"};
inline constexpr TextPair kMenuHelp{"Ayuda", "Help"};

// The "…" is stored in the text and belongs on both sides. By menu custom it marks an item that
// opens a dialog or window before anything is done; items that act at once, such as kSave, go
// without it.
inline constexpr TextPair kNewFromPlan{"Nuevo desde plano…", "New from floor plan…"};
inline constexpr TextPair kOpen{"Abrir…", "Open…"};
inline constexpr TextPair kSave{"Guardar", "Save"};
inline constexpr TextPair kSaveAs{"Guardar como…", "Save as…"};
inline constexpr TextPair kExport{"Exportar", "Export"};
inline constexpr TextPair kCloseProject{"Cerrar proyecto", "Close project"};
inline constexpr TextPair kQuit{"Salir", "Quit"};
inline constexpr TextPair kExportPdf{"Reporte PDF…", "PDF report…"};
inline constexpr TextPair kExportImage{"Imagen del mapa (PNG)…", "Heat map image (PNG)…"};
inline constexpr TextPair kExportApCsv{"Lista de APs (CSV)…", "Access point list (CSV)…"};
inline constexpr TextPair kExportSurveyCsv{"Mediciones (CSV)…", "Survey measurements (CSV)…"};

inline constexpr TextPair kUndo{"Deshacer", "Undo"};
inline constexpr TextPair kRedo{"Rehacer", "Redo"};
inline constexpr TextPair kDeleteSelection{"Eliminar selección", "Delete selection"};
inline constexpr TextPair kWallMaterials{"Materiales de pared…", "Wall materials…"};
inline constexpr TextPair kDetectWalls{"Detectar muros del plano (beta)…",
                                       "Detect walls from the plan (beta)…"};
inline constexpr TextPair kApCatalog{"Catálogo de APs…", "AP catalog…"};
inline constexpr TextPair kRequirements{"Requisitos y modelo de predicción…",
                                        "Requirements and prediction model…"};

inline constexpr TextPair kFitPlan{"Ajustar plano a la ventana", "Fit plan to window"};
// The key is part of the text. The same H stands in kShortcutRows, so a different key has to be
// changed in both places.
inline constexpr TextPair kShowHeatmap{"Mostrar mapa de calor (H)", "Show heat map (H)"};
inline constexpr TextPair kLanguage{"Idioma", "Language"};
inline constexpr TextPair kTheme{"Tema", "Theme"};
inline constexpr TextPair kThemeSystem{"Como el sistema", "Follow system"};
inline constexpr TextPair kThemeLight{"Claro", "Light"};
inline constexpr TextPair kThemeDark{"Oscuro", "Dark"};
// Each language is named in its own words whatever the interface language is, so that a user who
// cannot read the current one still finds theirs. This is why the two names are not pairs.
inline constexpr const char* kSpanishName = "Español";
inline constexpr const char* kEnglishName = "English";

inline constexpr TextPair kShortcuts{"Atajos de teclado", "Keyboard shortcuts"};
inline constexpr TextPair kWebsite{"Sitio web (guía y descargas)", "Website (guide and downloads)"};
inline constexpr TextPair kSourceCode{"Código fuente en GitHub", "Source code on GitHub"};
inline constexpr TextPair kReportProblem{"Reportar un problema", "Report a problem"};
inline constexpr TextPair kCheckUpdates{"Buscar actualizaciones", "Check for updates"};
inline constexpr TextPair kCheckingUpdates{"Buscando actualizaciones…", "Checking for updates…"};
inline constexpr TextPair kUpdatesAtStartup{"Avisarme de nuevas versiones al iniciar",
                                            "Tell me about new versions at startup"};
// The "{}" takes the place that is read. The rest is a promise to the user about how often the
// check runs and what it sends, so a change in that behaviour needs new wording in both languages.
inline constexpr TextPair kUpdatesTooltip{"Una vez al día consulta {}. No envía datos de tus proyectos.",
                                          "Once a day it reads {}. No project data is sent."};
inline constexpr TextPair kAboutItem{"Acerca de Varnoke Heatmap", "About Varnoke Heatmap"};

// Top bar.
inline constexpr TextPair kEverythingSaved{"Todo guardado (Ctrl+S)", "Everything saved (Ctrl+S)"};
inline constexpr TextPair kUnsavedChanges{"Hay cambios sin guardar (Ctrl+S)", "Unsaved changes (Ctrl+S)"};
// The keys named in these tooltips are literals as well and must agree with the undo and redo row
// of kShortcutRows.
inline constexpr TextPair kUndoTip{"Deshacer (Ctrl+Z)", "Undo (Ctrl+Z)"};
inline constexpr TextPair kRedoTip{"Rehacer (Ctrl+Y)", "Redo (Ctrl+Y)"};
inline constexpr TextPair kLightThemeTip{"Tema claro", "Light theme"};
inline constexpr TextPair kDarkThemeTip{"Tema oscuro", "Dark theme"};

// Status notice.
inline constexpr TextPair kDismiss{"Cerrar", "Dismiss"};

// Dialogs.
inline constexpr TextPair kAboutTitle{"Acerca de Varnoke Heatmap", "About Varnoke Heatmap"};
inline constexpr TextPair kAboutTagline{"Herramienta de código abierto para diseño WiFi y mapas de calor.",
                                        "Open source WiFi design and heat map tool."};
inline constexpr TextPair kAboutLicence{"Se distribuye bajo las licencias MIT y Apache 2.0, a tu elección.",
                                        "Distributed under the MIT and Apache 2.0 licences, at your option."};
inline constexpr TextPair kShortcutsTitle{"Atajos de teclado", "Keyboard shortcuts"};

// One line of the shortcuts table. The keys are a pair too because key names can differ by
// language, as "Re Pág" and "Page Up" do; keys spelled alike are simply written twice.
struct ShortcutRow {
  TextPair keys;
  TextPair description;
};
// Keys and meanings match by position within a row: in "V  W  A  C  S" the third key, A, goes with
// the third name, APs, and "1 – 6" stands for six names, so 4 is the AP count. Adding or moving a
// key means changing the description in both languages in the same place. The array takes its
// length from the rows, so a new row needs no count.
inline constexpr ShortcutRow kShortcutRows[] = {
    {{"Ctrl+N / Ctrl+O", "Ctrl+N / Ctrl+O"}, {"Nuevo desde plano / Abrir", "New from plan / Open"}},
    {{"Ctrl+S / Ctrl+Shift+S", "Ctrl+S / Ctrl+Shift+S"}, {"Guardar / Guardar como", "Save / Save as"}},
    {{"Ctrl+Z / Ctrl+Y", "Ctrl+Z / Ctrl+Y"}, {"Deshacer / Rehacer", "Undo / Redo"}},
    {{"V  W  A  C  S", "V  W  A  C  S"},
     {"Seleccionar, Paredes, APs, Escala, Medir", "Select, Walls, APs, Scale, Measure"}},
    {{"1 \u2013 6", "1 \u2013 6"},
     {"Señal, SNR, SINR, Nº de APs, Solapamiento, Cumple requisitos",
      "Signal, SNR, SINR, AP count, Overlap, Meets requirements"}},
    {{"H", "H"}, {"Mostrar u ocultar el mapa de calor", "Show or hide the heat map"}},
    {{"F", "F"}, {"Ajustar el plano a la ventana", "Fit the plan to the window"}},
    {{"D", "D"}, {"Vista 3D", "3D view"}},
    {{"Re Pág / Av Pág", "Page Up / Page Down"}, {"Piso de arriba / de abajo", "Floor above / below"}},
    {{"Supr", "Supr"}, {"Eliminar la selección", "Delete the selection"}},
    {{"Esc", "Esc"}, {"Terminar pared / volver a Seleccionar", "End wall / back to Select"}},
    {{"Rueda / botón central", "Wheel / middle button"}, {"Zoom / desplazar", "Zoom / pan"}},
};

// Start screen.
inline constexpr TextPair kTagline{"Diseña y mide redes WiFi con mapas de calor",
                                   "Design and survey WiFi networks with heat maps"};
inline constexpr TextPair kNewProject{"Nuevo proyecto", "New project"};
inline constexpr TextPair kNewProjectDesc{"Empieza importando un plano", "Start by importing a floor plan"};
inline constexpr TextPair kOpenProject{"Abrir proyecto", "Open project"};
// The extension is spelled out here and has to stay the one that projects are saved with.
inline constexpr TextPair kOpenProjectDesc{"Archivo .vnk guardado", "A saved .vnk file"};
inline constexpr TextPair kRecent{"Recientes", "Recent"};
inline constexpr TextPair kHowItWorks{"Cómo funciona", "How it works"};
inline constexpr TextPair kAutoDetect{"Detectar muros automáticamente al importar un plano",
                                      "Detect walls automatically when importing a plan"};
// Neighbouring literals are joined into one string, and only the comma separates Spanish from
// English. Each piece needs the space at its end: without it, "Beta feature: detects " and
// "straight" would run together.
inline constexpr TextPair kAutoDetectTip{
    "Al importar un plano se propone el trazado de muros para que lo revises antes de agregarlo. Función "
    "beta: "
    "detecta muros rectos, diagonales y curvos.",
    "When a plan is imported, walls are proposed for you to review before adding them. Beta feature: detects "
    "straight, diagonal and curved walls."};
inline constexpr const char* kBeta = "BETA";
inline constexpr TextPair kBetaTip{"Función en prueba: los resultados pueden necesitar correcciones a mano.",
                                   "Feature in testing: results may need manual corrections."};

// A step holds no number of its own; its position in kHowSteps is what gives the order.
struct HowStep {
  TextPair title;
  TextPair description;
};
// Listed in working order: the scale comes before walls and access points because the distances
// between them depend on it, and coverage can be checked only once access points are placed.
// Reordering the entries changes the advice given to the user.
inline constexpr HowStep kHowSteps[] = {
    {{"Importa el plano", "Import the floor plan"}, {"PNG, JPG o PDF", "PNG, JPG or PDF"}},
    {{"Calibra la escala", "Calibrate the scale"}, {"Con una distancia conocida", "With a known distance"}},
    {{"Dibuja las paredes", "Draw the walls"}, {"Eligiendo su material", "Choosing their material"}},
    {{"Coloca los APs", "Place the APs"}, {"Y revisa la cobertura", "And check the coverage"}},
    {{"Mide en sitio", "Survey on site"}, {"Opcional: compara", "Optional: compare"}},
    {{"Exporta el reporte", "Export the report"},
     {"PDF con mapas y hallazgos", "PDF with maps and findings"}},
};

}  // namespace varnoke::texts
