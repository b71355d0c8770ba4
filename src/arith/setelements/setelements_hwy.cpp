// Set-elements vector rows, dispatched per CPU: the value copied, or selected
// against the destination by the mask bytes (widened to words for 32-bit
// elements), through the shared row loop; and the WMU row kernels built on
// them, one VLEN-byte vector at a time.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further CPU target being built, so it must
// name this very file. The code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is thereby
// compiled once per target, each time into that target's own namespace.
#define HWY_TARGET_INCLUDE "arith/setelements/setelements_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "arith/setelements/setelements.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SetBytes(uint8_t* out, size_t n, const uint8_t* val, const uint8_t* mask) {
    if (!mask) {
        LanewiseRow<uint8_t>(n, [](auto, auto v) { return v; }, out, val);
        return;
    }
    // A mask byte of 0 keeps cur, the destination's own byte. That is why out is passed twice,
    // once to write and once as the first source.
    LanewiseRow<uint8_t>(
        n, [](auto d, auto cur, auto v, auto m) { return hn::IfThenElse(hn::Eq(m, hn::Zero(d)), cur, v); }, out, out,
        val, mask);
}

// out = mask byte != 0 ? val : cur, per 32-bit word.
struct MaskedWordOp {
    hn::ScalableTag<uint32_t> d;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(uint32_t* out, const uint32_t* cur, const uint32_t* val, const uint8_t* m) const {
        // d8 has as many lanes as d but of one byte each, so a step over N words loads N mask
        // bytes, which PromoteTo widens for the compare.
        const hn::Rebind<uint8_t, decltype(d)> d8;
        // sel is true where the mask byte is 0, so it marks the words that keep cur.
        const auto sel = hn::Eq(hn::PromoteTo(d, hn::LoadU(d8, m)), hn::Zero(d));
        hn::StoreU(hn::IfThenElse(sel, hn::LoadU(d, cur), hn::LoadU(d, val)), d, out);
    }
};

void SetWords(uint8_t* out, size_t words, const uint8_t* val, const uint8_t* mask) {
    auto* o = reinterpret_cast<uint32_t*>(out);
    const auto* v = reinterpret_cast<const uint32_t*>(val);
    if (!mask) {
        LanewiseRow<uint32_t>(words, [](auto, auto x) { return x; }, o, v);
        return;
    }
    // The destination doubles as the source of the current contents; words counts 32-bit elements,
    // and the mask has one byte for each.
    RowLoop(words, MaskedWordOp{}, o, static_cast<const uint32_t*>(o), v, mask);
}

// A uniform row: one value in every element, or in the selected ones. The
// row loop's first source is the destination itself, read only where the
// mask asks for the current contents.
template <class T>
struct FillOp {
    hn::ScalableTag<T> d;
    hn::Vec<hn::ScalableTag<T>> v;
    size_t lanes() const { return hn::Lanes(d); }
    // The unnamed parameter is the source the row loop passes; a plain fill ignores it.
    HWY_INLINE void operator()(T* out, const T*) const { hn::StoreU(v, d, out); }
};

// For elements wider than a byte the mask is loaded as bytes and widened, so that the compare
// yields one result per element.
template <class T>
struct MaskedFillOp {
    hn::ScalableTag<T> d;
    hn::Vec<hn::ScalableTag<T>> v;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(T* out, const T* cur, const uint8_t* m) const {
        const hn::Rebind<uint8_t, decltype(d)> d8;
        const auto keep = hn::Eq(hn::PromoteTo(d, hn::LoadU(d8, m)), hn::Zero(d));
        hn::StoreU(hn::IfThenElse(keep, hn::LoadU(d, cur), v), d, out);
    }
};

// Bytes need their own version because PromoteTo goes to a wider lane type; here the mask lanes
// already match the elements and are compared directly.
template <>
struct MaskedFillOp<uint8_t> {
    hn::ScalableTag<uint8_t> d;
    hn::Vec<hn::ScalableTag<uint8_t>> v;
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(uint8_t* out, const uint8_t* cur, const uint8_t* m) const {
        hn::StoreU(hn::IfThenElse(hn::Eq(hn::LoadU(d, m), hn::Zero(d)), hn::LoadU(d, cur), v), d, out);
    }
};

// elems counts elements of T, so a row of 256 bytes is 256 elements as bytes and 64 as words. The
// value is broadcast once, before the loop, and a null mask picks the op that ignores the old
// contents.
template <class T>
void FillRowT(uint8_t* dst, size_t elems, T value, const uint8_t* mask) {
    T* out = reinterpret_cast<T*>(dst);
    const hn::ScalableTag<T> d;
    if (mask)
        RowLoop(elems, MaskedFillOp<T>{d, hn::Set(d, value)}, out, static_cast<const T*>(out), mask);
    else
        RowLoop(elems, FillOp<T>{d, hn::Set(d, value)}, out, static_cast<const T*>(out));
}
// FillRowBytes and FillRowWords give HWY_EXPORT plain, non-template names, one per element size.
void FillRowBytes(uint8_t* dst, size_t n, uint8_t value, const uint8_t* mask) { FillRowT<uint8_t>(dst, n, value, mask); }
void FillRowWords(uint8_t* dst, size_t words, uint32_t value, const uint8_t* mask) {
    FillRowT<uint32_t>(dst, words, value, mask);
}

// The three-channel mask expansion out[j] = mask[j / 3] (0 past count), for
// j < outBytes: each 16-byte block of output takes its 6 source bytes from
// one 16-byte load through one of three byte shuffles (16 = 1 modulo 3).
void ExpandMask3(const uint8_t* mask, size_t count, uint8_t* out, size_t outBytes) {
    // j is shared by both loops: the vector loop goes as far as it may and the byte loop finishes.
    // On HWY_SCALAR, whose vectors have a single lane, the byte loop does all the work.
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::FixedTag<uint8_t, 16> d;
    // Row r serves the blocks whose start j has j % 3 = r. For j = 16, r is 1 and the load starts
    // at mask[5]; the indices 0, 0, 1 give out[16] = out[17] = mask[5] and out[18] = mask[6], as j
    // / 3 demands. The largest index is (2 + 15) / 3 = 5.
    HWY_ALIGN uint8_t shuffles[3][16];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t t = 0; t < 16; ++t) shuffles[r][t] = uint8_t((r + t) / 3);
    // The second condition keeps the 16-byte load within count, even though the shuffle uses at
    // most 6 of those bytes. The loop can therefore stop well before outBytes.
    for (; j + 16 <= outBytes && j / 3 + 16 <= count; j += 16)
        hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, mask + j / 3), hn::Load(d, shuffles[j % 3])), d, out + j);
#endif
    // Positions past the last mask byte get 0, which means unselected, so the padding up to a
    // whole vector cannot cause a write.
    for (; j < outBytes; ++j) out[j] = j / 3 < count ? mask[j / 3] : 0;
}

// Rows of a pattern that repeats every `period` bytes (a whole number of
// native vectors): each step stores the pattern's next vector, or selects it
// against the destination by the mask. The row loop calls the op in order
// along the row, so the op keeps its place in the pattern.
template <class T>
struct PatternOp {
    hn::ScalableTag<T> d;
    const uint8_t* pattern;
    // Has to be a multiple of the native vector size: Next wraps when off equals period exactly,
    // and would otherwise read past the pattern.
    size_t period;
    // mutable because Next and the call operators are const.
    mutable size_t off = 0;
    size_t lanes() const { return hn::Lanes(d); }
    // Each operator calls this once per step, even when the mask selects nothing, so the place in
    // the pattern stays tied to the place in the row.
    HWY_INLINE hn::Vec<hn::ScalableTag<T>> Next() const {
        const auto v = hn::LoadU(d, reinterpret_cast<const T*>(pattern + off));
        off += hn::Lanes(d) * sizeof(T);
        if (off == period) off = 0;
        return v;
    }
    HWY_INLINE void operator()(T* out, const T*) const { hn::StoreU(Next(), d, out); }
    HWY_INLINE void operator()(T* out, const T* cur, const uint8_t* m) const {
        const auto v = Next();
        // Byte elements compare the mask lanes directly; wider elements need the mask promoted
        // first.
        if constexpr (sizeof(T) == 1) {
            hn::StoreU(hn::IfThenElse(hn::Eq(hn::LoadU(d, m), hn::Zero(d)), hn::LoadU(d, cur), v), d, out);
        } else {
            const hn::Rebind<uint8_t, decltype(d)> d8;
            const auto keep = hn::Eq(hn::PromoteTo(d, hn::LoadU(d8, m)), hn::Zero(d));
            hn::StoreU(hn::IfThenElse(keep, hn::LoadU(d, cur), v), d, out);
        }
    }
};

template <class T>
void PatternRow(uint8_t* dst, size_t elems, const uint8_t* pattern, size_t period, const uint8_t* mask) {
    T* out = reinterpret_cast<T*>(dst);
    // A fresh op per call starts at offset 0, which anchors the pattern at dst.
    const PatternOp<T> op{hn::ScalableTag<T>(), pattern, period};
    if (mask)
        RowLoop(elems, op, out, static_cast<const T*>(out), mask);
    else
        RowLoop(elems, op, out, static_cast<const T*>(out));
}

// Whole VLEN-byte vectors, vector k from phase[order[k % 3]]: one pattern of
// three vectors along the row.
void SetVectors(uint8_t* dst, uint32_t vectors, uint32_t VLEN, const uint8_t* const phase[3], const uint8_t order[3],
                const uint8_t* mask, bool words) {
    const size_t period = 3 * size_t(VLEN);
    HWY_ALIGN uint8_t pattern[3 * 128];
    // The pattern route needs a period that fits the buffer and is a whole number of native
    // vectors. VLEN 64 gives 192 bytes, which suits 16-, 32- and 64-byte vectors but not 128-byte
    // ones, as 192 % 128 = 64.
    if (period > sizeof pattern || period % hn::Lanes(hn::ScalableTag<uint8_t>()) != 0) {
        // Not a length the vectors divide: vector by vector.
        const uint32_t maskStep = words ? VLEN / 4 : VLEN;
        // Here the phase is looked up for each vector. Word vectors use VLEN / 4 mask bytes, so
        // vector 2 of length 64 starts at mask byte 32.
        for (uint32_t k = 0; k < vectors; ++k) {
            uint8_t* out = dst + size_t(k) * VLEN;
            const uint8_t* m = mask ? mask + size_t(k) * maskStep : nullptr;
            if (words)
                SetWords(out, VLEN / 4, phase[order[k % 3]], m);
            else
                SetBytes(out, VLEN, phase[order[k % 3]], m);
        }
        return;
    }
    // The order is applied once, here: with 0, 2, 1 the buffer holds phase 0, phase 2 and phase 1,
    // and the row loop no longer has to look at k % 3. Each phase needs VLEN readable bytes.
    for (uint32_t k = 0; k < 3; ++k) std::memcpy(pattern + k * size_t(VLEN), phase[order[k]], VLEN);
    // Counts whole vectors, so a partial vector at the end of the row is left to the caller.
    const size_t bytes = size_t(vectors) * VLEN;
    if (words)
        PatternRow<uint32_t>(dst, bytes / 4, pattern, period, mask);
    else
        PatternRow<uint8_t>(dst, bytes, pattern, period, mask);
}

// Rows of a repeated three-element pixel. Three native vectors hold a whole
// number of pixels (their bytes are a multiple of twelve), so the rows are
// those three registers stored in turn, the last part of a period copied
// from them; rows that follow each other without a gap are one run.
void FillPixelRows(uint8_t* dst, uint32_t rowBytes, uint32_t rows, uint32_t stride, const uint8_t* pixel,
                   uint32_t pixelBytes) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    HWY_ALIGN uint8_t pattern[3 * HWY_MAX_BYTES];
    // The pattern is built from one pixel, so the source needs no more than pixelBytes readable
    // bytes.
    for (size_t i = 0; i < 3 * N; ++i) pattern[i] = pixel[i % pixelBytes];
    if (3 * N % pixelBytes != 0) {  // single-lane vectors: the twelve-byte pattern fill
        // With N = 1 the three registers hold 3 bytes: enough for a u8 pixel, which goes on below,
        // but not for a 12-byte pixel, which ends up here.
        for (size_t i = 0; i < 12; ++i) pattern[i] = pixel[i % pixelBytes];
        set_elem_12byte(dst, rowBytes, rows, stride, pattern);
        return;
    }
    const auto a = hn::Load(d, pattern), b = hn::Load(d, pattern + N), c = hn::Load(d, pattern + 2 * N);
    // x advances by whole periods, so the rest, shorter than 3 * N, restarts at the pattern's
    // first byte. With N = 32 a period is 96 bytes, which is 32 u8 pixels or 8 word pixels.
    const auto run = [&](uint8_t* out, size_t n) {
        size_t x = 0;
        for (; x + 3 * N <= n; x += 3 * N) {
            hn::StoreU(a, d, out + x);
            hn::StoreU(b, d, out + x + N);
            hn::StoreU(c, d, out + x + 2 * N);
        }
        std::memcpy(out + x, pattern, n - x);
    };
    // Joining the rows relies on each row holding a whole number of pixels: the next row then
    // begins with channel 0 just where the run has come to it. The total is taken in size_t, as a
    // whole image may pass 32 bits.
    if (stride == rowBytes) {
        run(dst, size_t(rowBytes) * rows);
        return;
    }
    // With a gap, each row starts the pattern afresh and the bytes between rows are not written.
    for (uint32_t r = 0; r < rows; ++r) run(dst + size_t(r) * stride, rowBytes);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Each HWY_EXPORT builds a table of the per-target versions, from which HWY_DYNAMIC_DISPATCH picks
// one at run time to suit the CPU. HWY_ONCE limits this half to a single compilation; without it
// these functions would be defined once per target.
HWY_EXPORT(SetBytes);
HWY_EXPORT(SetWords);
HWY_EXPORT(SetVectors);
HWY_EXPORT(FillRowBytes);
HWY_EXPORT(FillRowWords);
HWY_EXPORT(ExpandMask3);
HWY_EXPORT(FillPixelRows);

// This and the next wrappers are ordinary functions, so their callers need neither Highway types
// nor a target namespace.
void setBytes(uint8_t* out, size_t n, const uint8_t* val, const uint8_t* mask) {
    HWY_DYNAMIC_DISPATCH(SetBytes)(out, n, val, mask);
}
void setWords(uint8_t* out, size_t words, const uint8_t* val, const uint8_t* mask) {
    HWY_DYNAMIC_DISPATCH(SetWords)(out, words, val, mask);
}

void setVectors(uint8_t* dst, uint32_t vectors, uint32_t VLEN, const uint8_t* const phase[3], const uint8_t order[3],
                const uint8_t* mask, bool words) {
    HWY_DYNAMIC_DISPATCH(SetVectors)(dst, vectors, VLEN, phase, order, mask, words);
}

void fillPixelRows(uint8_t* dst, uint32_t rowBytes, uint32_t rows, uint32_t stride, const uint8_t* pixel,
                   uint32_t pixelBytes) {
    HWY_DYNAMIC_DISPATCH(FillPixelRows)(dst, rowBytes, rows, stride, pixel, pixelBytes);
}

namespace {

constexpr uint8_t kOrder128[3] = {0, 2, 1};  // 128 bytes and 32 words are 2 modulo 3
constexpr uint8_t kOrder64[3] = {0, 1, 2};   // 64 bytes and 16 words are 1 modulo 3

// Lengths other than 128 get the 64-byte order, which holds for a length that leaves 1 modulo 3.
inline const uint8_t* orderOf(uint32_t VLEN) { return VLEN == 128 ? kOrder128 : kOrder64; }

// A uniform row of n bytes: the value vector holds one value in every byte
// (u8) or every word (s32), so the whole row is one fill.
void uniformRow(uint8_t* dst, uint32_t n, const uint8_t* vv, const uint8_t* mask, bool words) {
    // n is in bytes for both forms. Just the first element of vv is read, and memcpy fetches the
    // word without asking for alignment.
    if (words) {
        uint32_t v;
        std::memcpy(&v, vv, 4);
        HWY_DYNAMIC_DISPATCH(FillRowWords)(dst, n / 4, v, mask);
    } else {
        HWY_DYNAMIC_DISPATCH(FillRowBytes)(dst, n, vv[0], mask);
    }
}

void c3Vectors(uint8_t* dst, uint32_t n, const uint8_t* P0, const uint8_t* P1, const uint8_t* P2, uint32_t VLEN,
               const uint8_t* mask, bool words) {
    // n / VLEN drops the partial vector at the end of a row. The setPredicate functions write that
    // part, with a phase vector chosen by their caller.
    const uint8_t* const phase[3] = {P0, P1, P2};
    setVectors(dst, n / VLEN, VLEN, phase, orderOf(VLEN), mask, words);
}

// Left by setVDeltaRegisters for the unmasked 128-byte u8 kernel. The pointers are per thread, so
// both calls must come from the same thread, in that order, and the vectors pointed to have to
// stay alive in between.
thread_local const uint8_t* tDelta[3];

void expandMask(const uint8_t* mask, uint8_t* out, uint32_t count, uint32_t VLEN, const uint8_t* const ctl[3]) {
    // Rounds up to whole vectors, and an empty mask still yields one group of zeros. A count of
    // 200 with VLEN 128 gives 2 vectors and 3 * 2 * 128 = 768 output bytes, so out needs room for
    // the rounded size.
    const uint32_t vectors = count ? (count + VLEN - 1) / VLEN : 1;
    const uint8_t* standard = VLEN == 128 ? &setElementsc3ExpandCtl128[0][0] : VLEN == 64 ? &setElementsc3ExpandCtl64[0][0] : nullptr;
    // ExpandMask3 computes j / 3 and does not look at the controls, so it may stand in for them
    // after a byte-for-byte match with the table for this VLEN. Other lengths have no table and
    // take the general loop.
    bool isStandard = standard != nullptr;
    for (uint32_t k = 0; k < 3 && isStandard; ++k) isStandard = !std::memcmp(ctl[k], standard + k * VLEN, VLEN);
    if (isStandard) {  // the controls of the three-channel functions: byte j from mask byte j / 3
        HWY_DYNAMIC_DISPATCH(ExpandMask3)(mask, count, out, 3 * size_t(vectors) * VLEN);
        return;
    }
    // Other controls are followed literally: each group of three output vectors draws on one block
    // of the mask starting at v * VLEN, and an index at or past count gives 0.
    for (uint32_t v = 0; v < vectors; ++v)
        for (uint32_t k = 0; k < 3; ++k) {
            uint8_t* o = out + (3 * size_t(v) + k) * VLEN;
            for (uint32_t i = 0; i < VLEN; ++i) {
                const size_t idx = size_t(v) * VLEN + ctl[k][i];
                o[i] = idx < count ? mask[idx] : 0;
            }
        }
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// Expansion controls: byte i of control k selects mask byte (k * VLEN + i) / 3.
const uint8_t setElementsc3ExpandCtl128[3][128] = {
    {
     0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
     10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 21,
     21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31,
     32, 32, 32, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 40, 40, 40, 41, 41, 41, 42, 42},
    {
     42, 43, 43, 43, 44, 44, 44, 45, 45, 45, 46, 46, 46, 47, 47, 47, 48, 48, 48, 49, 49, 49, 50, 50, 50, 51, 51, 51, 52, 52, 52, 53,
     53, 53, 54, 54, 54, 55, 55, 55, 56, 56, 56, 57, 57, 57, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61, 62, 62, 62, 63, 63, 63,
     64, 64, 64, 65, 65, 65, 66, 66, 66, 67, 67, 67, 68, 68, 68, 69, 69, 69, 70, 70, 70, 71, 71, 71, 72, 72, 72, 73, 73, 73, 74, 74,
     74, 75, 75, 75, 76, 76, 76, 77, 77, 77, 78, 78, 78, 79, 79, 79, 80, 80, 80, 81, 81, 81, 82, 82, 82, 83, 83, 83, 84, 84, 84, 85},
    {
     85, 85, 86, 86, 86, 87, 87, 87, 88, 88, 88, 89, 89, 89, 90, 90, 90, 91, 91, 91, 92, 92, 92, 93, 93, 93, 94, 94, 94, 95, 95, 95,
     96, 96, 96, 97, 97, 97, 98, 98, 98, 99, 99, 99, 100, 100, 100, 101, 101, 101, 102, 102, 102, 103, 103, 103, 104, 104, 104, 105, 105, 105, 106, 106,
     106, 107, 107, 107, 108, 108, 108, 109, 109, 109, 110, 110, 110, 111, 111, 111, 112, 112, 112, 113, 113, 113, 114, 114, 114, 115, 115, 115, 116, 116, 116, 117,
     117, 117, 118, 118, 118, 119, 119, 119, 120, 120, 120, 121, 121, 121, 122, 122, 122, 123, 123, 123, 124, 124, 124, 125, 125, 125, 126, 126, 126, 127, 127, 127}};
// The same rule with VLEN 64: control 1 starts at 64 / 3 = 21 and control 2 at 128 / 3 = 42.
const uint8_t setElementsc3ExpandCtl64[3][64] = {
    {
     0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
     10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 16, 16, 16, 17, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 21},
    {
     21, 21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31,
     32, 32, 32, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 40, 40, 40, 41, 41, 41, 42, 42},
    {
     42, 43, 43, 43, 44, 44, 44, 45, 45, 45, 46, 46, 46, 47, 47, 47, 48, 48, 48, 49, 49, 49, 50, 50, 50, 51, 51, 51, 52, 52, 52, 53,
     53, 53, 54, 54, 54, 55, 55, 55, 56, 56, 56, 57, 57, 57, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61, 62, 62, 62, 63, 63, 63}};

// n is the whole row, tail included, so callers need no extra step for a partial vector.
ORVIK_API void SetElementsu8ZAligned_wmu_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* valueVector,
                                                     uint32_t VLEN, const uint8_t* mask, uint32_t full) {
    uniformRow(dst, n, valueVector, mask, false);
}
ORVIK_API void SetElementsu8ZAligned_wmu_maskUnSet_asm(uint8_t* dst, uint32_t n, const uint8_t* valueVector,
                                                       uint32_t VLEN, uint32_t full) {
    uniformRow(dst, n, valueVector, nullptr, false);
}
// n stays in bytes here, while the mask has one byte per 32-bit word.
ORVIK_API void SetElementss32ZAligned_wmu_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* valueVector,
                                                      uint32_t VLEN, const uint8_t* mask, uint32_t full) {
    uniformRow(dst, n, valueVector, mask, true);
}
ORVIK_API void SetElementss32ZAligned_wmu_maskUnSet_asm(uint8_t* dst, uint32_t n, const uint8_t* valueVector,
                                                        uint32_t VLEN, uint32_t full) {
    uniformRow(dst, n, valueVector, nullptr, true);
}

// out must hold 3 * VLEN bytes for each started block of VLEN mask bytes, since the output is
// padded with zeros to whole vectors.
ORVIK_API void setExpandedMaskc3_128B(const uint8_t* mask, uint8_t* out, uint32_t count, uint32_t VLEN,
                                      const uint8_t* control0, const uint8_t* control1, const uint8_t* control2) {
    const uint8_t* const ctl[3] = {control0, control1, control2};
    expandMask(mask, out, count, VLEN, ctl);
}
// Does the same work as setExpandedMaskc3_128B: the length comes from the VLEN argument, not from
// the name.
ORVIK_API void setExpandedMaskc3s32_64B(const uint8_t* mask, uint8_t* out, uint32_t count, uint32_t VLEN,
                                        const uint8_t* control0, const uint8_t* control1, const uint8_t* control2) {
    const uint8_t* const ctl[3] = {control0, control1, control2};
    expandMask(mask, out, count, VLEN, ctl);
}

// The vector length is fixed at 128 here, while the other masked three-channel row kernels take it
// from the caller. They share the rule that bytes past the last whole vector are not written.
ORVIK_API void SetElementsc3u8ZAligned_wmu128B_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                           const uint8_t* P1, const uint8_t* P2,
                                                           const uint8_t* expandedMask, uint32_t unused) {
    c3Vectors(dst, n, P0, P1, P2, 128, expandedMask, false);
}
ORVIK_API void SetElementsc3u8ZAligned_wmu64B_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                          const uint8_t* P1, const uint8_t* P2, uint32_t VLEN,
                                                          const uint8_t* expandedMask) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, expandedMask, false);
}
// expandedMask has one byte per 32-bit channel, so VLEN / 4 bytes belong to each vector.
ORVIK_API void SetElementsc3s32ZAligned_wmu128B_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                            const uint8_t* P1, const uint8_t* P2, uint32_t VLEN,
                                                            const uint8_t* expandedMask) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, expandedMask, true);
}
ORVIK_API void SetElementsc3s32ZAligned_wmu64B_maskSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                           const uint8_t* P1, const uint8_t* P2, uint32_t VLEN,
                                                           const uint8_t* expandedMask) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, expandedMask, true);
}
// The null mask makes setVectors overwrite the whole vectors; a partial one at the end still needs
// a separate call.
ORVIK_API void SetElementsc3s32ZAligned_wmu128B_maskUnSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                              const uint8_t* P1, const uint8_t* P2, uint32_t VLEN) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, nullptr, true);
}
ORVIK_API void SetElementsc3s32ZAligned_wmu64B_maskUnSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                             const uint8_t* P1, const uint8_t* P2, uint32_t VLEN) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, nullptr, true);
}
ORVIK_API void SetElementsc3u8ZAligned_wmu64B_maskUnSet_asm(uint8_t* dst, uint32_t n, const uint8_t* P0,
                                                            const uint8_t* P1, const uint8_t* P2, uint32_t VLEN) {
    c3Vectors(dst, n, P0, P1, P2, VLEN, nullptr, false);
}

// Keeps the pointers, not the bytes, so it has to be called again whenever the phase vectors move.
ORVIK_API void setVDeltaRegisters(const uint8_t* P0, const uint8_t* P1, const uint8_t* P2) {
    tDelta[0] = P0;
    tDelta[1] = P1;
    tDelta[2] = P2;
}

ORVIK_API void SetElementsc3u8ZAligned_wmu128B_maskUnSet_asm(uint8_t* dst, uint32_t n, uint32_t VLEN,
                                                             uint32_t selector, uint32_t groups) {
    // The number of whole vectors arrives as groups of three plus a rest: n = 600 at VLEN 128 has
    // 4, so groups is 1 and selector is 1.
    const uint32_t whole = 3 * groups + selector % 3;
    setVectors(dst, whole, VLEN, tDelta, kOrder128, nullptr, false);
    const size_t done = size_t(whole) * VLEN;
    // Unlike the masked row kernels, this one writes the tail too. In the example 512 bytes are
    // done and the last 88 come from tDelta[2], because kOrder128[4 % 3] is 2. The tail must not
    // be longer than the phase vector it reads.
    if (n > done) setBytes(dst + done, n - done, tDelta[kOrder128[whole % 3]], nullptr);
}

// r is the byte length of the partial vector, and valueVector must already be the phase at which
// it starts.
ORVIK_API void SetElementsc3u8ZAligned_wmu_maskSet_asm_setPredicate(uint8_t* dst, uint32_t r,
                                                                    const uint8_t* valueVector, uint32_t VLEN,
                                                                    const uint8_t* expandedMask) {
    setBytes(dst, r, valueVector, expandedMask);
}
// r is in bytes, so r / 4 words are set, each under its own mask byte.
ORVIK_API void SetElementsc3s32ZAligned_wmu_maskSet_asm_setPredicate(uint8_t* dst, uint32_t r,
                                                                     const uint8_t* valueVector, uint32_t VLEN,
                                                                     const uint8_t* expandedMask) {
    setWords(dst, r / 4, valueVector, expandedMask);
}
ORVIK_API void SetElementsc3u8ZAligned_wmu_maskUnSet_asm_setPredicate(uint8_t* dst, uint32_t r,
                                                                      const uint8_t* valueVector) {
    setBytes(dst, r, valueVector, nullptr);
}
// Without a mask there is nothing to widen per word, so a plain byte copy gives the same result.
ORVIK_API void SetElementsc3s32ZAligned_wmu_maskUnSet_asm_setPredicate(uint8_t* dst, uint32_t r,
                                                                       const uint8_t* valueVector) {
    setBytes(dst, r, valueVector, nullptr);
}

}  // extern "C"
#endif
