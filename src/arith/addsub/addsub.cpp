// Element-wise add and subtract, scalar add and multiply: entries and the
// row operation of every function, described once.
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "addsub.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

// Runs element-wise additions, subtractions and scalar operations over image planes by describing
// each one as a constant RowOp: its row kernels, its C form and its prefetch settings. An entry
// logs its arguments, has checkPlanes judge the planes and strides, packs them into RowArgs and
// hands both to a runner. Image-image entries find their RowOp in a table indexed by AddSub, most
// of them after adding the overflow policy to a base operation. checkPlanes takes the strides by
// address, so RowArgs, which copies them, has to be filled after it. The float functions and the
// s16 multiply choose between the caller's thread and the pool here instead of leaving that to
// runRowOpJob.
ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kFloatPoolRows = 40;        // orvAddf32: pool from this height, chunks of this many rows
constexpr uint32_t kScalarF32InlineRows = 30;  // float scalar functions: up to this height on the caller's thread
// Used by scalarF32ChunkRows: a worker gets a second chunk once there are 2 * 60 rows for each
// worker.
constexpr uint32_t kScalarF32MinChunk = 60;
// Chunk height only; orvMultiplyScalars16 has no height below which it stays off the pool.
constexpr uint32_t kMultiplyS16BandRows = 40;

// Gives a row's byte address its element type. Nothing is aligned or checked here, so the address
// must already suit the kernel that receives it.
template <class T>
inline const T* in(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
inline T* out(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// ---- the image-image operations ----

inline void rowAddu8u16(const uint8_t* a, const uint8_t* b, uint16_t* d, uint32_t w) { RowAddu8u16_asm(a, w, b, d); }
// Like the wrapper above, this adapts the argument order: imageOp calls a unit kernel as (a, b, d,
// width), while the _asm kernel takes the width second and the destination last.
inline void rowAddf32(const float* a, const float* b, float* d, uint32_t w) { RowAddf32_asm(a, w, b, d); }

// The row operation of K: its vector kernel (none where Vector is null,
// taking rows at any address) through the row driver of its element types, its scalar-unit kernel from
// unitMinWidth columns with an L2 prefetch of prefetchRows rows of source
// prefetchSource before each row, and its C form.
template <AddSub K, auto Vector, auto Unit>
constexpr RowOp imageOp(uint8_t prefetchSource, uint8_t prefetchRows, uint32_t unitMinWidth = 1) {
    using A = typename Op<K>::A;
    using B = typename Op<K>::B;
    using D = typename Op<K>::D;
    // Fields not assigned below keep their RowOp defaults, among them unitAlign, which orvAddf32
    // reads.
    RowOp op;
    // The shape follows from the element sizes alone: u16 with u8 gives TwoMixedSrc, two u8
    // sources into s16 or u16 give TwoSrcWideDst, equal sizes give TwoSrc. A second source wider
    // than the first has no shape of its own, so a mixed pair must put the wider type in A.
    op.shape = sizeof(A) > sizeof(B)   ? RowShape::TwoMixedSrc
               : sizeof(D) > sizeof(A) ? RowShape::TwoSrcWideDst
                                       : RowShape::TwoSrc;
    // The size of the first source's element, not the destination's: 1 for Addu8u16 although it
    // writes u16.
    op.elem = sizeof(A);
    // A null Vector has type nullptr_t, so this branch is discarded at compile time and op.vector
    // keeps its default. An ordinary if would not compile, since nullptr can't be called.
    if constexpr (!std::is_same_v<decltype(Vector), std::nullptr_t>)
        op.vector = [](const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t stride, uint8_t* d, uint32_t vlen) {
            // The kernel and the types are template arguments, so the lambda needs no captures.
            Vector(in<A>(a), in<B>(b), n, stride, out<D>(d), vlen);
        };
    op.vectorAnyAddress = true;
    // Handles a single row: the addresses come in s and d, and only the width is read from r, so
    // the caller does the stepping by strides.
    op.unit = [](const RowArgs& r, const uint8_t* const* s, uint8_t* d) {
        Unit(in<A>(s[0]), in<B>(s[1]), out<D>(d), r.width);
    };
    // The default of 1 admits every nonempty row. The table raises it to 8 for Addu8u16 and to 4
    // for Addf32, and orvAddf32 also tests it before it goes to the pool.
    op.unitMinWidth = unitMinWidth;
    op.prefetchSource = prefetchSource;
    op.prefetchRows = prefetchRows;
    // Must match the source being prefetched: AddWrapu16u8u16 prefetches source 1 and gets 2,
    // while source 2 would give 1.
    op.prefetchElem = prefetchSource == 1 ? sizeof(A) : sizeof(B);
    // Unlike unit, the C form takes a run of rows in one call and therefore needs the strides as
    // well.
    op.cform = [](const RowArgs& r, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        addSubRowsC(K, s[0], s[1], r.width, rows, r.srcStride[0], r.srcStride[1], d, r.dstStride);
    };
    return op;
}

// In the order of AddSub.
constexpr RowOp kImageOps[] = {
    imageOp<AddSub::AddWrapu8, addWrapu8ZAligned_wmu_asm, RowAddu8Wrap>(2, 2),
    imageOp<AddSub::AddSaturateu8, addSaturateu8ZAligned_wmu_asm, RowAddu8Saturate>(2, 2),
    imageOp<AddSub::SubtractWrapu8, subtractWrapu8ZAligned_wmu_asm, RowSubtractu8Wrap>(2, 2),
    imageOp<AddSub::SubtractSaturateu8, subtractSaturateu8ZAligned_wmu_asm, RowSubtractu8Saturate>(2, 2),
    imageOp<AddSub::AddWraps16, addWraps16ZAligned_wmu_asm, RowPolicyAdds16Wrap>(2, 4),
    imageOp<AddSub::AddSaturates16, addSaturates16ZAligned_wmu_asm, RowPolicyAdds16Saturate>(2, 4),
    imageOp<AddSub::SubtractWraps16, subtractWraps16ZAligned_wmu_asm, RowPolicySubtracts16Wrap>(2, 4),
    imageOp<AddSub::SubtractSaturates16, subtractSaturates16ZAligned_wmu_asm, RowPolicySubtracts16Saturate>(2, 4),
    imageOp<AddSub::AddWrapu16u8u16, addWrapu16u8u16ZAligned_wmu_asm, RowPolicyAddu16u8u16Wrap>(1, 4),
    imageOp<AddSub::AddSaturateu16u8u16, addSaturateu16u8u16ZAligned_wmu_asm, RowPolicyAddu16u8u16Saturate>(1, 4),
    imageOp<AddSub::Subtractu8s16, subtractu8s16ZAligned_wmu_asm, RowSubtractu8s16>(1, 3),
    imageOp<AddSub::Addu8u16, Addu8u16ZAligned_wmu_asm, rowAddu8u16>(2, 4, 8),
    imageOp<AddSub::Addf32, nullptr, rowAddf32>(2, 4, 4),
};
// Catches a missing or surplus entry, but not two that are swapped. The table is indexed by the
// enum value, so a new operation must go in the same place in both.
static_assert(std::size(kImageOps) == kAddSubOps);

// The shared body of the image-image functions on the generic job. `op` is
// the operation's wrap form when the function takes a policy (hasPolicy),
// the operation itself otherwise.
template <class A, class B, class D>
orvStatus addSubImages(const char* name, AddSub op, bool hasPolicy, const A* src1, uint32_t width, uint32_t height,
                       uint32_t src1Stride, const B* src2, uint32_t src2Stride, orvOverflowPolicy policy, D* dst,
                       uint32_t dstStride) {
    // Functions without a policy pass a filler 0, which is kept out of their log line.
    if (hasPolicy) {
        ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, policy=%d, dst=%p",
                   name, (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
                   (int)src2Stride, (int)policy, (void*)dst);
        ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)dstStride);
    } else {
        ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
                   name, (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
                   (int)src2Stride, (void*)dst, (int)dstStride);
    }
    // Each plane goes in with its own element size, since A, B and D can differ. The strides are
    // passed by address, so their values are read again only after this call.
    if (!checkPlanes(name, width, height,
                     {{src1, &src1Stride, sizeof(A)}, {src2, &src2Stride, sizeof(B)}, {dst, &dstStride, sizeof(D)}},
                     Strides::WholeElements))
        return ORV_BAD_ARGUMENT;
    // The cast turns a negative policy into a large number, so one comparison rejects both sides
    // of 0..1. It has to precede the table lookup, where a policy of 2 would select an unrelated
    // operation.
    ORV_CHECK(!hasPolicy || uint32_t(policy) <= 1, name, ORV_BAD_ARGUMENT);
    // Relies on the saturating form directly following the wrapping one: orvSubtractu8 passes
    // SubtractWrapu8 = 2, and policy 1 makes it 3, SubtractSaturateu8.
    const size_t k = size_t(op) + (hasPolicy ? size_t(policy) : 0);
    const RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride,
                    .width = width, .height = height};
    return runRowOpJob(name, kImageOps[k], a);
}

// ---- an image and a scalar ----

// The operations of one source and the call's scalar: RowArgs::scalar holds
// the s16 scalar (orvAddScalars16) or the factor (orvMultiplyScalars16),
// RowArgs::params points at the float scalar or at the shift. Their
// scalar-unit kernels prefetch the rows ahead of each row.
RowArgs scalarArgs(const void* src, uint32_t srcStride, void* dst, uint32_t dstStride, uint32_t width,
                   uint32_t height, int32_t scalar, const void* params) {
    // params is stored as a bare pointer, so the variable behind it must stay alive until the last
    // row has been computed.
    return RowArgs{.src = {src}, .srcStride = {srcStride}, .dst = dst, .dstStride = dstStride, .width = width,
                   .height = height, .scalar = scalar, .params = params};
}

// Builds the part shared by the scalar operations. It sets no vector kernel; kAddScalars16 adds
// one afterwards.
constexpr RowOp scalarOp(RowOp::UnitRow unit, RowOp::CRows cform, uint8_t elem, uint8_t prefetchRows) {
    RowOp op;
    op.shape = RowShape::OneSrcScalar;
    // With one source, the kernels and C forms read s[0] and srcStride[0] only.
    op.sources = 1;
    op.elem = elem;
    op.unit = unit;
    op.prefetchSource = 1;
    op.prefetchRows = prefetchRows;
    op.prefetchElem = elem;
    op.cform = cform;
    return op;
}

// Valid only for calls whose params points at a float. orvAddScalars16 passes null there and
// orvMultiplyScalars16 an int8_t, so their operations must not use it.
inline float floatScalar(const RowArgs& a) { return *static_cast<const float*>(a.params); }
inline int8_t shiftOf(const RowArgs& a) { return *static_cast<const int8_t*>(a.params); }

constexpr RowOp kAddScalars16 = [] {
    // Built in a lambda called on the spot, so that the vector fields can be set after scalarOp
    // and the object still is a constant.
    RowOp op = scalarOp(
        [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
            // The kernel takes the count of whole groups of 8 and the remainder separately: width
            // 21 gives 2 and 5.
            addscalars16_asm(in<int16_t>(s[0]), a.width / 8, a.width % 8, out<int16_t>(d), a.scalar);
        },
        [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
            // The scalar was widened from int16_t by the entry, so narrowing it here restores the
            // same value.
            addScalars16RowsC(in<int16_t>(s[0]), a.width, rows, a.srcStride[0], int16_t(a.scalar), out<int16_t>(d),
                              a.dstStride);
        },
        2, 8);
    // Scalar kernels have their own slot because their signature carries the scalar in place of a
    // second source.
    op.vectorScalar = [](const uint8_t* s, int32_t scalar, uint32_t n, uint32_t stride, uint8_t* d, uint32_t vlen) {
        addScalars16ZAligned_wmu_asm(in<int16_t>(s), scalar, n, stride, out<int16_t>(d), vlen);
    };
    op.vectorAnyAddress = true;
    return op;
}();

constexpr RowOp kAddScalarf32 = scalarOp(
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
        // Groups of 4 floats and the remainder: width 10 gives 2 and 2. The scalar is fetched
        // through params on each row.
        addscalarf32_asm(in<float>(s[0]), a.width / 4, a.width % 4, out<float>(d), floatScalar(a));
    },
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        addScalarf32RowsC(in<float>(s[0]), a.width, rows, a.srcStride[0], floatScalar(a), out<float>(d), a.dstStride);
    },
    4, 8);

constexpr RowOp kMultiplyScalarf32 = scalarOp(
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
        // The same split as for the addition: width 7 gives 1 group and 3 single elements.
        multiplyscalarf32_asm(in<float>(s[0]), a.width / 4, a.width % 4, out<float>(d), floatScalar(a));
    },
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        multiplyScalarf32RowsC(in<float>(s[0]), a.width, rows, a.srcStride[0], floatScalar(a), out<float>(d),
                               a.dstStride);
    },
    4, 8);

// The scalar-unit kernel prefetches the row it computes and the next one;
// on this host it is the vector row.
constexpr RowOp kMultiplyScalars16 = scalarOp(
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
        // Takes the full width without a split. With scalar 3 and shift 3, an element of 100
        // becomes (300 + 4) >> 3 = 38; with shift -2 it becomes 300 << 2 = 1200.
        multiplyScalars16Row(in<int16_t>(s[0]), a.width, int16_t(a.scalar), shiftOf(a), out<int16_t>(d));
    },
    [](const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
        // The C form narrows the scalar to int8_t and the row kernel to int16_t. Both see the same
        // value because the entry's scalar is an int8_t; a wider one would make them differ.
        multiplyScalars16RowsC(in<int16_t>(s[0]), a.width, rows, a.srcStride[0], int8_t(a.scalar), shiftOf(a),
                               out<int16_t>(d), a.dstStride);
    },
    2, 2);

orvStatus scalarF32(bool multiply, const float* src, uint32_t width, uint32_t height, uint32_t srcStride,
                    float scalar, float* dst, uint32_t dstStride) {
    // One body serves both entries, so the name is chosen first to have logs and checks report the
    // function that was called.
    const char* name = multiply ? "orvMultiplyScalarf32" : "orvAddScalarf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%f, dst=%p, dstStride=%d", name,
               (const void*)src, (int)width, (int)height, (int)srcStride, (double)scalar, (void*)dst,
               (int)dstStride);
    if (!checkPlanes(name, width, height, {{src, &srcStride, 4}, {dst, &dstStride, 4}}, Strides::WholeElements))
        return ORV_BAD_ARGUMENT;
    const RowOp& op = multiply ? kMultiplyScalarf32 : kAddScalarf32;
    // The integer scalar is unused by the float operations. &scalar points at this function's own
    // parameter, so the bands must be finished before it returns.
    const RowArgs a = scalarArgs(src, srcStride, dst, dstStride, width, height, 0, &scalar);
    // Up to 30 rows the whole image is one band on this thread; from 31 on scalarF32ChunkRows sets
    // the chunk height.
    if (height <= kScalarF32InlineRows)
        runRowOpBand(op, a, 0, height, 0, nullptr);
    else
        runRowOpBands(poolPlan(kOrvLogFile, height, scalarF32ChunkRows(height, poolWorkers())), op, a);
    return ORV_SUCCESS;
}

}  // namespace

// Picks a chunk count d that is a multiple of n, then divides the rows by it, rounding up. For n =
// 4, 100 rows give d = 4 and chunks of 25 rows; 500 rows give d = 4 * (500 / 240) = 8 and chunks
// of 63, the last one 59. n must be at least 1, since 0 leads to a division by zero.
uint32_t scalarF32ChunkRows(uint32_t height, uint32_t n) {
    // The comparison is done in 64 bits. The 32-bit product in the divisor is reached only when 60
    // * n is at most height, so it can't overflow there.
    const uint64_t d =
        uint64_t(kScalarF32MinChunk) * n > height ? n : uint64_t(n) * (height / (kScalarF32MinChunk * n));
    // Rounding up keeps the number of chunks at d or fewer; rounding down could leave rows for an
    // extra one. A height of 0 gives 0.
    return uint32_t((height + d - 1) / d);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvAddu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                             const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t* dst,
                             uint32_t dstStride) {
    // Passes the wrapping form as the base; addSubImages adds the policy to reach the saturating
    // one. The other entries with a policy work the same way.
    return addSubImages("orvAddu8", AddSub::AddWrapu8, true, src1, width, height, src1Stride, src2, src2Stride,
                        policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtractu8(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                  const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint8_t* dst,
                                  uint32_t dstStride) {
    return addSubImages("orvSubtractu8", AddSub::SubtractWrapu8, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvAdds16_v2(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                 const int16_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t* dst,
                                 uint32_t dstStride) {
    return addSubImages("orvAdds16_v2", AddSub::AddWraps16, true, src1, width, height, src1Stride, src2, src2Stride,
                        policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtracts16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const int16_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, int16_t* dst,
                                   uint32_t dstStride) {
    return addSubImages("orvSubtracts16", AddSub::SubtractWraps16, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvAdds16(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                              const int16_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    // Fixes the policy to saturation. The call is logged and checked under the name orvAdds16_v2.
    return orvAdds16_v2(src1, width, height, src1Stride, src2, src2Stride, ORV_OVERFLOW_SATURATE, dst, dstStride);
}

ORVIK_API orvStatus orvAddu16u8u16(const uint16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                   const uint8_t* src2, uint32_t src2Stride, orvOverflowPolicy policy, uint16_t* dst,
                                   uint32_t dstStride) {
    // The operands are not interchangeable: the u16 image must come first, as the element types of
    // the operation and its prefetch settings assume.
    return addSubImages("orvAddu16u8u16", AddSub::AddWrapu16u8u16, true, src1, width, height, src1Stride, src2,
                        src2Stride, policy, dst, dstStride);
}

ORVIK_API orvStatus orvSubtractu8s16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const uint8_t* src2, uint32_t src2Stride, int16_t* dst, uint32_t dstStride) {
    // Needs no policy: the difference of two u8 values lies in -255..255 and fits s16. The 0 is
    // ignored because hasPolicy is false.
    return addSubImages("orvSubtractu8s16", AddSub::Subtractu8s16, false, src1, width, height, src1Stride, src2,
                        src2Stride, 0, dst, dstStride);
}

ORVIK_API void orvAddu8u16(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                           const uint8_t* src2, uint32_t src2Stride, uint16_t* dst, uint32_t dstStride) {
    // The largest sum, 510, fits u16, so there is no policy here either. The function returns
    // void, so the status ends here.
    addSubImages("orvAddu8u16", AddSub::Addu8u16, false, src1, width, height, src1Stride, src2, src2Stride, 0, dst,
                 dstStride);
}

// The pool only for rows the scalar-unit kernel takes; others run on the
// caller's thread in the C form.
ORVIK_API void orvAddf32(const float* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const float* src2,
                         uint32_t src2Stride, float* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src1=%p, width=%d, height=%d, src1Stride=%d, src2=%p, src2Stride=%d, dst=%p, dstStride=%d",
               "orvAddf32", (const void*)src1, (int)width, (int)height, (int)src1Stride, (const void*)src2,
               (int)src2Stride, (void*)dst, (int)dstStride);
    if (!checkPlanes("orvAddf32", width, height, {{src1, &src1Stride, 4}, {src2, &src2Stride, 4}, {dst, &dstStride, 4}},
                     Strides::WholeElements))
        return;
    // The table entry supplies both the kernel and the width and alignment limits tested below, so
    // the two can't drift apart.
    const RowOp& op = kImageOps[size_t(AddSub::Addf32)];
    const RowArgs a{.src = {src1, src2}, .srcStride = {src1Stride, src2Stride}, .dst = dst, .dstStride = dstStride,
                    .width = width, .height = height};
    // The strides are tested along with the pointers because an aligned first row says nothing
    // about the next: a stride that isn't a multiple of the alignment would move later rows off
    // it.
    if (height >= kFloatPoolRows && width >= op.unitMinWidth &&
        allAligned(op.unitAlign, src1, src2, dst, src1Stride, src2Stride, dstStride)) {
        ORV_LOG_RT(2, "Multi-threaded implementation of orvAddf32");
        runRowOpBands(poolPlan(kOrvLogFile, height, kFloatPoolRows), op, a);
    } else {
        // One band covers all rows from 0 to height.
        runRowOpBand(op, a, 0, height, 0, nullptr);
    }
}

ORVIK_API orvStatus orvAddScalars16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int16_t scalar, int16_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%d, dst=%p, dstStride=%d",
               "orvAddScalars16", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)scalar,
               (void*)dst, (int)dstStride);
    if (!checkPlanes("orvAddScalars16", srcWidth, srcHeight, {{src, &srcStride, 2}, {dst, &dstStride, 2}},
                     Strides::WholeElements))
        return ORV_BAD_ARGUMENT;
    // The scalar travels by value in RowArgs::scalar, so params can be null.
    return runRowOpJob("orvAddScalars16", kAddScalars16,
                       scalarArgs(src, srcStride, dst, dstStride, srcWidth, srcHeight, scalar, nullptr));
}

ORVIK_API orvStatus orvAddScalarf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float scalar, float* dst, uint32_t dstStride) {
    // false selects the addition in the shared body.
    return scalarF32(false, src, srcWidth, srcHeight, srcStride, scalar, dst, dstStride);
}

ORVIK_API orvStatus orvMultiplyScalarf32(const float* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float scalar, float* dst, uint32_t dstStride) {
    return scalarF32(true, src, srcWidth, srcHeight, srcStride, scalar, dst, dstStride);
}

// Always on the pool, never on the WMU. Jobs the pool refuses are computed
// here after the wait; the call still reports the refusal.
ORVIK_API orvStatus orvMultiplyScalars16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int8_t scalar, int8_t shift, int16_t* dst,
                                         uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, scalar=%d, shift=%d, dst=%p, dstStride=%d",
               "orvMultiplyScalars16", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)scalar,
               (int)shift, (void*)dst, (int)dstStride);
    if (!checkPlanes("orvMultiplyScalars16", srcWidth, srcHeight, {{src, &srcStride, 2}, {dst, &dstStride, 2}},
                     Strides::WholeElements))
        return ORV_BAD_ARGUMENT;
    // The scalar goes by value and the shift by address, so this function's shift parameter has to
    // outlive the pool's work.
    const RowArgs a = scalarArgs(src, srcStride, dst, dstStride, srcWidth, srcHeight, scalar, &shift);
    // Only the refused flag of the result decides the status.
    if (runRowOpBands(poolPlan(kOrvLogFile, srcHeight, kMultiplyS16BandRows), kMultiplyScalars16, a).refused) {
        ORV_LOG(3, "Job couldn't be submitted to the worker pool!");
        return ORV_FAILURE;
    }
    return ORV_SUCCESS;
}

}  // extern "C"
