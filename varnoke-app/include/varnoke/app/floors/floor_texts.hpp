#pragma once

#include <varnoke/core/text.hpp>

// Texts of the left panel and the floor settings window, Spanish first. A
// text drawn with an icon is stored without it.
namespace varnoke::texts {

// Tools.
inline constexpr TextPair kToolsCaption{"Herramientas", "Tools"};
inline constexpr TextPair kToolSelect{"Seleccionar", "Select"};
inline constexpr TextPair kToolWalls{"Paredes", "Walls"};
inline constexpr TextPair kToolAccessPoints{"Puntos de acceso", "Access points"};
inline constexpr TextPair kToolScale{"Escala", "Scale"};
inline constexpr TextPair kToolMeasure{"Medir WiFi", "Measure WiFi"};
inline constexpr TextPair kToolSelectTip{
    "Clic para seleccionar · arrastra un AP o el extremo de una pared para moverlo · arrastra el fondo para "
    "desplazar · rueda para zoom",
    "Click to select · drag an AP or a wall end to move it · drag the background to pan · wheel to zoom"};
inline constexpr TextPair kToolWallsTip{
    "Clic para agregar puntos de pared · Mayús = 45° · Esc, clic derecho o doble clic termina",
    "Click to add wall points · Shift = 45° · Esc, right-click or double-click ends"};
inline constexpr TextPair kToolAccessPointsTip{
    "Clic para colocar un punto de acceso · Esc vuelve a Seleccionar",
    "Click to place an access point · Esc returns to Select"};
inline constexpr TextPair kToolScaleTip{"Clic en dos puntos de distancia conocida y escribe la distancia",
                                        "Click two points a known distance apart, then type the distance"};
inline constexpr TextPair kToolMeasureTip{
    "Quédate quieto y haz clic en tu posición para registrar un escaneo WiFi · Esc vuelve a Seleccionar",
    "Stand still and click your position to record a WiFi scan · Esc returns to Select"};

// Tool options.
inline constexpr TextPair kSelectHelp{
    "Haz clic en un AP, pared o punto medido para ver y editar sus datos. Arrastra para moverlo.",
    "Click an AP, wall or survey point to see and edit it. Drag to move it."};
inline constexpr const char* kMaterialLabel = "Material";
inline constexpr TextPair kThicknessLabel{"Grosor", "Thickness"};
inline constexpr TextPair kWallsHelp{
    "Clic para agregar puntos. Mayús = ángulos de 45°. Esc o doble clic termina la pared.",
    "Click to add points. Shift = 45° angles. Esc or double-click ends the wall."};
inline constexpr TextPair kEditMaterials{"Editar materiales…", "Edit materials…"};
inline constexpr TextPair kDetectWallsBeta{"Detectar muros (beta)…", "Detect walls (beta)…"};
inline constexpr TextPair kModelForNewAps{"Modelo para nuevos APs", "Model for new APs"};
inline constexpr TextPair kGenericModel{"Genérico", "Generic"};
inline constexpr TextPair kAccessPointsHelp{
    "Clic en el plano para colocar un AP. Sus radios se llenan con los datos del modelo.",
    "Click on the plan to place an AP. Its radios are filled from the model."};
inline constexpr TextPair kBrowseCatalog{"Ver catálogo…", "Browse catalog…"};
inline constexpr TextPair kCalibrated{"Calibrada", "Calibrated"};
inline constexpr TextPair kNotCalibrated{"Sin calibrar", "Not calibrated"};
inline constexpr TextPair kScaleHelp{
    "Haz clic en dos puntos cuya distancia real conozcas (una puerta, una cota) y escribe la distancia.",
    "Click two points whose real distance you know (a door, a dimension) and type the distance."};
inline constexpr TextPair kMeasureHelp{
    "Párate en un lugar, haz clic en tu posición en el plano y espera a que termine el escaneo.",
    "Stand somewhere, click your position on the plan and wait for the scan to finish."};
inline constexpr TextPair kSurveyPanel{"Panel de mediciones", "Survey panel"};

// Summary.
inline constexpr TextPair kSummaryCaption{"Resumen", "Summary"};
inline constexpr TextPair kCoverageCaption{"cobertura", "coverage"};
inline constexpr const char* kApsCaption = "APs";
inline constexpr TextPair kWallsCaption{"paredes", "walls"};

// Building.
inline constexpr TextPair kBuildingCaption{"Edificio", "Building"};
inline constexpr TextPair kFloorRowTip{"Piso que estás editando (Re Pág / Av Pág)",
                                       "Floor being edited (Page Up / Page Down)"};
inline constexpr TextPair kAddFloor{"Agregar piso", "Add floor"};
inline constexpr TextPair kFloorSettings{"Configurar piso", "Floor settings"};
inline constexpr TextPair kNewFloorPlanTitle{"Plano del nuevo piso", "Floor plan of the new floor"};
inline constexpr TextPair kFloorAddedCalibrated{"Piso agregado. Dibuja sus muros y coloca sus APs.",
                                                "Floor added. Draw its walls and place its APs."};
inline constexpr TextPair kFloorAddedCalibrate{"Piso agregado. Calibra la escala de su plano.",
                                               "Floor added. Calibrate the scale of its plan."};
inline constexpr TextPair kFloorsAdded{"{} pisos agregados, uno por página del PDF.",
                                       "{} floors added, one per page of the PDF."};
inline constexpr TextPair kAboveSamePlan{"Arriba, mismo plano", "Above, same plan"};
inline constexpr TextPair kAboveOtherPlan{"Arriba, otro plano…", "Above, another plan…"};
inline constexpr TextPair kBelowSamePlan{"Abajo, mismo plano", "Below, same plan"};
inline constexpr TextPair kBelowOtherPlan{"Abajo, otro plano…", "Below, another plan…"};

// Floor settings window.
inline constexpr TextPair kFloorName{"Nombre", "Name"};
inline constexpr TextPair kFloorHeight{"Altura de piso a piso", "Floor-to-floor height"};
inline constexpr TextPair kFloorHeightTip{"De este nivel al siguiente. Los muros en 3D tienen esta altura.",
                                          "From this level to the next one. Walls in 3D are this tall."};
inline constexpr TextPair kSlab{"Losa bajo este piso", "Slab under this floor"};
inline constexpr TextPair kSlabTip{"Pérdida de señal al atravesar la losa entre este piso y el de abajo.",
                                   "Signal loss through the slab between this floor and the one below."};
inline constexpr TextPair kPlanOffset{"Desplazamiento del plano", "Plan offset"};
inline constexpr TextPair kPlanOffsetTip{
    "Mueve este plano respecto a los demás pisos para que coincidan (columnas, escaleras).",
    "Moves this plan relative to the other floors so they line up (columns, stairs)."};
inline constexpr TextPair kTypical{"Típicos", "Typical"};
inline constexpr TextPair kSlabConcrete{"Losa de concreto", "Concrete slab"};
inline constexpr TextPair kSlabThickConcrete{"Concreto grueso", "Thick concrete"};
inline constexpr TextPair kSlabMetalDeck{"Losacero / metal", "Metal deck"};
inline constexpr TextPair kSlabWooden{"Entrepiso de madera", "Wooden floor"};
inline constexpr TextPair kCrossFloor{"Incluir la señal de los APs de otros pisos",
                                      "Include the signal of APs on other floors"};
inline constexpr TextPair kCrossFloorTip{"Hasta dos pisos arriba y abajo, restando la pérdida de cada losa.",
                                         "Up to two floors above and below, minus the loss of each slab."};
inline constexpr TextPair kReplacePlan{"Cambiar plano…", "Replace plan…"};
inline constexpr TextPair kDeleteFloor{"Eliminar piso", "Delete floor"};
inline constexpr TextPair kReplacePlanTitle{"Cambiar plano", "Replace plan"};
inline constexpr TextPair kPlanReplaced{"Plano reemplazado.", "Plan replaced."};
inline constexpr TextPair kPlanReplacedCalibrate{"Plano reemplazado. Calibra su escala.",
                                                 "Plan replaced. Calibrate its scale."};
inline constexpr TextPair kFloorDeleted{"Piso «{}» eliminado (Ctrl+Z para deshacer).",
                                        "Floor “{}” deleted (Ctrl+Z to undo)."};

}  // namespace varnoke::texts
