#include "platform/graphics/Graphics.h"

#include "platform/text/FontService.h"

#include <cstdlib>

namespace pressglint {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    long long q = (std::llabs(n) + c / 2) / c;
    return static_cast<int>(n < 0 ? -q : q);
}

} // namespace

// ---- TGraphic --------------------------------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& path) const {
    SaveToFileSafely(path, [this](TFileStream& file) { SaveToStream(file); });
}

std::unique_ptr<TGraphic> TGraphic::Clone() const {
    auto copy = NewInstance();
    copy->Assign(*this);
    return copy;
}

// ---- TFont -----------------------------------------------------------------------------------

int TFont::Height() const {
    return -MulDiv(Size, CScreenPixelsPerInch, 72);
}

void TFont::SetHeight(int h) {
    Size = -MulDiv(h, 72, CScreenPixelsPerInch);
}

// ---- TPicture --------------------------------------------------------------------------------

void TPicture::SetGraphic(const TGraphic* g) {
    if (g == FGraphic.get()) {
        return;
    }
    FGraphic = g ? g->Clone() : nullptr;
}

} // namespace pressglint
