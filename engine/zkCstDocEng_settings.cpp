// Settings objects of the document engine and their propagation through TzkDocSettings.
#include "engine/zkCstDocEng.h"

#include <algorithm>
#include <string>
#include <utility>

namespace pressglint {

double CalculateNativeUnitFactor(TzkUnitType unit) {
    switch (unit) {
    case TzkUnitType::muPixels:
        return 1.0;
    case TzkUnitType::muInches:
        return CPointsToPixels * 72.0;
    case TzkUnitType::muMM:
        return CPointsToPixels * 2.83464;
    case TzkUnitType::muPoints:
        return CPointsToPixels;
    case TzkUnitType::muTwips:
        return CPointsToPixels * 0.05;
    }
    return 1.0;
}

namespace {

void CheckPaperSize(TzkPaperSize size) {
    const int index = static_cast<int>(size);
    if (index >= CPaperSizeCount) {
        throw EInvalidPaperSize("Paper size " + std::to_string(index) +
                                " is not in the paper table");
    }
}

/// Calls `visit` with each engine that follows `shared` (none when it is nullptr).
template <typename Visit> void ForEachFollower(const TzkDocSettings* shared, Visit&& visit) {
    if (shared == nullptr) {
        return;
    }
    // A follower's setter never changes the list, but copy it all the same so that a
    // callback cannot invalidate the iteration.
    const std::vector<TzkCustomDocumentEngine*> engines = shared->EngineList();
    for (TzkCustomDocumentEngine* engine : engines) {
        visit(*engine);
    }
}

} // namespace

const char* PaperSizeName(TzkPaperSize size) {
    static constexpr std::array<const char*, CPaperSizeCount> names = {
        "Letter",       "Letter Small", "Tabloid",
        "Ledger",       "Legal",        "Statement",
        "Executive",    "A3",           "A4",
        "A4 Small",     "A5",           "B4",
        "B5",           "Folio",        "Quarto",
        "10 X 14",      "11 X 17",      "Note",
        "Env 10",       "Env 11",       "Env 12",
        "Env 14",       "C Sheet",      "D Sheet",
        "E Sheet",      "Env DL",       "Env C5",
        "Env C3",       "Env C4",       "Env C6",
        "Env C65",      "Env B4",       "Env B5",
        "Env B6",       "Env Italy",    "Env Monarch",
        "Env Personal", "Fanfold US",   "Fanfold Std German",
        "ISO B4",       "Custom"};
    CheckPaperSize(size);
    return names[static_cast<std::size_t>(size)];
}

// --- TzkPageSettings --------------------------------------------------------------------------

TzkPageSettings::TzkPageSettings() {
    SetPaperSize(TzkPaperSize::A4);
}

void TzkPageSettings::Assign(const TzkPageSettings& source) {
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        TzkPageSettings& p = engine.Page();
        auto follow = [&](auto TzkPageSettings::*field) {
            if (p.*field == this->*field) {
                p.*field = source.*field;
            }
        };
        follow(&TzkPageSettings::FFooterHeight);
        follow(&TzkPageSettings::FWidth);
        follow(&TzkPageSettings::FBottomMargin);
        follow(&TzkPageSettings::FTopMargin);
        follow(&TzkPageSettings::FHeight);
        follow(&TzkPageSettings::FRightMargin);
        follow(&TzkPageSettings::FLeftMargin);
        follow(&TzkPageSettings::FHeaderHeight);
        follow(&TzkPageSettings::FPaperSize);
        follow(&TzkPageSettings::FOrientation);
        follow(&TzkPageSettings::FBinNumber);
    });
    FFooterHeight = source.FFooterHeight;
    FWidth = source.FWidth;
    FBottomMargin = source.FBottomMargin;
    FTopMargin = source.FTopMargin;
    FHeight = source.FHeight;
    FRightMargin = source.FRightMargin;
    FLeftMargin = source.FLeftMargin;
    FHeaderHeight = source.FHeaderHeight;
    FPaperSize = source.FPaperSize;
    FOrientation = source.FOrientation;
    FBinNumber = source.FBinNumber;
}

void TzkPageSettings::StoreLength(double TzkPageSettings::*field, double native, bool sizeField) {
    if (sizeField && FPaperSize != TzkPaperSize::Custom) {
        return;
    }
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        TzkPageSettings& p = engine.Page();
        if (sizeField && p.FPaperSize != TzkPaperSize::Custom) {
            return; // the engine's own paper fixes its size
        }
        if (p.*field == this->*field) {
            p.*field = native;
        }
    });
    this->*field = native;
}

void TzkPageSettings::SetFooterHeight(double v) {
    StoreLength(&TzkPageSettings::FFooterHeight, v * FNativeFactor, false);
}
void TzkPageSettings::SetWidth(double v) {
    StoreLength(&TzkPageSettings::FWidth, v * FNativeFactor, true);
}
void TzkPageSettings::SetBottomMargin(double v) {
    StoreLength(&TzkPageSettings::FBottomMargin, v * FNativeFactor, false);
}
void TzkPageSettings::SetTopMargin(double v) {
    StoreLength(&TzkPageSettings::FTopMargin, v * FNativeFactor, false);
}
void TzkPageSettings::SetHeight(double v) {
    StoreLength(&TzkPageSettings::FHeight, v * FNativeFactor, true);
}
void TzkPageSettings::SetRightMargin(double v) {
    StoreLength(&TzkPageSettings::FRightMargin, v * FNativeFactor, false);
}
void TzkPageSettings::SetLeftMargin(double v) {
    StoreLength(&TzkPageSettings::FLeftMargin, v * FNativeFactor, false);
}
void TzkPageSettings::SetHeaderHeight(double v) {
    StoreLength(&TzkPageSettings::FHeaderHeight, v * FNativeFactor, false);
}

void TzkPageSettings::SetPaperSize(TzkPaperSize p) {
    CheckPaperSize(p);
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        if (engine.Page().FPaperSize == FPaperSize) {
            engine.Page().SetPaperSize(p);
        }
    });
    FPaperSize = p;
    if (p == TzkPaperSize::Custom) {
        return;
    }
    const TzkPaperDimension& d = CPaperDimensions[static_cast<std::size_t>(p)];
    double w = d.Width, h = d.Height;
    if (FOrientation == TzkPageOrientation::poLandscape) {
        std::swap(w, h);
    }
    FWidth = w * 72.0 * CPointsToPixels;
    FHeight = h * 72.0 * CPointsToPixels;
}

void TzkPageSettings::SetOrientation(TzkPageOrientation o) {
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        if (engine.Page().FOrientation == FOrientation) {
            engine.Page().SetOrientation(o);
        }
    });
    if (o != FOrientation) {
        std::swap(FWidth, FHeight);
        FOrientation = o;
    }
}

void TzkPageSettings::SetBinNumber(int n) {
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        if (engine.Page().FBinNumber == FBinNumber) {
            engine.Page().FBinNumber = n;
        }
    });
    FBinNumber = n;
}

// --- TzkPreferences, TzkDocInfo ------------------------------------------------------------

void TzkPreferences::Assign(const TzkPreferences& source) {
    SetProcessAfterEachPage(source.FProcessAfterEachPage);
    SetOutputToUserStream(source.FOutputToUserStream);
    SetOpenAfterCreate(source.FOpenAfterCreate);
    SetEmailAfterCreate(source.FEmailAfterCreate);
    SetShowSetupDialog(source.FShowSetupDialog);
    SetCalculateVariables(source.FCalculateVariables);
    SetUseImagesAsResources(source.FUseImagesAsResources);
}

void TzkPreferences::Store(bool TzkPreferences::*field, bool value) {
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        TzkPreferences& p = engine.Preferences();
        if (p.*field == this->*field) {
            p.*field = value;
        }
    });
    this->*field = value;
}

void TzkDocInfo::Assign(const TzkDocInfo& source) {
    SetCreator(source.FCreator);
    SetTitle(source.FTitle);
    SetKeywords(source.FKeywords);
    SetAuthor(source.FAuthor);
    SetSubject(source.FSubject);
}

void TzkDocInfo::Store(std::u16string TzkDocInfo::*field, const std::u16string& value) {
    const std::u16string copy = value; // `value` may be one of the fields being changed
    ForEachFollower(FShared, [&](TzkCustomDocumentEngine& engine) {
        TzkDocInfo& d = engine.DocInfo();
        if (d.*field == this->*field) {
            d.*field = copy;
        }
    });
    this->*field = copy;
}

// --- TzkDocSettings --------------------------------------------------------------------------

TzkDocSettings::TzkDocSettings() {
    FDocInfo.FShared = this;
    FPreferences.FShared = this;
    FPage.FShared = this;
}

TzkDocSettings::~TzkDocSettings() {
    for (TzkCustomDocumentEngine* engine : FEngineList) {
        engine->FSettings = nullptr;
    }
}

void TzkDocSettings::AddEngine(TzkCustomDocumentEngine& engine) {
    if (std::find(FEngineList.begin(), FEngineList.end(), &engine) == FEngineList.end()) {
        FEngineList.push_back(&engine);
    }
    engine.SetBackgroundColor(FBackgroundColor);
    engine.SetBackgroundImage(FBackgroundImage);
    engine.SetBackgroundImageDisplayType(FDisplayType);
    engine.DocInfo().Assign(FDocInfo);
    engine.Page().Assign(FPage);
    engine.Preferences().Assign(FPreferences);
    engine.SetMeasurementUnit(FMeasurementUnit);
}

void TzkDocSettings::RemoveEngine(TzkCustomDocumentEngine& engine) {
    std::erase(FEngineList, &engine);
}

void TzkDocSettings::SetBackgroundColor(TColor c) {
    ForEachFollower(this, [&](TzkCustomDocumentEngine& engine) {
        if (engine.BackgroundColor() == FBackgroundColor) {
            engine.SetBackgroundColor(c);
        }
    });
    FBackgroundColor = c;
}

void TzkDocSettings::SetBackgroundImageDisplayType(TzkBackgroundDisplayType t) {
    ForEachFollower(this, [&](TzkCustomDocumentEngine& engine) {
        if (engine.BackgroundImageDisplayType() == FDisplayType) {
            engine.SetBackgroundImageDisplayType(t);
        }
    });
    FDisplayType = t;
}

void TzkDocSettings::SetBackgroundImage(const TPicture& p) {
    ForEachFollower(this, [&](TzkCustomDocumentEngine& engine) { engine.SetBackgroundImage(p); });
    if (&p != &FBackgroundImage) {
        FBackgroundImage.Assign(p);
    }
}

void TzkDocSettings::SetMeasurementUnit(TzkUnitType u) {
    ForEachFollower(this, [&](TzkCustomDocumentEngine& engine) {
        if (engine.MeasurementUnit() == FMeasurementUnit) {
            engine.SetMeasurementUnit(u);
        }
    });
    FMeasurementUnit = u;
    FNativeConversionFactor = CalculateNativeUnitFactor(u);
    FPage.SetNativeFactor(FNativeConversionFactor);
}

} // namespace pressglint
