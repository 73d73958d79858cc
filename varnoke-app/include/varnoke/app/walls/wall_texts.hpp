/*
 * Holds the wording of two windows as compile-time constants that are looked up by name and read
 * in one language at the moment of drawing or reporting. A "{}" marks where the caller puts a
 * count or a cause, and both halves of a pair carry the same number of them, so one formatting
 * call serves both languages. The pairs have static storage, which lets an error keep a plain
 * pointer to one, as WallJobError does, and choose the language later.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of wall detection and of the wall materials window, Spanish first.
namespace varnoke::texts {

// [SECTION] Detection jobs and adding
inline constexpr TextPair kNoFloorPlan{"El proyecto no tiene plano.", "The project has no floor plan."};
// Starts in lower case and has no full stop because it is a cause, not a sentence: it reads on
// after a colon, as in "Wall detection failed: the background task ended without an answer".
inline constexpr TextPair kDetectionLostCause{"la tarea en segundo plano terminó sin responder",
                                              "the background task ended without an answer"};
inline constexpr TextPair kDetectionFailed{"Falló la detección de muros: {}", "Wall detection failed: {}"};
// Kept apart from kDetectionFailed because here no job ever ran, so there is no answer to wait
// for.
inline constexpr TextPair kDetectionStartFailed{"No se pudo iniciar la detección de muros: {}",
                                                "Could not start wall detection: {}"};
// The promise that Ctrl+Z undoes rests on apply_wall_proposals adding all walls in one undo step.
inline constexpr TextPair kWallsAdded{
    "{} muros agregados. Revísalos: puedes cambiar su material, moverlos o borrarlos (Ctrl+Z deshace).",
    "{} walls added. Review them: you can change their material, move or delete them (Ctrl+Z undoes)."};

// [SECTION] Detect walls window
inline constexpr TextPair kDetectWallsTitle{"Detectar muros", "Detect walls"};
inline constexpr TextPair kFeatureInTesting{"Función en prueba", "Feature in testing"};
inline constexpr TextPair kCouldNotReadPlan{"No se pudo leer el plano: {}", "Could not read the plan: {}"};
inline constexpr TextPair kAnalyzingPlan{"Analizando el plano…", "Analyzing the plan…"};
inline constexpr TextPair kSourceRaster{"Imagen del plano", "Plan image"};
inline constexpr TextPair kSourcePdf{"Líneas vectoriales del PDF", "PDF vector line art"};
// Has no placeholder, so the count has to be drawn as a text of its own beside it.
inline constexpr TextPair kWallsFound{"muros encontrados", "walls found"};
inline constexpr TextPair kSensitivityCaption{"Sensibilidad", "Sensitivity"};
inline constexpr TextPair kStrict{"Estricta", "Strict"};
inline constexpr TextPair kPermissive{"Permisiva", "Permissive"};
inline constexpr TextPair kSensitivityTip{
    "Más permisiva encuentra muros cortos o delgados, pero también puede tomar muebles o cotas.",
    "More permissive finds short or thin walls, but may also pick up furniture or dimensions."};
inline constexpr TextPair kMaterialsCaption{"Materiales", "Materials"};
// Every proposal is either thick or thin, so this count and the next add up to the total: 12
// proposals with 5 thick give "Thick (5)" and "Thin (7)".
inline constexpr TextPair kThickCount{"Gruesos ({})", "Thick ({})"};
inline constexpr TextPair kThinCount{"Delgados ({})", "Thin ({})"};
inline constexpr TextPair kReplaceExisting{"Reemplazar los muros que ya existen",
                                           "Replace the existing walls"};
// Adjacent literals join into one string and only the comma separates the languages, so moving
// that comma would shift text from one language to the other.
inline constexpr TextPair kDetectDescription{
    "Detecta muros rectos (también diagonales) y aproxima los curvos con tramos rectos. Es una propuesta: "
    "revísala antes de confiar en el mapa de calor.",
    "Finds straight walls (diagonal ones too) and approximates curved walls with straight pieces. It is a "
    "proposal: review it before trusting the heat map."};
inline constexpr TextPair kAddWalls{"Agregar {} muros", "Add {} walls"};
inline constexpr TextPair kDetectCancel{"Cancelar", "Cancel"};
inline constexpr TextPair kAddMaterialFirst{"Agrega primero un material de pared.",
                                            "Add a wall material first."};

// [SECTION] Wall materials window
inline constexpr TextPair kMaterialsTitle{"Materiales de pared", "Wall materials"};
inline constexpr TextPair kMaterialsIntro{
    "Pérdida de señal al atravesar una pared de cada material, en dB. Son valores típicos: ajústalos a tu "
    "edificio.",
    "Signal loss when crossing a wall of each material, in dB. These are typical values: adjust them to your "
    "building."};
inline constexpr TextPair kColumnName{"Nombre", "Name"};
// A plain string, not a pair, because the word is the same in both languages; it has no in(lang)
// to call.
inline constexpr const char* kColumnColor = "Color";
inline constexpr TextPair kColumnReference{"Grosor ref.", "Ref. thickness"};
inline constexpr TextPair kReferenceTip{
    "Grosor al que corresponde la pérdida. Un muro más grueso o delgado la ajusta en proporción. Sin marcar: "
    "la "
    "pérdida no depende del grosor (vidrio, metal, puertas…).",
    "Thickness the loss refers to. A thicker or thinner wall scales it in proportion. Unchecked: the loss "
    "does "
    "not depend on the thickness (glass, metal, doors…)."};
inline constexpr TextPair kDeleteMaterial{"Eliminar", "Delete"};
// Use is judged over the walls of all floors, so this can apply while the current floor shows no
// such wall.
inline constexpr TextPair kMaterialInUse{"Hay paredes con este material", "Walls use this material"};
inline constexpr TextPair kAddMaterial{"Agregar material", "Add material"};
// Becomes the stored name of the new material, so a later change of language does not translate
// it.
inline constexpr TextPair kNewMaterialName{"Nuevo material", "New material"};
// The count follows exact names: a preset the user has renamed counts as missing again.
inline constexpr TextPair kAddMissingPresets{"Agregar {} materiales comunes que faltan",
                                             "Add {} missing common materials"};
inline constexpr TextPair kAddMissingTip{"Puertas, block, vidrio Low-E, elevador, mamparas…",
                                         "Doors, concrete block, Low-E glass, elevator, cubicles…"};

}  // namespace varnoke::texts
