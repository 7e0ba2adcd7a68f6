#pragma once
/// \file
/// The writer comparison's pages drawn through the document engine's calls.

#include "bench/support/ShapePages.h"
#include "engine/zkCstDocEng.h"

namespace pressglint::bench {

/// Records `shape` on the engine's current page with the engine's pen and brush set from it.
/// Coordinates are taken in the engine's measurement unit (points for the comparison).
void DrawShape(TzkCustomDocumentEngine& engine, const TShape& shape);

/// The placement as an engine rectangle.
TzkRect ToRect(const TPlacement& placement);

} // namespace pressglint::bench
