// The one table of face names from other systems and the installed, metric-compatible
// families that serve them. The Liberation families match the widths of the faces they
// stand for glyph by glyph; the others are the faces of Debian's fonts-wine
// (/usr/share/wine/fonts), which carry those names themselves.

#include "platform/text/FontService.h"

namespace pressglint {

const std::vector<TFontAlias>& FontAliases() {
    static const std::vector<TFontAlias> table = {
        {u"Arial", u"Liberation Sans"},
        {u"Helvetica", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Times", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
        {u"Courier", u"Liberation Mono"},
        {u"Tahoma", u"Tahoma"},
        {u"MS Sans Serif", u"MS Sans Serif"},
        {u"Microsoft Sans Serif", u"MS Sans Serif"},
        {u"MS Shell Dlg", u"MS Sans Serif"},
        {u"Symbol", u"Symbol"},
        {u"Wingdings", u"Wingdings"},
        {u"Webdings", u"Webdings"},
        {u"Marlett", u"Marlett"},
    };
    return table;
}

} // namespace pressglint
