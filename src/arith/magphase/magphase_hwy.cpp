// Magnitude and phase of s16 vector planes: the row kernels (vector code,
// dispatched per CPU) and the shared driver.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/magphase/magphase_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/magphase/magphase.h"
#include "arith/orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct Lanes32 {
    hn::ScalableTag<int32_t> d32;
    hn::Rebind<int16_t, decltype(d32)> d16;
    hn::RebindToUnsigned<decltype(d32)> du;
    hn::RebindToFloat<decltype(d32)> df;
    size_t lanes() const { return hn::Lanes(d32); }
};

// s = x^2 + y^2 saturated at 2^31 - 1; m = s * (inverse square root
// estimate: the 0x5f3759df seed and two Newton steps, every operation
// rounded to single precision, nothing fused), rounded to nearest even and
// limited to 32767; s = 0 gives 0.
struct MagnitudeOp : Lanes32 {
    HWY_INLINE void operator()(const int16_t* a, const int16_t* b, int16_t* dst) const {
        const auto x = hn::PromoteTo(d32, hn::LoadU(d16, a));
        const auto y = hn::PromoteTo(d32, hn::LoadU(d16, b));
        const auto s = hn::BitCast(d32, hn::Min(hn::Add(hn::BitCast(du, hn::Mul(x, x)), hn::BitCast(du, hn::Mul(y, y))),
                                                hn::Set(du, 0x7fffffffu)));
        const auto f = hn::ConvertTo(df, s);
        const auto half = hn::Mul(hn::Set(df, 0.5f), f);
        const auto threeHalves = hn::Set(df, 1.5f);
        auto r = hn::BitCast(df, hn::Sub(hn::Set(du, 0x5f3759dfu), hn::ShiftRight<1>(hn::BitCast(du, f))));
        r = hn::Mul(r, hn::Sub(threeHalves, hn::Mul(hn::Mul(r, r), half)));
        r = hn::Mul(r, hn::Sub(threeHalves, hn::Mul(hn::Mul(r, r), half)));
        // (For s = 0 the estimate overflows; the result is 0 there.)
        const auto m = hn::IfThenZeroElse(hn::Eq(s, hn::Zero(d32)),
                                          hn::Min(hn::NearestInt(hn::Mul(r, f)), hn::Set(d32, 32767)));
        hn::StoreU(hn::DemoteTo(d16, m), d16, dst);
    }
};

// The angle of (a, b) in 1/256 turns: c = (|ab| * 39074 + 2^15) >> 16,
// q = (c + b^2) / ((c + a^2) + (c + b^2)) approximates atan(|b|/|a|) / (pi/2)
// (the denominator, up to 3.4e9, is formed exactly; above 2^31 - 1 both
// terms are halved before the division, so that long vectors keep their
// angle);
// w = round(q * 2^22) carries 64 q in 16.16 fixed point, negated when
// exactly one of a, b is negative, plus the quadrant (128 for a < 0, 256 for
// a >= 0 > b); the byte stored is the low byte of (w + 2^15) >> 16. (0, 0)
// counts as (1, 0).
struct PhaseOp : Lanes32 {
    hn::Rebind<uint8_t, decltype(d32)> d8;
    HWY_INLINE void operator()(const int16_t* pa, const int16_t* pb, uint8_t* dst) const {
        const auto zero = hn::Zero(d32);
        const auto b = hn::PromoteTo(d32, hn::LoadU(d16, pb));
        auto a = hn::PromoteTo(d32, hn::LoadU(d16, pa));
        a = hn::IfThenElse(hn::And(hn::Eq(a, zero), hn::Eq(b, zero)), hn::Set(d32, 1), a);
        // |ab| <= 2^30: split at bit 16 so that every product fits 32 bits.
        const auto ab = hn::BitCast(du, hn::Abs(hn::Mul(a, b)));
        const auto k = hn::Set(du, 39074u);
        const auto c = hn::Add(hn::Mul(hn::ShiftRight<16>(ab), k),
                               hn::ShiftRight<16>(hn::Add(hn::Mul(hn::And(ab, hn::Set(du, 0xffffu)), k),
                                                          hn::Set(du, 0x8000u))));
        auto n = hn::Add(c, hn::BitCast(du, hn::Mul(b, b)));
        auto d = hn::Add(hn::Add(c, hn::BitCast(du, hn::Mul(a, a))), n);
        const auto big = hn::Gt(d, hn::Set(du, 0x7fffffffu));
        n = hn::IfThenElse(big, hn::ShiftRight<1>(n), n);
        d = hn::IfThenElse(big, hn::ShiftRight<1>(d), d);
        const auto q = hn::Div(hn::ConvertTo(df, hn::BitCast(d32, n)), hn::ConvertTo(df, hn::BitCast(d32, d)));
        auto w = hn::NearestInt(hn::Mul(q, hn::Set(df, 4194304.0f)));
        const auto aNeg = hn::Lt(a, zero), bNeg = hn::Lt(b, zero);
        w = hn::IfThenElse(hn::Xor(aNeg, bNeg), hn::Sub(zero, w), w);
        const auto quadrant = hn::IfThenElse(aNeg, hn::Set(d32, 128 << 16), hn::IfThenElseZero(bNeg, hn::Set(d32, 256 << 16)));
        const auto t = hn::ShiftRight<16>(hn::Add(hn::Add(w, quadrant), hn::Set(d32, 0x8000)));
        hn::StoreU(hn::DemoteTo(d8, hn::And(t, hn::Set(d32, 0xff))), d8, dst);
    }
};

void MagnitudeRows(const int16_t* a, uint32_t as, const int16_t* b, uint32_t bs, int16_t* d, uint32_t ds,
                   uint32_t width, uint32_t rows) {
    binaryRows(a, as, b, bs, d, ds, width, rows, MagnitudeOp{});
}

void PhaseRows(const int16_t* a, uint32_t as, const int16_t* b, uint32_t bs, uint8_t* d, uint32_t ds, uint32_t width,
               uint32_t rows) {
    binaryRows(a, as, b, bs, d, ds, width, rows, PhaseOp{});
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
HWY_EXPORT(MagnitudeRows);
HWY_EXPORT(PhaseRows);

namespace {
constexpr uint32_t kMinRowsPool = 20;
}  // namespace

orvStatus PhaseMagWrapper(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                          const int16_t* src2, uint32_t src2Stride, void* dst, uint32_t dstStride, int magnitude) {
    const char* name = "PhaseMagWrapper";
    const uint32_t e = magnitude ? 2 : 1;  // destination element size
    if (!src2Stride) src2Stride = 2 * width;
    ORV_CHECK(src2Stride >= 2 * width, name, ORV_BAD_ARGUMENT);
    if (!src1Stride) src1Stride = 2 * width;
    ORV_CHECK(src1Stride >= 2 * width, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(height, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(width, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src1, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src2, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dst, name, ORV_BAD_ARGUMENT);
    if (!dstStride) dstStride = e * width;
    ORV_CHECK(dstStride >= e * width, name, ORV_BAD_ARGUMENT);

    // 8-byte-aligned rows for the kernels, the width counted in groups of 4.
    // The kernels finish every row at the caller's width, so nothing past a
    // row (nor past the last row) is read or written.
    orvAlignedBuffer first, second;
    if (!alignedBuffer_acquire(&first, src1, 2, width, height, src1Stride, dst, e, dstStride, 8, 4)) {
        orv_err_printf(name, __LINE__);
        return ORV_OUT_OF_MEMORY;
    }
    if (!alignedBuffer_acquire(&second, src2, 2, width, height, src2Stride, first.dst, e, first.dstStride, 8, 4)) {
        if (first.block) _memAlignFree(first.block);
        orv_err_printf(name, __LINE__);
        return ORV_OUT_OF_MEMORY;
    }
    const auto* a = static_cast<const uint8_t*>(first.src);
    const auto* b = static_cast<const uint8_t*>(second.src);
    auto* d = static_cast<uint8_t*>(first.dst);
    const uint32_t as = first.srcStride, bs = second.srcStride, ds = first.dstStride;
    auto rows = [&](const Band& band) {
        const int16_t* ra = reinterpret_cast<const int16_t*>(a + size_t(band.first) * as);
        const int16_t* rb = reinterpret_cast<const int16_t*>(b + size_t(band.first) * bs);
        uint8_t* rd = d + size_t(band.first) * ds;
        if (magnitude)
            Magnitudes16(ra, width, band.count, as, rb, bs, reinterpret_cast<int16_t*>(rd), ds);
        else
            Phases16(ra, width, band.count, as, rb, bs, rd, ds);
    };
    if (height >= kMinRowsPool) {
        // MagnitudePhases16_worker: at most 12 jobs of rows, shared by every pool worker.
        BandPlan plan = poolPlan(kOrvLogFile, height, phaseMagRowsPerJob(height));
        runBands(plan, rows);
    } else {
        runInline(height, rows);
    }
    alignedBuffer_release(&second, width, height, first.dst, e, first.dstStride);
    alignedBuffer_release(&first, width, height, dst, e, dstStride);
    return ORV_SUCCESS;
}

}  // namespace orv

extern "C" {

ORVIK_API void Magnitudes16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                            const int16_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    HWY_DYNAMIC_DISPATCH(orv::MagnitudeRows)(src1, src1Stride, src2, src2Stride, dst, dstStride, width, height);
}

ORVIK_API void Phases16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                        const int16_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    HWY_DYNAMIC_DISPATCH(orv::PhaseRows)(src1, src1Stride, src2, src2Stride, dst, dstStride, width, height);
}

ORVIK_API orvStatus orvMagnitudes16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                    const int16_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvMagnitudes16", (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
               (int)src2Stride, (void*)dst, (int)dstStride);
    return orv::PhaseMagWrapper(src1, width, height, src1Stride, src2, src2Stride, dst, dstStride, 1);
}

ORVIK_API orvStatus orvPhases16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const int16_t* src2, uint32_t src2Stride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvPhases16", (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
               (int)src2Stride, (void*)dst, (int)dstStride);
    return orv::PhaseMagWrapper(src1, width, height, src1Stride, src2, src2Stride, dst, dstStride, 0);
}

}  // extern "C"
#endif
