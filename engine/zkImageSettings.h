#pragma once
/// \file
/// Image output formats and the errors of the image calls. The settings objects that carry
/// a format (TzkImageSettings, TzkFrame) are declared here as well.

#include "platform/Exception.h"

#include <cstdint>

namespace pressglint {

/// How an output engine encodes an image (the PDF engine takes ifBMP, ifJPEG and the two
/// CCITT formats).
enum class TzkOutputImageFormat : std::uint8_t {
    ifBMP = 0,
    ifJPEG = 1,
    ifGIF = 2,
    ifPNG = 3,
    ifMetafile = 4,
    ifCCITT3 = 5,
    ifCCITT4 = 6
};

/// Base of the image errors.
PRESSGLINT_DECLARE_ERROR(EImageExceptions, Exception);
/// An image format the engine does not take, or image data that is not what it claims.
PRESSGLINT_DECLARE_ERROR(ExInvalidImageFormat, EImageExceptions);

/// The message of ExInvalidImageFormat.
inline constexpr const char* SInvalidImageFormat = "Invalid Image Format";

} // namespace pressglint
