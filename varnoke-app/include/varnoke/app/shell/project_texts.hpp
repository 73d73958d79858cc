/*
 * Holds the wording the shell shows in notices, dialogs and the requirements window as
 * compile-time constants, with no logic of its own. Most entries carry both languages in one
 * TextPair, so a text cannot be added in one language and forgotten in the other. A "{}" marks
 * where a value goes in, and both halves of a pair have the same number of them. Adding or
 * dropping one therefore means changing both halves and the code that fills them.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of the project lifecycle, the unsaved-changes question, the plan
// texture, the calibrate dialog and the requirements window, Spanish first.
namespace varnoke::texts {

// Lifecycle.
inline constexpr TextPair kCouldNotSave{"No se pudo guardar {}: {}", "Could not save {}: {}"};
// Both languages name the file first and the cause second; a translation that needs the other
// order would swap the two values.
inline constexpr TextPair kSaved{"Guardado {}", "Saved {}"};
inline constexpr TextPair kOpened{"Abierto {}", "Opened {}"};
inline constexpr TextPair kNoPages{"{} no tiene páginas.", "{} has no pages."};
inline constexpr TextPair kPlanImported{
    "Plano importado. Calibra la escala: haz clic en dos puntos de distancia conocida.",
    "Floor plan imported. Calibrate the scale: click two points a known distance apart."};
// With 3 pages the English text starts "3-page PDF:". The promise about floors of the same size
// rests on handle_calibrate_action passing the scale on, so the two must change together.
inline constexpr TextPair kPdfImported{
    "PDF de {} páginas: se creó un piso por página. Calibra la escala del piso 1; se aplicará a los pisos "
    "del mismo tamaño. Si alguna página no es un plano, elimina ese piso.",
    "{}-page PDF: one floor was created per page. Calibrate the scale of floor 1; it will be applied to "
    "floors of the same size. If a page is not a floor plan, delete that floor."};
inline constexpr TextPair kSaveProjectTitle{"Guardar proyecto", "Save project"};

// Unsaved-changes question.
inline constexpr TextPair kUnsavedTitle{"Cambios sin guardar", "Unsaved changes"};
inline constexpr TextPair kUnsavedBody{"El proyecto tiene cambios sin guardar.",
                                       "The project has unsaved changes."};
inline constexpr TextPair kAnswerSave{"Guardar", "Save"};
inline constexpr TextPair kAnswerDiscard{"Descartar", "Discard"};
inline constexpr TextPair kAnswerCancel{"Cancelar", "Cancel"};

// Plan texture.
inline constexpr TextPair kCouldNotDecodePlan{"No se pudo leer el plano: {}", "Could not decode floor plan: {}"};

// Calibrate scale.
inline constexpr TextPair kCalibrateTitle{"Calibrar escala", "Calibrate scale"};
inline constexpr TextPair kCalibrateQuestion{"¿Cuál es la distancia real entre los dos puntos?",
                                             "What is the real distance between the two points?"};
inline constexpr TextPair kMeters{"metros", "meters"};
inline constexpr TextPair kOnThePlan{"en el plano", "on the plan"};
inline constexpr TextPair kApply{"Aplicar", "Apply"};
inline constexpr TextPair kCancel{"Cancelar", "Cancel"};
// One text answers several refusals: input that is no number, zero or negative, or points 1 px
// apart or less. "3,5" is read as 3.5 and can pass; "3 m" cannot.
inline constexpr TextPair kCalibrationRefused{
    "Escribe una distancia positiva en metros (los puntos deben estar separados).",
    "Enter a positive distance in meters (points must be apart)."};
inline constexpr TextPair kScaleSet{"Escala calibrada: {} px/m.", "Scale set: {} px/m."};
// Starts with a space because it continues kScaleSet: "Scale set: 50 px/m. Also applied to 2
// floor(s)…".
inline constexpr TextPair kScaleAlsoApplied{" También se aplicó a {} piso(s) con un plano del mismo tamaño.",
                                            " Also applied to {} floor(s) with a plan of the same size."};

// Requirements and prediction.
inline constexpr TextPair kRequirementsTitle{"Requisitos y predicción", "Requirements and prediction"};
inline constexpr TextPair kWhatCoverage{"¿Qué cobertura necesitas?", "What coverage do you need?"};
// The three labels match kVoicePreset (-67, 25), kDataPreset (-72, 20) and kBasicPreset (-77, 15),
// from strictest to loosest.
inline constexpr TextPair kPresetVoice{"Voz y video", "Voice and video"};
inline constexpr TextPair kPresetData{"Datos", "Data"};
inline constexpr TextPair kPresetBasic{"Cobertura básica", "Basic coverage"};
inline constexpr TextPair kMinSignal{"Señal mínima", "Minimum signal"};
inline constexpr TextPair kMinSnr{"SNR mínima", "Minimum SNR"};
inline constexpr TextPair kDeviceHeight{"Altura del dispositivo", "Device height"};
inline constexpr TextPair kAdvanced{"Avanzado", "Advanced"};
inline constexpr TextPair kPropagationModel{"Modelo de propagación", "Propagation model"};
inline constexpr TextPair kFreeSpace{"Espacio libre", "Free space"};
// A bare string, not a pair: the name is the same in both languages, so it is used without
// choosing one.
inline constexpr const char* kLogDistance = "Log-distance";
inline constexpr TextPair kExponent{"Exponente", "Exponent"};
inline constexpr TextPair kReferenceDistance{"Distancia de referencia", "Reference distance"};
// The range starts at the 2.0 that default_log_distance gives. A higher exponent chosen to stand
// for walls would count their loss twice.
inline constexpr TextPair kExponentNote{
    "n = 2 es espacio libre. Como las paredes se modelan aparte, lo típico es 2.0–2.5.",
    "n = 2 is free space. Walls are modelled separately, so 2.0–2.5 is typical."};
inline constexpr TextPair kDeviceGain{"Ganancia del dispositivo", "Device antenna gain"};
inline constexpr TextPair kNoiseFigure{"Figura de ruido", "Noise figure"};
inline constexpr TextPair kOverlapThreshold{"Umbral de solapamiento (CCA)", "Overlap threshold (CCA)"};
inline constexpr TextPair kMapResolution{"Resolución del mapa", "Map resolution"};
// Halving the cell side gives four times as many cells over the same area.
inline constexpr TextPair kMapResolutionTip{"Más pequeño = más nítido pero más lento.",
                                            "Smaller = sharper but slower."};

}  // namespace varnoke::texts
