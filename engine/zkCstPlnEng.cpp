#include "engine/zkCstPlnEng.h"

namespace pressglint {

void TzkPlainSheetPreferences::Assign(const TzkPreferences& source) {
    TzkPreferences::Assign(source);
    if (const auto* sheet = dynamic_cast<const TzkPlainSheetPreferences*>(&source)) {
        SetActiveHyperLinks(sheet->FActiveHyperLinks);
    }
}

TzkPlainSheetPreferences& TzkCustomPlainSheetEngine::PlainSheetPreferences() {
    return dynamic_cast<TzkPlainSheetPreferences&>(Preferences());
}

const TzkPlainSheetPreferences& TzkCustomPlainSheetEngine::PlainSheetPreferences() const {
    return dynamic_cast<const TzkPlainSheetPreferences&>(Preferences());
}

std::unique_ptr<TzkPreferences> TzkCustomPlainSheetEngine::CreatePreferences() const {
    return std::make_unique<TzkPlainSheetPreferences>();
}

} // namespace pressglint
