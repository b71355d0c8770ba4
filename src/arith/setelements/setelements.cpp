// Set elements: entries, the mask rule, and the band paths. u8 and s32
// images of at least 128 x 20 and every four-channel image of 20 rows share
// their rows among pool workers; the u8 and three-channel workers hold a WMU
// context and write whole vectors, three-channel rows that do not start on a
// 128-byte boundary staged through the worker's scratch.
#include <algorithm>
#include <bit>
#include <cstring>

#include "arith/setelements/setelements.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_rowdrv.h"

ORV_LOG_FILE("orvikSetZ");

namespace orv {
namespace {

// A format string that both callers of BandPlan::wmu hand over; its two %d conversions, the lock
// result first and the unit count second, are a contract with the code that prints it.
constexpr const char* kLockWarning =
    "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d";

// One call: the destination, its effective stride and the mask when it applies.
struct Target {
    // These fields describe the whole job, so workers can share one const Target and find their
    // rows by index.
    uint8_t* dst;
    uint32_t width, height, stride;
    const uint8_t* mask;  // null when the mask does not apply
    uint32_t maskStride;
    // The offset is computed in size_t because y * stride can pass 32 bits: row 70000 with a
    // stride of 65536 starts at byte 4587520000.
    uint8_t* row(uint32_t y) const { return dst + size_t(y) * stride; }
    const uint8_t* maskRow(uint32_t y) const { return mask ? mask + size_t(y) * maskStride : nullptr; }
};

// Stride default, the checks and the mask rule, shared by every form.
bool prepare(const char* name, void* dst, uint32_t width, uint32_t height, uint32_t& stride, uint32_t pixelBytes,
             const uint8_t* mask, uint32_t maskStride, Target& t) {
    // Zero means packed rows. The reference parameter hands the effective stride back to the
    // caller, which orvSetElementsf32 and orvSetElementsc3f32 rely on when they forward dstStride.
    if (!stride) stride = rowBytes(width, pixelBytes);
    ORV_CHECK(dst, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(height, name, false);
    // The product is taken in 64 bits: 536870912 pixels of 16 bytes need 8589934592 bytes, which
    // would wrap to 0 in 32 bits and let a small stride through. As the stride is itself 32 bits
    // wide, passing this check also proves that width * pixelBytes fits in uint32_t, and the later
    // row-byte products depend on that.
    ORV_CHECK(stride && uint64_t(stride) >= uint64_t(width) * pixelBytes, name, false);
    // A mask whose stride is shorter than the width is dropped rather than rejected, and then the
    // whole image is set. With width 100, a maskStride of 64 or of 0 means no mask.
    const bool maskApplies = mask && width <= maskStride;
    t = Target{static_cast<uint8_t*>(dst), width, height, stride, maskApplies ? mask : nullptr, maskStride};
    return true;
}

// Rows per band of the u8 and three-channel forms: a third of the rows per
// thread, rounded down to even, at least one.
inline uint32_t rowsPerJob(uint32_t height, uint32_t threads) {
    // The division rounds up first and then bit 0 is cleared: 100 rows on 4 threads give per = 12
    // and (100 + 11) / 12 = 9, so bands of 8. For 20 rows on 8 threads the quotient 1 becomes 0
    // and max lifts it back to 1. threads must not be 0, since per is the divisor.
    const uint64_t per = 3 * uint64_t(threads);
    return std::max<uint32_t>(1, uint32_t((height + per - 1) / per) & ~1u);
}

// A value of B bytes repeated over P bytes.
template <uint32_t P>
struct Pattern {
    alignas(128) uint8_t b[P];
    Pattern(const void* value, uint32_t bytes) {
        // The last copy is cut to the space left when bytes does not divide P. bytes must be at
        // least 1, or i would not advance.
        for (uint32_t i = 0; i < P; i += bytes) std::memcpy(b + i, value, std::min(bytes, P - i));
    }
};

// ---- one and four channels ----

enum class Kind { U8, S32, C4U8, C4W };

// The scalar-unit kernels over rows [first, first + rows).
void fillRowsScalar(const Target& t, Kind kind, const uint8_t* pixel, uint32_t first, uint32_t rows) {
    uint8_t* d = t.row(first);
    const uint8_t* m = t.maskRow(first);
    // A u8 pixel has one readable byte, so the four-byte copy is limited to the kinds that own
    // four. C4W passes its 16 bytes by pointer and does not use word.
    uint32_t word = pixel[0];
    if (kind == Kind::S32 || kind == Kind::C4U8) std::memcpy(&word, pixel, 4);
    // The unmasked cases share one 16-byte pattern fill, since pixels of 1, 4 and 16 bytes all
    // divide 16; the masked ones go pixel by pixel, one mask byte each. A Pattern temporary lives
    // until the end of the full expression, so its pointer stays valid through the kernel call.
    switch (kind) {
    case Kind::U8:
        if (m) return set_elem_masked_1byte(d, t.width, rows, t.stride, pixel[0], m, t.maskStride);
        return set_elem_16byte(d, t.width, rows, t.stride, Pattern<16>(pixel, 1).b);
    case Kind::S32:
        if (m) return set_elem_masked_1word(reinterpret_cast<uint32_t*>(d), t.width, rows, t.stride, word, m, t.maskStride);
        return set_elem_16byte(d, t.width * 4, rows, t.stride, Pattern<16>(pixel, 4).b);
    case Kind::C4U8:
        if (m) return set_elem_masked_4bytes(d, t.width, rows, t.stride, word, m, t.maskStride);
        return set_elem_16byte(d, t.width * 4, rows, t.stride, Pattern<16>(pixel, 4).b);
    case Kind::C4W:
        if (m)
            return set_elem_masked_4words(reinterpret_cast<uint32_t*>(d), t.width, rows, t.stride,
                                          reinterpret_cast<const uint32_t*>(Pattern<16>(pixel, 16).b), m, t.maskStride);
        return set_elem_16byte(d, t.width * 16, rows, t.stride, Pattern<16>(pixel, 16).b);
    }
}

// The u8 vector rows: 128-aligned destination and mask rows, whole vectors
// and a predicated tail per row.
void SetElementsu8_rowsWMU(uint8_t* dstRow, uint32_t width, uint32_t rows, uint32_t stride, const uint8_t* valueVector,
                           const uint8_t* maskRow, uint32_t maskStride, uint32_t vlen) {
    const uint32_t nVectors = width / vlen;
    // The mask pointer advances in the masked branch alone, because stepping a null pointer is
    // undefined. Each kernel call gets the full width, so it writes the row's tail as well.
    for (uint32_t r = 0; r < rows; ++r, dstRow += stride) {
        if (maskRow) {
            SetElementsu8ZAligned_wmu_maskSet_asm(dstRow, width, valueVector, vlen, maskRow, nVectors);
            maskRow += maskStride;
        } else {
            SetElementsu8ZAligned_wmu_maskUnSet_asm(dstRow, width, valueVector, vlen, nVectors);
        }
    }
}

// u8 and s32: from 128 x 20 on the pool when units are reserved; the u8
// workers take the vector rows when they hold a context and the rows and
// mask are 128-aligned.
void setSingleChannel(const char* name, const Target& t, Kind kind, const uint8_t* pixel) {
    // The reservation has to outlive runBands below, since the plan is built from it.
    WmuReservation wmu;
    const uint32_t threads = wmu.jobs();
    // Small images are filled on the calling thread: 127 x 1000 and 1000 x 19 stop here, 128 x 20
    // goes on.
    if (t.width < 128 || t.height < 20) return fillRowsScalar(t, kind, pixel, 0, t.height);
    ORV_LOG_RT(2, "Multi-threaded implementation of %s", name);
    if (!wmu.hasUnits()) return fillRowsScalar(t, kind, pixel, 0, t.height);

    BandPlan plan = BandPlan::wmu(kOrvLogFile, wmu, t.height, rowsPerJob(t.height, threads), kLockWarning);
    if (kind != Kind::U8) plan.lock = Lock::None;  // the s32 rows take the scalar unit
    plan.affinity = true;
    // Repeats the first byte of the pixel, which is the whole value for u8; the s32 bands do not
    // read it.
    const Pattern<128> valueVector(pixel, 1);
    // Row y starts at base + y * stride, so base and stride must both be multiples of 128 for
    // every row to be aligned. A base of 256 with a stride of 200 fails, as row 1 starts at 456.
    const bool rowsAligned = allAligned(128, t.dst, t.stride) && (!t.mask || allAligned(128, t.mask, t.maskStride));
    // The lambda captures by reference, so runBands has to finish the bands before it returns.
    // Rows cannot overlap, as the stride covers the row width, so bands of different rows can be
    // written at the same time.
    runBands(plan, [&](const Band& b) {
        // The kind and alignment tests come first, so choosePath is asked just for bands that
        // could use the vector rows. Both branches produce the same pixels, so bands of one image
        // may mix them.
        if (kind == Kind::U8 && rowsAligned && choosePath(b) == Path::Vector)
            SetElementsu8_rowsWMU(t.row(b.first), t.width, b.count, t.stride, valueVector.b, t.maskRow(b.first),
                                  t.maskStride, uint32_t(b.vlen));
        else
            fillRowsScalar(t, kind, pixel, b.first, b.count);
    });
}

// Four channels: from 20 rows on the pool in bands of 20 rows, scalar-unit
// kernels only.
void setFourChannels(const char* name, const Target& t, Kind kind, const uint8_t* pixel) {
    // Width plays no part in this choice, unlike in the other forms: a 1 x 20 image goes to the
    // pool, a 5000 x 19 one stays on the calling thread.
    if (t.height < 20) return fillRowsScalar(t, kind, pixel, 0, t.height);
    ORV_LOG_RT(2, "Multi-threaded implementation of %s", name);
    BandPlan plan = poolPlan(kOrvLogFile, t.height, 20);
    runBands(plan, [&](const Band& b) { fillRowsScalar(t, kind, pixel, b.first, b.count); });
}

// ---- three channels ----

// The phase vectors of a pixel of three E-byte channels: phase k starts at
// channel k; each holds `bytes` bytes of the repeating pattern.
template <uint32_t Bytes>
struct Phases {
    // Three arrays are needed because neither 64 nor 128 is a multiple of 3, so the vectors of a
    // row start at changing channels.
    alignas(128) uint8_t v[3][Bytes];
    Phases(const uint8_t* pixel, uint32_t elem) {
        // For the u8 pixel 10, 20, 30 the phases read 10 20 30 10, then 20 30 10 20, then 30 10 20
        // 30, and so on. Bytes has to be a multiple of elem, or the last copy would run past the
        // array; 128 with 1 and 512 with 4 satisfy that.
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < Bytes; i += elem) std::memcpy(v[k] + i, pixel + ((i / elem + k) % 3) * elem, elem);
    }
};

// The three-channel rows of one band on the vector path. Words: 32-bit
// channels (one expanded mask byte per word). The slice holds the expanded
// mask, a staged destination row and a staged mask row.
struct C3Slice {
    uint8_t* emask;
    // Holds the whole vectors of a misaligned row and later, from its start again, the row's tail.
    uint8_t* dstStage;
    // Holds a misaligned mask row until it is expanded, then possibly the mask bytes of the tail.
    uint8_t* maskStage;
};

// The width is rounded up to 128 before tripling because the expansion writes full vectors: width
// 200 becomes 256 and so 768 bytes, although 600 of them carry mask values.
uint64_t c3AreaBytes(uint32_t width) { return 3 * ((uint64_t(width) + 127) / 128 * 128); }

// The offsets are multiples of 128, so the three areas are aligned to 128 whenever the slice is.
// For 200 u8 pixels they start at 0, 768 and 768 + 640 = 1408.
C3Slice c3Slice(uint8_t* slice, const Target& t, uint32_t pixelBytes) {
    const uint64_t e = c3AreaBytes(t.width);
    const uint64_t d = (uint64_t(t.width) * pixelBytes + 127) / 128 * 128;
    return C3Slice{slice, slice + e, slice + e + d};
}

// Scratch per worker of the three-channel vector path; 0 when it cannot be had.
uint32_t c3SliceBytes(const Target& t, uint32_t pixelBytes, uint32_t jobs) {
    // The sum has to match the layout in c3Slice: 200 u8 pixels need 768 + 640 + 256 = 1664 bytes.
    const uint64_t bytes =
        c3AreaBytes(t.width) + (uint64_t(t.width) * pixelBytes + 127) / 128 * 128 + (uint64_t(t.width) + 127) / 128 * 128;
    // The total over the workers must fit in 32 bits. When it does not, 0 makes setThreeChannels
    // use the scalar rows.
    return bytes * jobs > UINT32_MAX ? 0 : uint32_t(bytes);
}

void c3RowsWMU(const Target& t, bool words, const uint8_t* const phase[3], uint32_t first, uint32_t rows,
               uint32_t vlen, uint8_t* slice) {
    const uint32_t pixelBytes = words ? 12 : 3;
    const uint32_t rowBytes = t.width * pixelBytes;
    // For 200 u8 pixels and vlen 128, 600 bytes make 4 vectors and a tail of 88.
    const uint32_t nVec = rowBytes / vlen, tail = rowBytes - nVec * vlen;
    const uint32_t E = words ? vlen / 4 : vlen;  // mask bytes per vector
    // Entry k is the channel at which vector k starts. 128 bytes leave 2 modulo 3, so vectors
    // start at channels 0, 2, 1; 64 bytes leave 1, which gives 0, 1, 2. Word vectors of 32 and 16
    // channels have the same remainders.
    static constexpr uint8_t kOrder128[3] = {0, 2, 1}, kOrder64[3] = {0, 1, 2};
    const uint8_t* order = vlen == 128 ? kOrder128 : kOrder64;
    // Without a mask every row is the pixel repeated: the host's vectors
    // write it in place at any alignment, rows without a gap as one run.
    if (!t.mask) return fillPixelRows(t.row(first), rowBytes, rows, t.stride, phase[0], pixelBytes);
    // A mask is present from here on and the slice is used, so it must hold c3SliceBytes bytes.
    const C3Slice s = c3Slice(slice, t, pixelBytes);

    // The scratch areas are reused for each row, so staged results are copied back before the next
    // row begins.
    for (uint32_t r = first; r < first + rows; ++r) {
        uint8_t* d = t.row(r);
        const uint8_t* m = t.maskRow(r);
        if (!aligned(m, 128)) {
            wmuCopyRowToAligned(m, t.width, t.maskStride, vlen, s.maskStage, 0);
            m = s.maskStage;
        }
        // The three controls of vlen bytes lie one after another in the table, hence ctl, ctl +
        // vlen and ctl + 2 * vlen.
        const uint8_t* ctl = vlen == 128 ? &setElementsc3ExpandCtl128[0][0] : &setElementsc3ExpandCtl64[0][0];
        (words && vlen == 64 ? setExpandedMaskc3s32_64B : setExpandedMaskc3_128B)(m, s.emask, t.width, vlen, ctl,
                                                                               ctl + vlen, ctl + 2 * vlen);
        const uint8_t* em = s.emask;
        const bool staged = !aligned(d, 128);
        uint8_t* out = staged ? s.dstStage : d;
        // Masked rows are staged with their contents, so unselected elements keep them.
        if (staged) wmuCopyRowToAligned(d, nVec * vlen, 0, vlen, out, 0);
        // These kernels divide rowBytes by the vector length and write whole vectors, so they
        // leave the bytes of out past nVec * vlen alone.
        if (words)
            (vlen == 128 ? SetElementsc3s32ZAligned_wmu128B_maskSet_asm : SetElementsc3s32ZAligned_wmu64B_maskSet_asm)(
                out, rowBytes, phase[0], phase[1], phase[2], vlen, em);
        else if (vlen == 128)
            SetElementsc3u8ZAligned_wmu128B_maskSet_asm(out, rowBytes, phase[0], phase[1], phase[2], em, 0);
        else
            SetElementsc3u8ZAligned_wmu64B_maskSet_asm(out, rowBytes, phase[0], phase[1], phase[2], vlen, em);
        // The copy back comes before the tail step, which may reuse dstStage from its start.
        if (staged) wmuCopyRowFromAligned(out, nVec * vlen, 0, vlen, d, 0);
        if (!tail) continue;

        // The last, partial vector continues the phase sequence.
        const uint8_t* value = phase[order[nVec % 3]];
        const uint8_t* tailMask = em + size_t(nVec) * E;
        // A word tail can have its mask between vector boundaries: width 139 at vlen 128 gives
        // 1668 bytes, 13 vectors and a 4-byte tail whose mask starts at 13 * 32 = 416. maskStage
        // may be overwritten, as the row's mask is already expanded into emask.
        if (!aligned(tailMask, vlen)) {
            std::memcpy(s.maskStage, tailMask, words ? tail / 4 : tail);
            tailMask = s.maskStage;
        }
        uint8_t* pos = d + size_t(nVec) * vlen;
        // An aligned row can still have a misaligned tail, since an odd number of 64-byte vectors
        // ends on a multiple of 64 that is not one of 128.
        uint8_t* at = aligned(pos, 128) ? pos : s.dstStage;
        // The old contents go in first, so that copying the tail back leaves unselected channels
        // as they were.
        if (at != pos) std::memcpy(at, pos, tail);
        (words ? SetElementsc3s32ZAligned_wmu_maskSet_asm_setPredicate
               : SetElementsc3u8ZAligned_wmu_maskSet_asm_setPredicate)(at, tail, value, vlen, tailMask);
        if (at != pos) std::memcpy(pos, at, tail);
    }
}

// The scalar-unit kernels of the three-channel forms over rows [first, first + rows).
void c3RowsScalar(const Target& t, bool words, const uint8_t* pixel, uint32_t first, uint32_t rows) {
    uint8_t* d = t.row(first);
    const uint8_t* m = t.maskRow(first);
    const uint32_t pixelBytes = words ? 12 : 3;
    if (m && words)
        return set_elem_masked_3words(reinterpret_cast<uint32_t*>(d), t.width, rows, t.stride,
                                      reinterpret_cast<const uint32_t*>(Pattern<12>(pixel, 12).b), m, t.maskStride);
    if (m) {
        // Channel 0 sits in the low byte, so 1, 2, 3 pack to 0x01030201; the three-byte kernel
        // writes the low three bytes and drops the top one. The cast keeps the shift by 24
        // unsigned, as a promoted int would reach its sign bit for values from 128 up.
        const uint32_t word = pixel[0] | pixel[1] << 8 | pixel[2] << 16 | uint32_t(pixel[0]) << 24;
        return set_elem_masked_3bytes(d, t.width, rows, t.stride, word, m, t.maskStride);
    }
    // Twelve bytes hold four u8 pixels or one word pixel, so one fill serves both.
    set_elem_12byte(d, t.width * pixelBytes, rows, t.stride, Pattern<12>(pixel, pixelBytes).b);
}

// PhaseBytes is the length of each phase vector and must cover the vlen of a band. The image runs
// in bands that pick the vector or the scalar rows, and falls back to one scalar pass when the
// bands cannot run.
template <uint32_t PhaseBytes>
void setThreeChannels(const char* name, const Target& t, bool words, const uint8_t* pixel) {
    WmuReservation wmu;
    const uint32_t threads = wmu.jobs();
    if (t.width < 128 || t.height < 20) return c3RowsScalar(t, words, pixel, 0, t.height);
    ORV_LOG_RT(2, "Multi-threaded implementation of %s", name);
    const uint32_t pixelBytes = words ? 12 : 3;
    // Sized with the thread count the reservation reports, and for masked and unmasked calls
    // alike, although the unmasked rows do not touch the scratch.
    const uint32_t slice = c3SliceBytes(t, pixelBytes, threads);
    if (!wmu.hasUnits()) return c3RowsScalar(t, words, pixel, 0, t.height);

    // pixelBytes / 3 is the channel size, 1 or 4. The workers read these vectors through phase, so
    // they must stay on this stack until runBands is done.
    const Phases<PhaseBytes> phases(pixel, pixelBytes / 3);
    const uint8_t* const phase[3] = {phases.v[0], phases.v[1], phases.v[2]};
    BandPlan plan = BandPlan::wmu(kOrvLogFile, wmu, t.height, words ? 20 : rowsPerJob(t.height, threads), kLockWarning);
    plan.scratchPerWorker = slice;
    plan.affinity = true;
    // With a slice of 0 the bands are skipped and a default BandResult stands in, so both failures
    // meet in the one test below.
    const BandResult res = slice ? runBands(plan,
                                            [&](const Band& b) {
                                                if (choosePath(b, true) == Path::Vector)
                                                    c3RowsWMU(t, words, phase, b.first, b.count, uint32_t(b.vlen),
                                                              b.scratch);
                                                else
                                                    c3RowsScalar(t, words, pixel, b.first, b.count);
                                            })
                                 : BandResult{};
    // The fallback starts again at row 0. Setting a row twice gives the same result, since a
    // selected pixel receives the same constant each time.
    if (!res.ran) {
        ORV_LOG(3, "Failed to allocate memory for scratch buffer for %s. Falling back to scalar implementation", name);
        c3RowsScalar(t, words, pixel, 0, t.height);
    }
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvSetElementsu8(uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                uint8_t value, const uint8_t* mask, uint32_t maskStride) {
    static const char* const name = "orvSetElementsu8";
    // Logged before prepare, so a dstStride of 0 appears as given and not as the packed default.
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value=%d, mask=%p, maskStride=%d", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value, (const void*)mask,
               (int)maskStride);
    Target t;
    // A failed check ends the call before dst is written, and the void return gives the caller no
    // status.
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 1, mask, maskStride, t)) return;
    // value is a parameter, so its address serves as a one-byte pixel that stays valid until
    // setSingleChannel returns.
    setSingleChannel(name, t, Kind::U8, &value);
}

ORVIK_API void orvSetElementss32(int32_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                 int32_t value, const uint8_t* mask, uint32_t maskStride) {
    static const char* const name = "orvSetElementss32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value=%d, mask=%p, maskStride=%d", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value, (const void*)mask,
               (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 4, mask, maskStride, t)) return;
    setSingleChannel(name, t, Kind::S32, reinterpret_cast<const uint8_t*>(&value));
}

ORVIK_API void orvSetElementsf32(float* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, float value,
                                 const uint8_t* mask, uint32_t maskStride) {
    static const char* const name = "orvSetElementsf32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value=%f, mask=%p, maskStride=%d", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (double)value, (const void*)mask,
               (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 4, mask, maskStride, t)) return;
    // The bits move unchanged, which keeps NaN payloads and the sign of -0.0.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // Tall images go through orvSetElementss32, which logs, checks and tests the width itself.
    // dstStride is already non-zero here, so the second prepare leaves it alone, and the mask rule
    // comes out the same there.
    if (dstHeight >= 20) {
        ORV_LOG_RT(2, "Multi-threaded implementation of %s", name);
        orvSetElementss32(reinterpret_cast<int32_t*>(dst), dstWidth, dstHeight, dstStride, int32_t(bits), mask,
                          maskStride);
        return;
    }
    fillRowsScalar(t, Kind::S32, reinterpret_cast<const uint8_t*>(&bits), 0, dstHeight);
}

ORVIK_API void orvSetElementsc4u8(uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                                  const uint8_t* mask, uint32_t maskStride) {
    static const char* const name = "orvSetElementsc4u8";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%d, value2=%d, value3=%d, value4=%d",
               name, (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value1, (int)value2, (int)value3,
               (int)value4);
    ORV_LOG_RT(1, "%s:mask=%p, maskStride=%d", name, (const void*)mask, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 4, mask, maskStride, t)) return;
    // value1 lands at the lowest address of each pixel, and one mask byte decides all four
    // channels together.
    const uint8_t pixel[4] = {value1, value2, value3, value4};
    setFourChannels(name, t, Kind::C4U8, pixel);
}

ORVIK_API void orvSetElementsc4s32(int32_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                   const uint8_t* mask, uint32_t maskStride) {
    static const char* const name = "orvSetElementsc4s32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%d, value2=%d, value3=%d, value4=%d",
               name, (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value1, (int)value2, (int)value3,
               (int)value4);
    ORV_LOG_RT(1, "%s:mask=%p, maskStride=%d", name, (const void*)mask, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 16, mask, maskStride, t)) return;
    // Kind::C4W copies the 16 bytes as they are, so integers and floats can share it.
    const int32_t pixel[4] = {value1, value2, value3, value4};
    setFourChannels(name, t, Kind::C4W, reinterpret_cast<const uint8_t*>(pixel));
}

ORVIK_API void orvSetElementsc4f32(float* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   float value1, float value2, float value3, float value4, const uint8_t* mask,
                                   uint32_t maskStride) {
    static const char* const name = "orvSetElementsc4f32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%f, value2=%f, value3=%f, value4=%f",
               name, (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (double)value1, (double)value2,
               (double)value3, (double)value4);
    ORV_LOG_RT(1, "%s:mask=%p, maskStride=%d", name, (const void*)mask, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 16, mask, maskStride, t)) return;
    const float pixel[4] = {value1, value2, value3, value4};
    setFourChannels(name, t, Kind::C4W, reinterpret_cast<const uint8_t*>(pixel));
}

ORVIK_API void orvSetElementsc3u8(uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  uint8_t value1, uint8_t value2, uint8_t value3, const uint8_t* mask,
                                  uint32_t maskStride) {
    static const char* const name = "orvSetElementsc3u8";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%d, value2=%d, value3=%d, mask=%p", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value1, (int)value2, (int)value3,
               (const void*)mask);
    ORV_LOG_RT(1, "%s:maskStride=%d", name, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 3, mask, maskStride, t)) return;
    // Just three bytes are readable here, which is why c3RowsScalar packs its word byte by byte.
    const uint8_t pixel[3] = {value1, value2, value3};
    setThreeChannels<128>(name, t, false, pixel);
}

ORVIK_API void orvSetElementsc3s32(int32_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   int32_t value1, int32_t value2, int32_t value3, const uint8_t* mask,
                                   uint32_t maskStride) {
    static const char* const name = "orvSetElementsc3s32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%d, value2=%d, value3=%d, mask=%p", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (int)value1, (int)value2, (int)value3,
               (const void*)mask);
    ORV_LOG_RT(1, "%s:maskStride=%d", name, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 12, mask, maskStride, t)) return;
    const int32_t pixel[3] = {value1, value2, value3};
    // The flag selects 12-byte pixels of 32-bit channels.
    setThreeChannels<512>(name, t, true, reinterpret_cast<const uint8_t*>(pixel));
}

ORVIK_API void orvSetElementsc3f32(float* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   float value1, float value2, float value3, const uint8_t* mask,
                                   uint32_t maskStride) {
    static const char* const name = "orvSetElementsc3f32";
    ORV_LOG_RT(1, "%s:dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d, value1=%f, value2=%f, value3=%f, mask=%p", name,
               (void*)dst, (int)dstWidth, (int)dstHeight, (int)dstStride, (double)value1, (double)value2,
               (double)value3, (const void*)mask);
    ORV_LOG_RT(1, "%s:maskStride=%d", name, (int)maskStride);
    Target t;
    if (!prepare(name, dst, dstWidth, dstHeight, dstStride, 12, mask, maskStride, t)) return;
    const float pixel[3] = {value1, value2, value3};
    // Repeats the size test of setThreeChannels, so small images go straight to the scalar rows
    // while the others enter the s32 form with the same channel bits and the effective stride.
    if (dstWidth >= 128 && dstHeight >= 20) {
        ORV_LOG_RT(2, "Multi-threaded implementation of %s", name);
        orvSetElementsc3s32(reinterpret_cast<int32_t*>(dst), dstWidth, dstHeight, dstStride,
                            std::bit_cast<int32_t>(pixel[0]), std::bit_cast<int32_t>(pixel[1]),
                            std::bit_cast<int32_t>(pixel[2]), mask, maskStride);
        return;
    }
    c3RowsScalar(t, true, reinterpret_cast<const uint8_t*>(pixel), 0, dstHeight);
}

}  // extern "C"
