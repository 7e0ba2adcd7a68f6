// TzkExPDFEngine: actions. One builder gives the /S name and the entries of every action
// class; an annotation wraps them in "/A << /Type /Action/S ... >>", a page's open and close
// actions in "/O <</S ...>>" and "/C <</S ...>>" of its /AA. Destinations are page points,
// converted like an annotation's rectangle.

#include "pdf/zkExPDFEng.h"

#include "pdf/zkExPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <array>

namespace pressglint {

namespace {

constexpr std::array<const char*, 5> CGoToOptions{"XYZ", "Fit", "FitH", "FitV", "FitR"};
constexpr std::array<const char*, 4> CActionNames{"NextPage", "PrevPage", "FirstPage", "LastPage"};

std::string Bool(bool v) {
    return v ? "true" : "false";
}

} // namespace

void TzkExPDFEngine::PlaceAction(TzkAnnotAction* action) const {
    if (auto* d = dynamic_cast<TzkAnnotDestination*>(action)) {
        d->Rect = NativeRect(d->Rect);
    }
}

std::string TzkExPDFEngine::GetActionEntries(const TzkAnnotAction& action, int objNo, int pageNo) {
    // "/D [" page " " option " " parameters " ]"; y is turned around against the height of
    // page `flipPage` of this document.
    const auto destination = [&](const TzkAnnotDestination& d, const std::string& page,
                                 int flipPage) {
        const TzkRect& r = d.Rect;
        const auto x = [&](double v) { return NumToStr(AnnotX(v)); };
        const auto y = [&](double v) { return NumToStr(AnnotY(v, flipPage)); };
        std::string params;
        switch (d.Options) {
        case TzkGoToOptions::goFit:
            break;
        case TzkGoToOptions::goFitWidth:
            params = y(r.Top) + " ";
            break;
        case TzkGoToOptions::goFitHeight:
            params = x(r.Left) + " ";
            break;
        case TzkGoToOptions::goFitRect:
            params = x(r.Left) + " " + y(r.Bottom) + " " + x(r.Right) + " " + y(r.Top) + " ";
            break;
        case TzkGoToOptions::goDefault:
        default:
            params = x(r.Left) + " " + y(r.Top) + " " + std::to_string(d.Zoom());
            break;
        }
        return "/D [" + page + " " + PDFEnumName(d.Options, CGoToOptions) + " " + params + " ]";
    };
    const auto hex = [&](std::string_view bytes) {
        return "<" + GetHexOfStr(WritePDFString(std::string(bytes), objNo, 0)) + ">";
    };

    if (const auto* go = dynamic_cast<const TzkAnnotGoToAction*>(&action)) {
        const int page = PageObjNo(go->Page);
        return page > 0 ? "/GoTo" + destination(*go, MakeObjRef(page), go->Page) : std::string();
    }
    if (const auto* uri = dynamic_cast<const TzkAnnotLinkAction*>(&action)) {
        return "/URI /URI " + hex(URIAscii(uri->URI));
    }
    if (const auto* named = dynamic_cast<const TzkAnnotNamedAction*>(&action)) {
        return "/Named/N  " + PDFEnumName(named->ActionName, CActionNames);
    }
    if (const auto* remote = dynamic_cast<const TzkAnnotRemoteGotoAction*>(&action)) {
        // The page of the other file, counted from 0. Its height is not known here: y is
        // measured on a page like the one the action stands on.
        return "/GoToR/F " + hex(remote->FilePath) +
               destination(*remote, std::to_string(std::max(remote->Page - 1, 0)), pageNo) +
               " /NewWindow " + Bool(remote->NewWindow);
    }
    if (const auto* launch = dynamic_cast<const TzkAnnotLaunchAction*>(&action)) {
        return "/Launch/F " + hex(launch->FilePath) + " /NewWindow " + Bool(launch->NewWindow);
    }
    if (const auto* js = dynamic_cast<const TzkAnnotJSAction*>(&action)) {
        // A Unicode text string: the byte-order mark is encrypted with the script.
        return "/JavaScript/JS <" + ToUnicodeHex(js->JavaScript, objNo, 0) + ">";
    }
    return {};
}

std::string TzkExPDFEngine::GetAnnotActionDictionary(const TzkAnnotAction& action, int objNo,
                                                     int pageNo) {
    const std::string entries = GetActionEntries(action, objNo, pageNo);
    return entries.empty() ? std::string() : "/A << /Type /Action/S " + entries + " >> ";
}

void TzkExPDFEngine::AddPageEventAction(std::unique_ptr<TzkPageEventAction> action) {
    if (!action || !IsDocumentStarted() || PageObjNo(action->PageNo) > 0) {
        return;
    }
    CheckArchivalAction(action->OpenAction.get());
    CheckArchivalAction(action->CloseAction.get());
    PlaceAction(action->OpenAction.get());
    PlaceAction(action->CloseAction.get());
    std::erase_if(FExDoc->FPageEventActionList,
                  [&](const auto& entry) { return entry.first == action->PageNo; });
    const int page = action->PageNo;
    FExDoc->FPageEventActionList.emplace_back(page, std::move(action));
}

const TzkPageEventAction* TzkExPDFEngine::PageEventAction(int pageNo) const {
    for (const auto& [page, action] : FExDoc->FPageEventActionList) {
        if (page == pageNo) {
            return action.get();
        }
    }
    return nullptr;
}

std::string TzkExPDFEngine::GetPageDictionary(int objNo) {
    std::string d = TzkCustomPDFEngine::GetPageDictionary(objNo);
    const TzkPageEventAction* actions = PageEventAction(CurrentPage());
    if (actions == nullptr) {
        return d;
    }
    std::string aa;
    if (actions->OpenAction) {
        if (const std::string e = GetActionEntries(*actions->OpenAction, objNo, CurrentPage());
            !e.empty()) {
            aa += "/O <</S " + e + ">>";
        }
    }
    if (actions->CloseAction) {
        if (const std::string e = GetActionEntries(*actions->CloseAction, objNo, CurrentPage());
            !e.empty()) {
            aa += (aa.empty() ? "" : " ") + std::string("/C <</S ") + e + ">>";
        }
    }
    if (!aa.empty()) {
        d += "/AA << " + aa + " >>";
    }
    return d;
}

} // namespace pressglint
