#include "app/Group4Lookahead.h"

#include "app/FramePassthrough.h"
#include "pdf/zkCCITT.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>

namespace pressglint {

TGroup4Lookahead::TGroup4Lookahead(const std::string& source, unsigned frames, unsigned depth) {
    if (depth < 2) {
        return;
    }
    try {
        FReader = std::make_unique<TGPBitmap>(source, TGPBitmap::TReadBy::rbDescriptor);
    } catch (const std::exception&) {
        return; // the conversion reads every frame itself
    }
    FAhead.emplace(frames, depth, [this](unsigned index) { return Schedule(index); });
}

TGroup4Lookahead::~TGroup4Lookahead() = default;

unsigned TGroup4Lookahead::DefaultDepth() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::future<TCheckedGroup4> TGroup4Lookahead::Schedule(unsigned index) {
    // The stored data is read here, in frame order through the one handle; only the check runs
    // on a thread of its own.
    FReader->SelectActiveFrame(FrameDimensionPage, index);
    const TFrameInfo& info = FReader->FrameInfo();
    if (!IsGroup4Passthrough(info)) {
        return {};
    }
    FReader->CheckPixelLimit();
    TCheckedGroup4 frame;
    frame.Width = info.Width;
    frame.Height = info.Height;
    frame.Data = FReader->RawStrip(0);
    return std::async(std::launch::async, [frame = std::move(frame)]() mutable {
        frame.WellFormed =
            IsWellFormedGroup4(frame.Data.data(), frame.Data.size(), static_cast<int>(frame.Width),
                               static_cast<int>(frame.Height));
        return std::move(frame);
    });
}

std::optional<TCheckedGroup4> TGroup4Lookahead::Take(unsigned index) {
    return FAhead ? FAhead->Take(index) : std::nullopt;
}

} // namespace pressglint
