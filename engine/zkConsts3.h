#pragma once
/// \file
/// Process-wide constants of the engine's native unit: a native length is a screen pixel at
/// CPixelsPerInch pixels per inch. There is no screen to ask, so the value is fixed at 96.

namespace pressglint {

/// Pixels per inch of the native unit.
inline constexpr int CPixelsPerInch = 96;
/// Native units per PDF point (CPixelsPerInch / 72).
inline constexpr double CPointsToPixels = CPixelsPerInch / 72.0;

} // namespace pressglint
