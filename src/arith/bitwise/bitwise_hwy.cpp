// Vector row kernels of the bitwise logic, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
// Compiles the bitwise row kernels once per CPU target and picks the fitting build at run time.
// Highway's foreach_target includes the file named here again for each target, so the path has to
// match this file's location on the include path. The kernels in HWY_NAMESPACE are therefore built
// repeatedly, while the HWY_ONCE part is built a single time and holds the dispatch tables, the
// plain row functions and the exported WMU entries. A call runs from an exported entry through a
// row function and its table to the kernel for the CPU.
#define HWY_TARGET_INCLUDE "arith/bitwise/bitwise_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/bitwise/bitwise.h"
#include "orv_rowloop-inl.h"

// Functions up to HWY_AFTER_NAMESPACE are compiled with the current target's instructions enabled,
// so vector code has to stay between the two.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void AndRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    // Each result lane depends on the same lane of the sources alone, so the bytes come out the
    // same at any vector width.
    LanewiseRow<uint8_t>(n, [](auto, auto x, auto y) { return hn::And(x, y); }, d, a, b);
}
void XorRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, [](auto, auto x, auto y) { return hn::Xor(x, y); }, d, a, b);
}
void OrRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, [](auto, auto x, auto y) { return hn::Or(x, y); }, d, a, b);
}
void NotRow(const uint8_t* a, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, [](auto, auto x) { return hn::Not(x); }, d, a);
}

// out = a | b where the element's mask byte is not 0, else 0; elements of T
// (uint8_t or uint32_t), one mask byte per element.
template <class T>
struct OrMaskedOp {
    hn::ScalableTag<T> d;
    // The lane count is asked for through a function because on scalable targets it is known only
    // at run time.
    size_t lanes() const { return hn::Lanes(d); }
    HWY_INLINE void operator()(T* out, const T* a, const T* b, const uint8_t* m) const {
        // Unaligned loads let the row start at any address. Both sources are read before the
        // store, so out may be a.
        const auto ab = hn::Or(hn::LoadU(d, a), hn::LoadU(d, b));
        hn::Vec<decltype(d)> mv;
        if constexpr (sizeof(T) == 1) {
            mv = hn::LoadU(d, m);
        } else {
            // Rebind keeps the lane count and changes the type to bytes, so 8 lanes of uint32_t
            // load exactly 8 mask bytes. Promotion zero-extends them: 0x80 becomes 0x00000080,
            // still non-zero.
            mv = hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, decltype(d)>(), m));
        }
        // The test is for mask lanes equal to zero, which are cleared; any other mask value keeps
        // a | b.
        hn::StoreU(hn::IfThenZeroElse(hn::Eq(mv, hn::Zero(d)), ab), d, out);
    }
};

template <class T>
void OrMaskedRow(const T* a, const T* b, const uint8_t* m, uint32_t n, T* out) {
    RowLoop(n, OrMaskedOp<T>{}, out, a, b, m);
}
// HWY_EXPORT takes a plain function name, so each template instance gets a named wrapper.
void OrMaskedU8Row(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint32_t n, uint8_t* out) {
    OrMaskedRow(a, b, m, n, out);
}
void OrMaskedU32Row(const uint32_t* a, const uint32_t* b, const uint8_t* m, uint32_t n, uint32_t* out) {
    OrMaskedRow(a, b, m, n, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Each export builds a table with one function pointer per compiled target, which is why it sits
// in the part built once.
HWY_EXPORT(AndRow);
HWY_EXPORT(XorRow);
HWY_EXPORT(OrRow);
HWY_EXPORT(NotRow);
HWY_EXPORT(OrMaskedU8Row);
HWY_EXPORT(OrMaskedU32Row);

// The target is chosen once per row, outside the element loop.
void andRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { HWY_DYNAMIC_DISPATCH(AndRow)(a, b, n, d); }
void xorRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { HWY_DYNAMIC_DISPATCH(XorRow)(a, b, n, d); }
void orRow(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) { HWY_DYNAMIC_DISPATCH(OrRow)(a, b, n, d); }
void notRow(const uint8_t* a, uint32_t n, uint8_t* d) { HWY_DYNAMIC_DISPATCH(NotRow)(a, n, d); }
void orMaskedRow(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint32_t n, uint8_t* d) {
    HWY_DYNAMIC_DISPATCH(OrMaskedU8Row)(a, b, m, n, d);
}
void orMaskedRow(const uint32_t* a, const uint32_t* b, const uint8_t* m, uint32_t n, uint32_t* d) {
    HWY_DYNAMIC_DISPATCH(OrMaskedU32Row)(a, b, m, n, d);
}
}  // namespace orv

extern "C" {

ORVIK_API void BitwiseAndu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    // The entry handles a single row, so src1Stride has no use, and vlen does not affect the
    // result.
    orv::andRow(src1, src2, width, dst);
}

ORVIK_API void BitwiseXoru8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    orv::xorRow(src1, src2, width, dst);
}

ORVIK_API void BitwiseNotu8ZAligned_wmu_asm(const uint8_t* src, const uint8_t* srcAgain, uint32_t width,
                                            uint32_t srcStride, uint8_t* dst, uint32_t vlen) {
    orv::notRow(src, width, dst);
}

ORVIK_API void BitwiseOru8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t* dst, uint32_t vlen) {
    orv::orRow(src1, src2, width, dst);
}

ORVIK_API void BitwiseOru8withMaskZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                   const uint8_t* mask, uint8_t* dst, uint32_t vlen) {
    orv::orMaskedRow(src1, src2, mask, width, dst);
}

// width in bytes, a multiple of 4: width / 4 elements and mask bytes.
ORVIK_API void BitwiseOrs32withMaskZAligned_wmu_asm(const int32_t* src1, const int32_t* src2, uint32_t width,
                                                    const uint8_t* mask, int32_t* dst, uint32_t vlen) {
    // A width of 64 bytes gives 16 elements and 16 mask bytes. This differs from
    // BitwiseOrs32ZMaskAligned, whose width already counts elements.
    orv::orMaskedRow(reinterpret_cast<const uint32_t*>(src1), reinterpret_cast<const uint32_t*>(src2), mask,
                     width / 4, reinterpret_cast<uint32_t*>(dst));
}

}  // extern "C"
#endif  // HWY_ONCE
