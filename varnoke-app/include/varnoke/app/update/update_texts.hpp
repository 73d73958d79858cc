/*
 * Supplies the notice window's labels and the status messages for a check's outcome as constant
 * language pairs.
 */
#pragma once

#include <varnoke/core/text.hpp>

// Texts of the update check and the update notice window, Spanish first.
namespace varnoke::texts {

// The value is the error text, the string alternative of UpdateMessage.
inline constexpr TextPair kUpdateCheckFailed{"No se pudo buscar actualizaciones: {}",
                                             "Could not check for updates: {}"};
inline constexpr TextPair kLatestVersion{"Tienes la versión más reciente ({}).",
                                         "You have the latest version ({})."};

inline constexpr TextPair kNewVersionTitle{"Nueva versión disponible", "New version available"};
// The number is written out here in both languages, separately from kProgramVersion, so a version
// change has to reach this line too.
inline constexpr TextPair kYouHave{"Tienes la 0.2.0", "You have 0.2.0"};
inline constexpr TextPair kWhatsNew{"Novedades", "What's new"};
inline constexpr TextPair kDownload{"Descargar", "Download"};
inline constexpr TextPair kRemindLater{"Recordarme después", "Remind me later"};
// Silences automatic checks for exactly this version text, not manual ones.
inline constexpr TextPair kSkipVersion{"Omitir esta versión", "Skip this version"};
inline constexpr TextPair kUpdateFootnote{
    "Tus proyectos no se modifican. Instala la nueva versión cuando quieras.",
    "Your projects are not changed. Install the new version whenever you like."};

}  // namespace varnoke::texts
