#include "platform/imaging/JpegMerge.h"

#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include <csetjmp>

namespace pressglint {

namespace {

/// libjpeg's state for one merge. Its errors jump back to the setjmp in MergeCoefficients;
/// nothing in there has a destructor, so the jump skips none.
struct TMergeState {
    jpeg_decompress_struct Source{};
    jpeg_compress_struct Target{};
    jpeg_error_mgr SourceErrors{}, TargetErrors{};
    std::jmp_buf Jump{};
    bool SourceMade = false, TargetMade = false;
    unsigned char* Output = nullptr;
    unsigned long OutputSize = 0;
    const char* Reason = nullptr;
    char Message[JMSG_LENGTH_MAX] = {};
};

void OnError(j_common_ptr info) {
    auto* state = static_cast<TMergeState*>(info->client_data);
    (*info->err->format_message)(info, state->Message);
    std::longjmp(state->Jump, 1);
}

void OnMessage(j_common_ptr /*info*/) {} // warnings (a corrupt piece) are not printed

/// Whether stored axis x and y are mirrored and the axes swapped, for a TIFF orientation.
struct TTurn {
    bool MirrorX = false, MirrorY = false, Transpose = false;
};

TTurn TurnOf(std::uint16_t orientation) {
    TTurn t;
    t.MirrorX = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    t.MirrorY = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    t.Transpose = orientation >= 5 && orientation <= 8;
    return t;
}

constexpr int MaxComponents = 4;

/// Reads piece `index` (after the tables) into the source object: its coefficients.
jvirt_barray_ptr* ReadPiece(TMergeState& s, const TJpegMergeFrame& frame, const TJpegPiece& piece) {
    if (!frame.Tables.empty()) {
        jpeg_mem_src(&s.Source, frame.Tables.data(),
                     static_cast<unsigned long>(frame.Tables.size()));
        jpeg_read_header(&s.Source, FALSE);
    }
    jpeg_mem_src(&s.Source, piece.Data.data(), static_cast<unsigned long>(piece.Data.size()));
    if (jpeg_read_header(&s.Source, TRUE) != JPEG_HEADER_OK ||
        s.Source.image_width > frame.PieceWidth || s.Source.image_height > frame.PieceHeight) {
        return nullptr;
    }
    return jpeg_read_coefficients(&s.Source);
}

/// The merge itself; false with s.Reason (or s.Message) set when it cannot be done.
bool MergeCoefficients(TMergeState& s, const TJpegMergeFrame& frame,
                       const std::vector<TJpegPiece>& pieces) {
    if (setjmp(s.Jump)) {
        s.Reason = s.Message;
        return false;
    }
    const TTurn turn = TurnOf(frame.Orientation);
    jvirt_barray_ptr target[MaxComponents] = {};
    JDIMENSION blocksW[MaxComponents] = {}, blocksH[MaxComponents] = {};
    int hs[MaxComponents] = {}, vs[MaxComponents] = {};
    UINT16 quant[MaxComponents][DCTSIZE2] = {};
    long filled[MaxComponents] = {};
    int components = 0, maxH = 1, maxV = 1;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        jvirt_barray_ptr* source = ReadPiece(s, frame, pieces[p]);
        jpeg_decompress_struct& d = s.Source;
        if (!source || d.data_precision != 8 || d.num_components < 1 ||
            d.num_components > MaxComponents) {
            s.Reason = "a piece is no 8-bit JPEG of 1 to 4 components and of its place's size";
            return false;
        }
        if (frame.Cmyk && (d.num_components != 4 || d.jpeg_color_space != JCS_CMYK)) {
            s.Reason = "a piece of a CMYK frame is no CMYK JPEG (YCCK, or other components)";
            return false;
        }
        if (p == 0) {
            components = d.num_components;
            maxH = d.max_h_samp_factor;
            maxV = d.max_v_samp_factor;
            if (turn.MirrorX && frame.Width % static_cast<std::uint32_t>(8 * maxH) != 0) {
                s.Reason = "the width is no whole number of MCUs, and the orientation mirrors it";
                return false;
            }
            if (turn.MirrorY && frame.Height % static_cast<std::uint32_t>(8 * maxV) != 0) {
                s.Reason = "the height is no whole number of MCUs, and the orientation mirrors it";
                return false;
            }
            jpeg_copy_critical_parameters(&d, &s.Target);
            jpeg_compress_struct& c = s.Target;
            c.image_width = turn.Transpose ? frame.Height : frame.Width;
            c.image_height = turn.Transpose ? frame.Width : frame.Height;
            for (int ci = 0; ci < components; ++ci) {
                const jpeg_component_info& comp = d.comp_info[ci];
                hs[ci] = comp.h_samp_factor;
                vs[ci] = comp.v_samp_factor;
                const JQUANT_TBL* table = comp.quant_table;
                if (!table) {
                    s.Reason = "a piece has no quantization table";
                    return false;
                }
                std::memcpy(quant[ci], table->quantval, sizeof quant[ci]);
                const JDIMENSION w = (frame.Width * static_cast<JDIMENSION>(hs[ci]) +
                                      static_cast<JDIMENSION>(maxH) - 1) /
                                     static_cast<JDIMENSION>(maxH);
                const JDIMENSION h = (frame.Height * static_cast<JDIMENSION>(vs[ci]) +
                                      static_cast<JDIMENSION>(maxV) - 1) /
                                     static_cast<JDIMENSION>(maxV);
                blocksW[ci] = (w + 7) / 8;
                blocksH[ci] = (h + 7) / 8;
                // The target's component: sampling and table turned with the blocks.
                jpeg_component_info& out = c.comp_info[ci];
                if (turn.Transpose) {
                    out.h_samp_factor = vs[ci];
                    out.v_samp_factor = hs[ci];
                }
                const JDIMENSION tw = turn.Transpose ? blocksH[ci] : blocksW[ci];
                const JDIMENSION th = turn.Transpose ? blocksW[ci] : blocksH[ci];
                const auto up = [](JDIMENSION n, int f) {
                    return (n + static_cast<JDIMENSION>(f) - 1) / static_cast<JDIMENSION>(f) *
                           static_cast<JDIMENSION>(f);
                };
                target[ci] = (*c.mem->request_virt_barray)(
                    reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                    up(tw, out.h_samp_factor), up(th, out.v_samp_factor),
                    static_cast<JDIMENSION>(out.v_samp_factor));
            }
            if (turn.Transpose) {
                for (JQUANT_TBL* table : c.quant_tbl_ptrs) {
                    if (!table) {
                        continue;
                    }
                    UINT16 turned[DCTSIZE2];
                    for (int i = 0; i < DCTSIZE; ++i) {
                        for (int j = 0; j < DCTSIZE; ++j) {
                            turned[j * DCTSIZE + i] = table->quantval[i * DCTSIZE + j];
                        }
                    }
                    std::memcpy(table->quantval, turned, sizeof turned);
                }
            }
            (*c.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&c));
            // libjpeg lets a writer skip no rows of an array: every row is zeroed in order
            // first, so that the blocks can then be written in any order.
            for (int ci = 0; ci < components; ++ci) {
                const JDIMENSION rows = (turn.Transpose ? blocksW[ci] : blocksH[ci]);
                for (JDIMENSION r = 0; r < rows; ++r) {
                    (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c), target[ci], r,
                                                 1, TRUE);
                }
            }
        } else if (d.num_components != components || d.max_h_samp_factor != maxH ||
                   d.max_v_samp_factor != maxV) {
            s.Reason = "the pieces differ in components or sampling";
            return false;
        }
        const std::uint32_t mcuW = static_cast<std::uint32_t>(8 * maxH);
        const std::uint32_t mcuH = static_cast<std::uint32_t>(8 * maxV);
        if (pieces[p].X % mcuW != 0 || pieces[p].Y % mcuH != 0) {
            s.Reason = "a piece lies off the MCU grid";
            return false;
        }
        for (int ci = 0; ci < components; ++ci) {
            const jpeg_component_info& comp = d.comp_info[ci];
            if (comp.h_samp_factor != hs[ci] || comp.v_samp_factor != vs[ci] || !comp.quant_table ||
                std::memcmp(comp.quant_table->quantval, quant[ci], sizeof quant[ci]) != 0) {
                s.Reason = "the pieces differ in sampling or quantization tables";
                return false;
            }
            const JDIMENSION x0 = pieces[p].X / mcuW * static_cast<JDIMENSION>(hs[ci]);
            const JDIMENSION y0 = pieces[p].Y / mcuH * static_cast<JDIMENSION>(vs[ci]);
            for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
                const JDIMENSION gy = y0 + by;
                if (gy >= blocksH[ci]) {
                    break;
                }
                JBLOCKARRAY row = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d),
                                                               source[ci], by, 1, FALSE);
                for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx) {
                    const JDIMENSION gx = x0 + bx;
                    if (gx >= blocksW[ci]) {
                        break;
                    }
                    const JDIMENSION sx = turn.MirrorX ? blocksW[ci] - 1 - gx : gx;
                    const JDIMENSION sy = turn.MirrorY ? blocksH[ci] - 1 - gy : gy;
                    const JDIMENSION dx = turn.Transpose ? sy : sx;
                    const JDIMENSION dy = turn.Transpose ? sx : sy;
                    JBLOCKARRAY out = (*s.Target.mem->access_virt_barray)(
                        reinterpret_cast<j_common_ptr>(&s.Target), target[ci], dy, 1, TRUE);
                    const JCOEF* from = row[0][bx];
                    JCOEF* to = out[0][dx];
                    for (int i = 0; i < DCTSIZE; ++i) {
                        for (int j = 0; j < DCTSIZE; ++j) {
                            JCOEF v = from[i * DCTSIZE + j];
                            if ((turn.MirrorX && (j & 1)) != (turn.MirrorY && (i & 1))) {
                                v = static_cast<JCOEF>(-v);
                            }
                            to[turn.Transpose ? j * DCTSIZE + i : i * DCTSIZE + j] = v;
                        }
                    }
                    ++filled[ci];
                }
            }
        }
        jpeg_abort_decompress(&d);
    }
    for (int ci = 0; ci < components; ++ci) {
        if (filled[ci] != static_cast<long>(blocksW[ci]) * static_cast<long>(blocksH[ci])) {
            s.Reason = "the pieces do not cover the frame exactly";
            return false;
        }
    }
    jpeg_compress_struct& c = s.Target;
    if (frame.Rgb) {
        c.jpeg_color_space = JCS_RGB;
        c.write_JFIF_header = FALSE;
        c.write_Adobe_marker = TRUE;
    }
    if (frame.Cmyk) {
        // The inks as the frame stores them (0 no ink): without the Adobe marker that would
        // say they are inverted.
        c.write_JFIF_header = FALSE;
        c.write_Adobe_marker = FALSE;
    }
    c.optimize_coding = TRUE;
    jpeg_mem_dest(&c, &s.Output, &s.OutputSize);
    jpeg_write_coefficients(&c, target);
    jpeg_finish_compress(&c);
    return true;
}

} // namespace

std::vector<std::uint8_t> MergeJpegPieces(const TJpegMergeFrame& frame,
                                          const std::vector<TJpegPiece>& pieces,
                                          std::string& reason) {
    reason.clear();
    if (pieces.empty() || frame.Width == 0 || frame.Height == 0 || frame.Orientation < 1 ||
        frame.Orientation > 8) {
        reason = "no pieces";
        return {};
    }
    TMergeState state;
    state.Source.err = jpeg_std_error(&state.SourceErrors);
    state.SourceErrors.error_exit = OnError;
    state.SourceErrors.output_message = OnMessage;
    state.Source.client_data = &state;
    state.Target.err = jpeg_std_error(&state.TargetErrors);
    state.TargetErrors.error_exit = OnError;
    state.TargetErrors.output_message = OnMessage;
    state.Target.client_data = &state;
    bool merged = false;
    if (!setjmp(state.Jump)) {
        jpeg_create_decompress(&state.Source);
        state.SourceMade = true;
        jpeg_create_compress(&state.Target);
        state.TargetMade = true;
        merged = MergeCoefficients(state, frame, pieces);
    } else {
        state.Reason = state.Message;
    }
    if (!merged) {
        reason = state.Reason ? state.Reason : "libjpeg failed";
    }
    std::vector<std::uint8_t> out;
    if (merged && state.Output) {
        out.assign(state.Output, state.Output + state.OutputSize);
    }
    if (state.TargetMade) {
        jpeg_destroy_compress(&state.Target);
    }
    if (state.SourceMade) {
        jpeg_destroy_decompress(&state.Source);
    }
    std::free(state.Output);
    return out;
}

} // namespace pressglint
