/*
 * Words the right panel's tabs, step list and editors as compile-time Spanish and English pairs,
 * from which tr() takes the side of the current language. The constants share the namespace
 * varnoke::texts with the shell's texts, so a name used in both headers would fail to compile
 * where both are included; prefixes such as kStep keep kStepExport apart from kExport. Some
 * entries are whole sentences, others are fragments or "{}" templates that make sense only once a
 * value is joined to them.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of the right panel: the two tabs, the project overview and the
// access-point, radio and wall editors, Spanish first. A text drawn with an
// icon is stored without it.
namespace varnoke::texts {

// Tabs.
inline constexpr TextPair kPropertiesTab{"Propiedades", "Properties"};
inline constexpr TextPair kSurveyTab{"Mediciones", "Survey"};

// Project overview.
inline constexpr TextPair kProjectNameHint{"Nombre del proyecto", "Project name"};
inline constexpr TextPair kSteps{"Pasos", "Steps"};
inline constexpr TextPair kStepPlanTitle{"Plano importado", "Floor plan imported"};
inline constexpr TextPair kStepScaleTitle{"Escala calibrada", "Scale calibrated"};
// One of two details for the scale step: this one while no scale is set, kStepScaleReal once there
// is one. kStepCalibrate and kStepRecalibrate split the button's label along the same line.
inline constexpr TextPair kStepScaleMissing{"Sin calibrar: las distancias son aproximadas.",
                                            "Not calibrated: distances are approximate."};
inline constexpr TextPair kStepScaleReal{"Las medidas son reales.", "Distances are real."};
inline constexpr TextPair kStepCalibrate{"Calibrar", "Calibrate"};
// Reads "Redo" in English like kRedo, but the Spanish differs ("Recalibrar" against "Rehacer"), so
// the two cannot share one constant.
inline constexpr TextPair kStepRecalibrate{"Recalibrar", "Redo"};
inline constexpr TextPair kStepWallsTitle{"Paredes dibujadas", "Walls drawn"};
// Lower case, plural and without a placeholder: the count has to be put in front by the caller, as
// in "12 walls". kStepApsUnit works the same way.
inline constexpr TextPair kStepWallsUnit{"paredes", "walls"};
inline constexpr TextPair kStepDraw{"Dibujar", "Draw"};
inline constexpr TextPair kStepApsTitle{"Puntos de acceso colocados", "Access points placed"};
inline constexpr TextPair kStepApsUnit{"puntos de acceso", "access points"};
inline constexpr TextPair kStepPlace{"Colocar", "Place"};
inline constexpr TextPair kStepCoverageTitle{"Cobertura revisada", "Coverage checked"};
// For a floor without access points, where there is no predicted signal to hold against the
// requirements.
inline constexpr TextPair kStepCoverageNone{"Coloca APs para ver la cobertura.",
                                            "Place APs to see coverage."};
// A lower-case fragment, not a sentence; what it refers to has to be joined on by the caller.
inline constexpr TextPair kStepCoverageMeets{"cumple", "meets"};
inline constexpr TextPair kStepRequirements{"Requisitos", "Requirements"};
inline constexpr TextPair kStepReportTitle{"Reporte", "Report"};
inline constexpr TextPair kStepReportDetail{"PDF con mapas, zonas sin cobertura y recomendaciones.",
                                            "PDF with maps, coverage gaps and recommendations."};
inline constexpr TextPair kStepExport{"Exportar", "Export"};
inline constexpr TextPair kAccessPoints{"Puntos de acceso", "Access points"};

// Editor headers and deletion.
inline constexpr TextPair kAccessPointHeader{"Punto de acceso", "Access point"};
inline constexpr TextPair kWallHeader{"Pared", "Wall"};
inline constexpr TextPair kSurveyPointHeader{"Punto medido", "Survey point"};
inline constexpr TextPair kDeleteAccessPoint{"Eliminar punto de acceso", "Delete access point"};
inline constexpr TextPair kDeleteWall{"Eliminar pared", "Delete wall"};

// Access-point editor.
inline constexpr const char* kRadios = "Radios";
inline constexpr TextPair kMoreDetails{"Más detalles", "More details"};
inline constexpr TextPair kName{"Nombre", "Name"};
inline constexpr TextPair kModel{"Modelo", "Model"};
inline constexpr TextPair kHeight{"Altura", "Height"};
inline constexpr TextPair kHeightTip{"Altura de montaje sobre el piso.", "Mounting height above the floor."};
inline constexpr TextPair kMounting{"Montaje", "Mounting"};
inline constexpr TextPair kMountCeiling{"Techo", "Ceiling"};
// Same words as kWallHeader but another meaning, a way of mounting instead of an editor's heading,
// so either can be reworded alone.
inline constexpr TextPair kMountWall{"Pared", "Wall"};
// The direction can be named through kCompassNames by dividing the angle by 45: 90° gives index 2,
// "Down", and 315° gives 7, "Up-right". 360° would give 8, one past the end, so an index has to
// wrap to 0 there.
inline constexpr TextPair kPointsTo{"Apunta hacia", "Points to"};
// Mentions the handle on the plan by its colour, so recolouring that handle means editing both
// sides of this tip.
inline constexpr TextPair kDialTip{
    "Haz clic o arrastra para elegir hacia dónde apunta. También puedes girarlo en el plano con el punto "
    "naranja.",
    "Click or drag to aim it. You can also rotate it on the plan with the orange handle."};
inline constexpr TextPair kAntenna{"Antena", "Antenna"};
// The angle in the label is plain text. It has to match the beamwidth that the choice stands for,
// as does the 65° of kAntennaDirectional.
inline constexpr TextPair kAntennaWall{"Pared (180°)", "Wall (180°)"};
inline constexpr TextPair kAntennaDirectional{"Direccional (65°)", "Directional (65°)"};
// Feminine to agree with "antena", while kModelCustom is masculine for "modelo". The English is
// "Custom" for both, but the Spanish needs two constants.
inline constexpr TextPair kAntennaCustom{"Personalizada", "Custom"};
// Compass names, index 0 (0°, to the right) clockwise in 45° steps.
inline constexpr TextPair kCompassNames[] = {
    {"Derecha", "Right"},  {"Abajo a la derecha", "Down-right"},
    {"Abajo", "Down"},     {"Abajo a la izquierda", "Down-left"},
    {"Izquierda", "Left"}, {"Arriba a la izquierda", "Up-left"},
    {"Arriba", "Up"},      {"Arriba a la derecha", "Up-right"},
};
inline constexpr TextPair kPosition{"Posición", "Position"};
inline constexpr TextPair kBeamwidth{"Apertura del haz", "Beamwidth"};
// The angle counts both sides of the aim: 65° reaches 32.5° to the left and to the right. A drop
// of 3 dB is about half the power.
inline constexpr TextPair kBeamwidthTip{"Ángulo en el que la señal cae menos de 3 dB.",
                                        "Angle within which the signal drops less than 3 dB."};
inline constexpr TextPair kFrontToBack{"Pérdida trasera", "Front-to-back"};
// A larger value means less signal behind the antenna: 20 dB is a hundredth of the forward power.
inline constexpr TextPair kFrontToBackTip{"Cuánto menos radia hacia atrás (hacia la pared).",
                                          "How much less it radiates backwards (into the wall)."};

// Model picker.
inline constexpr TextPair kModelCustom{"Personalizado", "Custom"};
inline constexpr TextPair kModelGeneric{"Genérico", "Generic"};
inline constexpr TextPair kCustomTag{"propio", "custom"};

// Radio editor.
inline constexpr TextPair kChannel{"Canal", "Channel"};
inline constexpr TextPair kChannelWidthTip{"Ancho de canal", "Channel width"};
inline constexpr TextPair kPower{"Potencia", "Power"};
inline constexpr TextPair kPowerTip{"Potencia de transmisión configurada en el AP.",
                                    "Transmit power configured on the AP."};
// The number goes in as text, since format_text takes string views: "2" gives "Radio 2". The word
// is the same in both languages, so one string serves.
inline constexpr const char* kRadioNumber = "Radio {}";
inline constexpr TextPair kRemove{"Quitar", "Remove"};
inline constexpr TextPair kBand{"Banda", "Band"};
inline constexpr TextPair kAntennaGain{"Ganancia de antena", "Antenna gain"};
inline constexpr const char* kEirp = "EIRP";
// The sum is in decibels: 20 dBm of power with 4 dBi of gain gives 24 dBm.
inline constexpr TextPair kEirpTip{"Potencia + ganancia de antena.", "Power + antenna gain."};
inline constexpr TextPair kAddRadio{"Agregar radio", "Add radio"};
inline constexpr TextPair kModelDatasheet{"Ficha técnica del modelo", "Model datasheet"};

// Wall editor.
inline constexpr TextPair kMaterial{"Material", "Material"};
inline constexpr TextPair kLength{"Largo", "Length"};
inline constexpr TextPair kThickness{"Grosor", "Thickness"};
inline constexpr TextPair kLoss{"Atenuación", "Loss"};
// For a material whose loss stays the same at any thickness; kLossScaledTip is for the others.
// Both promise the order 2.4 / 5 / 6 GHz, so the three values beside them must be listed that way.
inline constexpr TextPair kLossFixedTip{
    "Pérdida de señal al atravesar la pared, en 2.4 / 5 / 6 GHz. En este material no depende del grosor.",
    "Signal loss when crossing the wall, at 2.4 / 5 / 6 GHz. For this material it does not depend on the "
    "thickness."};
inline constexpr TextPair kLossScaledTip{
    "Pérdida de señal al atravesar la pared, en 2.4 / 5 / 6 GHz, según su grosor.",
    "Signal loss when crossing the wall, at 2.4 / 5 / 6 GHz, for its thickness."};
inline constexpr TextPair kThicknessTip{
    "Grosor del muro. En materiales sólidos (concreto, block, ladrillo, tablaroca…) la pérdida crece con el "
    "grosor.",
    "Wall thickness. For solid materials (concrete, block, brick, drywall…) the loss grows with the "
    "thickness."};
// The unit is in the text, so the number must already be in centimetres: a wall of 0.15 m needs
// "15".
inline constexpr TextPair kTypicalThicknessTip{"Usar el grosor típico del material ({} cm)",
                                               "Use the material's typical thickness ({} cm)"};
// English "Loss" as in kLoss, but Spanish says "Pérdida" here and "Atenuación" there, so the two
// are not interchangeable.
inline constexpr TextPair kLossWord{"Pérdida", "Loss"};
inline constexpr TextPair kTypical{"típico", "typical"};
// A dash to stand where a material's name would be, the same in both languages.
inline constexpr const char* kNoMaterial = "\u2014";

}  // namespace varnoke::texts
