#pragma once
// The reference JBIG2 decoder (libjbig2dec) on the data of a /JBIG2Decode stream (the embedded
// organisation, no globals), for the tests and the fuzz targets: header-only, so that only the
// programs that include it link the library.

#include <jbig2.h>
// jbig2.h defines `inline` away for C compilers without it, C++ included; the keyword is
// needed back.
#undef inline

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

struct TJbig2Decoded {
    bool Ok = false;
    std::uint32_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Black; ///< one byte a pixel, 1 where the decoded bit is 1
    std::string Messages;            ///< the decoder's warnings and errors
};

inline TJbig2Decoded DecodeJbig2Embedded(const std::vector<std::uint8_t>& data) {
    TJbig2Decoded out;
    const Jbig2ErrorCallback collect = [](void* sink, const char* msg, Jbig2Severity severity,
                                          std::uint32_t) {
        if (severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) {
            *static_cast<std::string*>(sink) += std::string(msg) + "\n";
        }
    };
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, collect, &out.Messages);
    if (ctx == nullptr) {
        return out;
    }
    if (jbig2_data_in(ctx, data.data(), data.size()) == 0 && jbig2_complete_page(ctx) == 0) {
        if (Jbig2Image* page = jbig2_page_out(ctx)) {
            out.Width = page->width;
            out.Height = page->height;
            out.Black.resize(static_cast<std::size_t>(page->width) * page->height);
            for (std::uint32_t y = 0; y < page->height; ++y) {
                const std::uint8_t* row = page->data + static_cast<std::size_t>(y) * page->stride;
                for (std::uint32_t x = 0; x < page->width; ++x) {
                    out.Black[static_cast<std::size_t>(y) * page->width + x] =
                        (row[x >> 3] >> (7 - (x & 7))) & 1;
                }
            }
            jbig2_release_page(ctx, page);
            out.Ok = true;
        }
    }
    jbig2_ctx_free(ctx);
    return out;
}

} // namespace pressglint::test
