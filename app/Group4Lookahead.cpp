#include "app/Group4Lookahead.h"

#include "app/FramePassthrough.h"
#include "pdf/zkCCITT.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace pressglint {

TGroup4Lookahead::TGroup4Lookahead(const std::string& source, unsigned frames, unsigned depth)
    : FFrames(frames), FDepth(depth) {
    if (FDepth < 2) {
        return;
    }
    try {
        FReader = std::make_unique<TGPBitmap>(source, TGPBitmap::TReadBy::rbDescriptor);
    } catch (const std::exception&) {
        FReader.reset(); // the conversion reads every frame itself
    }
}

TGroup4Lookahead::~TGroup4Lookahead() {
    // Futures of std::async wait for their thread when destroyed: no check outlives the
    // conversion.
    FPending.clear();
}

unsigned TGroup4Lookahead::DefaultDepth() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void TGroup4Lookahead::Schedule(unsigned index) {
    std::future<TCheckedGroup4> check;
    try {
        FReader->SelectActiveFrame(FrameDimensionPage, index);
        const TFrameInfo& info = FReader->FrameInfo();
        if (IsGroup4Passthrough(info)) {
            FReader->CheckPixelLimit();
            TCheckedGroup4 frame;
            frame.Width = info.Width;
            frame.Height = info.Height;
            frame.Data = FReader->RawStrip(0);
            check = std::async(std::launch::async, [frame = std::move(frame)]() mutable {
                frame.WellFormed = IsWellFormedGroup4(frame.Data.data(), frame.Data.size(),
                                                      static_cast<int>(frame.Width),
                                                      static_cast<int>(frame.Height));
                return std::move(frame);
            });
        }
    } catch (const std::exception&) {
        check = {}; // not offered: the conversion reads the frame itself
    }
    FPending.emplace_back(index, std::move(check));
}

std::optional<TCheckedGroup4> TGroup4Lookahead::Take(unsigned index) {
    if (!FReader) {
        return std::nullopt;
    }
    while (FNext < FFrames && FNext < index + FDepth) {
        Schedule(FNext++);
    }
    while (!FPending.empty() && FPending.front().first < index) {
        FPending.erase(FPending.begin());
    }
    if (FPending.empty() || FPending.front().first != index) {
        return std::nullopt;
    }
    std::future<TCheckedGroup4> check = std::move(FPending.front().second);
    FPending.erase(FPending.begin());
    if (!check.valid()) {
        return std::nullopt;
    }
    try {
        return check.get();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace pressglint
