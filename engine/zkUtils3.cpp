#include "engine/zkUtils3.h"

namespace pressglint {

TSize TextSize(std::u16string_view text, const TFont& font) {
    return GetTextExtentPoint32W(GetFontHandle(font), text);
}

} // namespace pressglint
