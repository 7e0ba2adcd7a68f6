#pragma once
/// \file
/// The small enumerations of the shape, path and clip items, shared by the document engine
/// (which records and dispatches them) and its output engines.

#include "platform/Exception.h"

#include <cstdint>

namespace pressglint {

/// Kind of a recorded shape; it fixes the layout of the item's points (see TzkShapeItem).
enum class TzkShapeType : std::uint8_t {
    stLine,
    stRectangle,
    stRoundRect,
    stEllipse,
    stPolygon,
    stPolyLine,
    stArc,
    stChord,
    stPie,
    stPolyBezier
};

/// Line join of a shape; pjsNone leaves the output's default.
enum class TzkPenJoinStyle : std::uint8_t { pjsNone, pjsBevel, pjsMiter, pjsRound };
/// Line cap of a shape; pcsNone leaves the output's default.
enum class TzkPenCapStyle : std::uint8_t { pcsNone, pcsRound, pcsSquare, pcsFlat };

/// Operation of a path item (metafile-style path recording).
enum class TzkPathOperation : std::uint8_t {
    poBeginPath,
    poEndPath,
    poCloseFigure,
    poAbortPath,
    poFillPath,
    poStrokeAndFillPath,
    poStrokePath,
    poSelectClipPath
};

/// A point array handed to a shape call with a last index that lies outside the array,
/// or point counts that do not fit the points they describe.
PRESSGLINT_DECLARE_ERROR(EInvalidPointIndex, Exception);

} // namespace pressglint
