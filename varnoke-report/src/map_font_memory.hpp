#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include <varnoke/report/raster.hpp>

// The canvas with FreeType's memory functions given (user and alloc, free
// and realloc of an FT_MemoryRec_), so that tests can make them fail.
namespace varnoke {

// new_map_canvas through `memory`, copied into the canvas. FreeType running
// out of memory throws std::bad_alloc, failing otherwise std::runtime_error.
MapCanvas new_map_canvas(Rgba8Image image, const FT_MemoryRec_& memory);

}  // namespace varnoke
