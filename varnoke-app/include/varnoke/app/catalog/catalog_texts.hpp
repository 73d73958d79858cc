/*
 * Supplies the catalog window's wording in both languages, from the model list and data sheet
 * through the custom-model editor to the import and export messages. Plain labels can be drawn as
 * they are, while texts with {} are patterns filled with counts, names, paths or error texts. The
 * two halves of a pattern take their values in the same order, so a translation that needs another
 * order would also need a change where it is filled.
 */
#pragma once

#include <varnoke/core/text.hpp>

// The catalog window's texts, Spanish first.
namespace varnoke::texts {

inline constexpr TextPair kCatalogTitle{"Catálogo de APs", "AP catalog"};
inline constexpr TextPair kCatalogSearch{"Buscar", "Search"};
inline constexpr TextPair kCatalogCount{"{} modelos · {} fabricantes", "{} models · {} vendors"};
// Appended straight to a custom model's row text, hence the leading space and dot.
inline constexpr TextPair kCustomTag{" · propio", " · custom"};
// Display forms for the stored words "indoor" and "outdoor". Other environment text is shown as
// typed or imported, so the stored value must stay untranslated for the match to work.
inline constexpr TextPair kEnvironmentIndoor{"interior", "indoor"};
inline constexpr TextPair kEnvironmentOutdoor{"exterior", "outdoor"};
// The four basis labels start in lower case, acronyms aside, because kMaxTxBasis sets them inside
// a sentence: "Max TX basis: per chain, conducted."
inline constexpr TextPair kBasisVendorMax{"potencia TX máx. del fabricante", "vendor max TX power"};
inline constexpr TextPair kBasisAggregate{"conducida total", "aggregate conducted"};
inline constexpr TextPair kBasisPerChain{"conducida por cadena", "per chain, conducted"};
inline constexpr TextPair kBasisEirp{"límite de EIRP", "EIRP limit"};
inline constexpr TextPair kSelectModelHint{"Elige un modelo para ver los valores de su hoja de datos.",
                                           "Select a model to see its datasheet values."};
inline constexpr TextPair kSheetBand{"Banda", "Band"};
inline constexpr TextPair kSheetMaxTx{"TX máx.", "Max TX"};
inline constexpr TextPair kSheetDesignTx{"TX diseño", "Design TX"};
inline constexpr TextPair kSheetGain{"Ganancia", "Gain"};
inline constexpr TextPair kSheetMimo{"MIMO", "MIMO"};
inline constexpr TextPair kSheetMaxWidth{"Ancho máx.", "Max width"};
inline constexpr TextPair kMaxTxBasis{"Base del TX máx.: {}.", "Max TX basis: {}."};
// Quotes the column heading kSheetDesignTx in both languages; rename the two together.
inline constexpr TextPair kDesignTxNote{
    "TX diseño = potencia conducida total usada en la predicción. Los límites regulatorios de tu país pueden "
    "ser menores.",
    "Design TX = conducted total used for predictions. Regulatory limits in your country may be lower."};
inline constexpr TextPair kSource{"Fuente", "Source"};
inline constexpr TextPair kUseForNewAps{"Usar para APs nuevos", "Use for new APs"};
inline constexpr TextPair kEditAsCustom{"Editar como propio…", "Edit as custom…"};
inline constexpr TextPair kDeleteCustom{"Borrar modelo propio", "Delete custom"};
// Reports the removal of the custom model; a built-in model with the same key shows up again
// afterwards.
inline constexpr TextPair kDeletedCustom{"Modelo propio {} borrado.", "Deleted custom model {}."};

inline constexpr TextPair kCustomModelHeading{"Modelo propio", "Custom model"};
inline constexpr TextPair kFieldVendor{"Fabricante", "Vendor"};
inline constexpr TextPair kFieldModel{"Modelo", "Model"};
inline constexpr TextPair kFieldStandard{"Estándar", "Standard"};
inline constexpr TextPair kFieldEnvironment{"Entorno", "Environment"};
inline constexpr TextPair kFieldPowerBasis{"Base de la potencia TX", "TX power basis"};
inline constexpr TextPair kFieldSourceUrl{"URL de la fuente", "Source URL"};
inline constexpr TextPair kFieldNotes{"Notas", "Notes"};
inline constexpr TextPair kSpecBand{"Banda", "Band"};
// The editor's headings carry the unit, unlike the data sheet's kSheetMaxTx and kSheetGain.
inline constexpr TextPair kSpecMaxTx{"TX máx. (dBm)", "Max TX (dBm)"};
inline constexpr TextPair kSpecGain{"Ganancia (dBi)", "Gain (dBi)"};
inline constexpr TextPair kSpecStreams{"Flujos", "Streams"};
inline constexpr TextPair kSpecMaxWidth{"Ancho máx.", "Max width"};
inline constexpr TextPair kSpecRemove{"Quitar", "Remove"};
inline constexpr TextPair kSpecAddRadio{"Añadir radio", "Add radio"};
inline constexpr TextPair kEditorSave{"Guardar", "Save"};
inline constexpr TextPair kEditorCancel{"Cancelar", "Cancel"};
inline constexpr TextPair kSavedCustom{"Modelo propio {} guardado.", "Saved custom model {}."};

inline constexpr TextPair kNewCustomModel{"Nuevo modelo propio…", "New custom model…"};
inline constexpr TextPair kImportJson{"Importar JSON…", "Import JSON…"};
inline constexpr TextPair kExportCustom{"Exportar modelos propios…", "Export custom models…"};
inline constexpr TextPair kImportModelsTitle{"Importar modelos de AP", "Import AP models"};
// Needed because import_models returns a status in every case; export_models returns none when its
// dialog is cancelled, so export has no such text.
inline constexpr TextPair kImportCancelled{"Importación cancelada.", "Import cancelled."};
// File first, then the reason. kImported puts the count first and the file second, so the two
// argument lists are not interchangeable.
inline constexpr TextPair kImportFailed{"No se pudo importar {}: {}", "Could not import {}: {}"};
inline constexpr TextPair kImported{"{} modelos importados de {}.", "Imported {} models from {}."};
// The merge comes before the write, so a failed write leaves the models in the catalog. The text
// therefore gives the count as well as the error.
inline constexpr TextPair kImportedNotSaved{"{} modelos importados, pero no se pudieron guardar: {}",
                                            "Imported {} models but could not save them: {}"};
inline constexpr TextPair kExportModelsTitle{"Exportar modelos de AP propios", "Export custom AP models"};
inline constexpr TextPair kNothingToExport{"No hay modelos propios para exportar.",
                                           "There are no custom models to export."};
inline constexpr TextPair kExported{"{} modelos exportados.", "Exported {} models."};
inline constexpr TextPair kExportFailed{"No se pudo exportar: {}", "Could not export: {}"};
// Used for the path label, which is left out when there is no path.
inline constexpr TextPair kCustomModelsPath{"Modelos propios: {}", "Custom models: {}"};

}  // namespace varnoke::texts
