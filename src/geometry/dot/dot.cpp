// Dot products of s8, u8 and f32 vectors, fixed-length descriptors one or
// four at a time, normalised scores, 8x8 patch windows and cross products,
// all on the caller's thread: entries and kernels.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "geometry/dot/dot.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"
#include "orvik/geometry/dot.h"

// Computes dot products, scaled scores and cross products, choosing between vector kernels and
// reference loops. The checking entries trace their arguments, test them and then test pointer
// alignment to pick the path. The dot_ entries go to the vector kernels with no checks, so their
// callers must supply valid arguments. Integer sums travel as uint32_t bit patterns and become
// signed at the boundary, which lets the s8 and u8 forms share their templates. No state is held
// here between calls.
ORV_LOG_FILE("orvikDotZ");

namespace orv {
namespace {

// Chooses the kernel from the signedness of T at compile time. The s8 sum comes back as unsigned
// bits, so the caller has to cast it.
template <class T>
uint32_t dotVec(const T* a, const T* b, size_t n) {
    if constexpr (std::is_signed_v<T>)
        return dotS8(a, b, n);
    else
        return dotU8(a, b, n);
}
// The counterpart of dotVec for inputs that fail the alignment test. It has the same signature and
// result convention, so the two can be swapped in one expression.
template <class T>
uint32_t dotRef(const T* a, const T* b, size_t n) {
    if constexpr (std::is_signed_v<T>)
        return dotS8C(a, b, n);
    else
        return dotU8C(a, b, n);
}
// One first operand against the four pointers in b; out[k] receives the raw bits of the sum for
// b[k].
template <class T>
void dotVec4(const T* a, const T* const* b, size_t n, uint32_t* out) {
    if constexpr (std::is_signed_v<T>)
        dotS8x4(a, b, n, out);
    else
        dotU8x4(a, b, n, out);
}
// The type callers see. A dot product of -5 is carried as 4294967291 and turns back into -5 when
// cast to int32_t.
template <class T>
using Sum = std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>;

// One fixed-length form: trace and check under the entry's name, then the
// kernel on 4-aligned vectors, the element loop otherwise.
template <class T, uint32_t N>
Sum<T> fixedOne(const char* name, const T* a, const T* b) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p", name, (const void*)a, (const void*)b);
    ORV_CHECK(a && b, name, Sum<T>(0));
    // Both pointers must pass the test for the vector path; one misaligned pointer sends the pair
    // to the element loop.
    return Sum<T>(allAligned(4, a, b) ? dotVec(a, b, N) : dotRef(a, b, N));
}

// Four sums against the shared vector a, with N fixed at compile time. Results are collected in r
// and copied at the end, so out is not touched until the inputs have been read.
template <class T, uint32_t N>
void fixedFour(const char* name, const T* a, const T* b, const T* c, const T* d, const T* e, Sum<T>* out) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, c=%p, d=%p, e=%p, dotProducts=%p", name, (const void*)a, (const void*)b,
               (const void*)c, (const void*)d, (const void*)e, (void*)out);
    ORV_CHECK(a && b && c && d && e && out, name);
    const T* bs[4] = {b, c, d, e};
    uint32_t r[4];
    // A single misaligned vector among the five moves all four products to the reference loop. The
    // output pointer is not part of the test.
    if (allAligned(4, a, b, c, d, e)) {
        dotVec4(a, bs, N, r);
    } else {
        for (int k = 0; k < 4; ++k) r[k] = dotRef(a, bs[k], N);
    }
    for (int k = 0; k < 4; ++k) out[k] = Sum<T>(r[k]);
}

// The scaling of the normalised scores: the sum as a signed integer to f32,
// times invA, times invB[k], each product rounded.
void scaleFour(const uint32_t* dots, float invA, const float* invB, float* out) {
    // The brackets fix the order of rounding; multiplying invA by invB[k] first could change the
    // last bit. A sum of -100 with 0.5 and 0.25 gives -50, then -12.5. At 128 elements a u8 sum is
    // at most 128 * 65025 = 8323200, below 2^24, so its conversion to float is exact.
    for (int k = 0; k < 4; ++k) out[k] = (float(int32_t(dots[k])) * invA) * invB[k];
}

// Shared body of the aligned normalised entries. N is a run-time argument here, because the
// generic entries receive their length from the caller.
template <class T>
void normKernel(const T* A, float invA, const T* b0, const T* b1, const T* b2, const T* b3, const float* invB,
                float* out, uint32_t N) {
    const T* bs[4] = {b0, b1, b2, b3};
    uint32_t r[4];
    dotVec4(A, bs, N, r);
    scaleFour(r, invA, invB, out);
}

// Gives the entry's name for traces and checks. Lengths other than 36 and 64 fall through to the
// 128 name, so another instantiation of normFour needs its own case here.
const char* normName(bool isSigned, uint32_t n) {
    if (isSigned) return n == 36 ? "orvDotProductNorm36x4s8" : n == 64 ? "orvDotProductNorm64x4s8" : "orvDotProductNorm128x4s8";
    return n == 36 ? "orvDotProductNorm36x4u8" : n == 64 ? "orvDotProductNorm64x4u8" : "orvDotProductNorm128x4u8";
}

template <class T, uint32_t N>
void normFour(const T* A, float invA, const T* b0, const T* b1, const T* b2, const T* b3, const float* invB,
              float* out) {
    const char* name = normName(std::is_signed_v<T>, N);
    ORV_LOG_RT(1, "%s:A=%p, invLengthA=%f, vB0=%p, vB1=%p, vB2=%p, vB3=%p, invLengthsB=%p, dotProducts=%p", name,
               (const void*)A, double(invA), (const void*)b0, (const void*)b1, (const void*)b2, (const void*)b3,
               (const void*)invB, (void*)out);
    // Rejects a zero scale of either sign. A NaN compares unequal to zero and passes, and then
    // spreads to the four scores.
    ORV_CHECK(invA != 0.f, name);
    ORV_CHECK(A && b0 && b1 && b2 && b3 && invB && out, name);
    // Signed vectors need 4-byte alignment and unsigned ones 8. The float arrays invB and out are
    // left out of the test.
    if (allAligned(std::is_signed_v<T> ? 4 : 8, A, b0, b1, b2, b3)) {
        if constexpr (std::is_signed_v<T>)
            dot_DotProductNormNx4s8Z(A, invA, b0, b1, b2, b3, invB, out, N);
        else if constexpr (N == 36)
            dot_DotProductNorm36x4u8Z(A, invA, b0, b1, b2, b3, invB, out);
        else
            dot_DotProductNormNx4u8Z(A, invA, b0, b1, b2, b3, invB, out, N);
        return;
    }
    const T* bs[4] = {b0, b1, b2, b3};
    uint32_t r[4];
    // The reference path changes just how the sums are made; scaling goes through the same
    // scaleFour as the aligned path, so equal sums give equal scores.
    for (int k = 0; k < 4; ++k) r[k] = dotRef(A, bs[k], N);
    scaleFour(r, invA, invB, out);
}

// The first window's top-left, rows imgW bytes apart (offsets may lie before
// image_pixels: the caller places the windows).
const uint8_t* windowAt(const uint8_t* img, int32_t imgW, int32_t x, int32_t y) {
    // Widening y before the multiplication keeps large images from overflowing 32 bits and lets
    // negative offsets work: y = -2, imgW = 640, x = 3 gives -1277.
    return img + (ptrdiff_t(y) * imgW + x);
}

// In each component the subtracted product is rounded first and the other is fused.
// crossProduct3x1f32 rounds the opposite one, so the two can differ in the last bits. The
// components are written while a and b are still being read, so c must not overlap them.
void crossScalar(const float* a, const float* b, float* c) {
    c[0] = std::fma(a[1], b[2], -(a[2] * b[1]));
    c[1] = std::fma(a[2], b[0], -(a[0] * b[2]));
    c[2] = std::fma(a[0], b[1], -(a[1] * b[0]));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- general lengths ----

ORVIK_API int32_t orvDotProducts8(const int8_t* a, const int8_t* b, uint32_t num) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, num=%d", "orvDotProducts8", (const void*)a, (const void*)b, (int)num);
    // An empty vector returns before either pointer is used, so the pointers do not matter when
    // num is 0.
    if (num == 0) return 0;
    dspcache_linear_l2fetch(a, num);
    return allAligned(4, a, b) ? dot_DotProducts8Z(a, b, num) : int32_t(dotS8C(a, b, num));
}

ORVIK_API uint32_t orvDotProductu8(const uint8_t* a, const uint8_t* b, uint32_t abSize) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, abSize=%d", "orvDotProductu8", (const void*)a, (const void*)b, (int)abSize);
    // Unlike the s8 entry, this one counts a zero length as a failed check, together with null
    // pointers.
    ORV_CHECK(a && b && abSize, "orvDotProductu8", 0u);
    return allAligned(8, a, b) ? dot_DotProductu8Z(a, b, abSize) : dotU8C(a, b, abSize);
}

ORVIK_API float orvDotProductf32(const float* a, const float* b, uint32_t N) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, N=%d", "orvDotProductf32", (const void*)a, (const void*)b, (int)N);
    ORV_CHECK(a && b, "orvDotProductf32", 0.f);
    // Tested after the pointers, so a null pointer fails the check even when N is 0.
    if (N == 0) return 0.f;
    // The pair kernel is used from two elements up and with both arrays 8-byte aligned; a single
    // element takes the chain form.
    return allAligned(8, a, b) && N >= 2 ? dot_DotProductf32Z(a, b, N) : dotF32Chain(a, b, N);
}

ORVIK_API int32_t dot_DotProducts8Z(const int8_t* a, const int8_t* b, uint32_t num) {
    return int32_t(dotS8(a, b, num));
}
ORVIK_API uint32_t dot_DotProductu8Z(const uint8_t* a, const uint8_t* b, uint32_t N) { return dotU8(a, b, N); }
ORVIK_API float dot_DotProductf32Z(const float* a, const float* b, uint32_t N) {
    // The length is in bytes, four per float.
    dspcache_linear_l2fetch(b, N * 4u);
    return dotF32PairsVec(a, b, N);
}
ORVIK_API int32_t dot_DotProductNx1s8Z(const int8_t* a, const int8_t* b, uint32_t N) {
    return int32_t(dotS8(a, b, N));
}
ORVIK_API uint32_t dot_DotProductNx1u8Z(const uint8_t* a, const uint8_t* b, uint32_t N) { return dotU8(a, b, N); }

ORVIK_API void dot_DotProduct36x2s8(const int8_t* a, const int8_t* b0, const int8_t* b1, int32_t* out0,
                                    int32_t* out1) {
    // The kernel takes four operands, so the two vectors are passed twice; r[2] and r[3] repeat
    // the first two sums and are dropped.
    const int8_t* bs[4] = {b0, b1, b0, b1};
    uint32_t r[4];
    dotS8x4(a, bs, 36, r);
    *out0 = int32_t(r[0]);
    *out1 = int32_t(r[1]);
}

// ---- fixed lengths, one at a time ----

ORVIK_API int32_t orvDotProduct36x1s8(const int8_t* a, const int8_t* b) {
    // In this group the template arguments fix element type and length, and the string is the name
    // that appears in the trace and check, so the two must be kept in step.
    return fixedOne<int8_t, 36>("orvDotProduct36x1s8", a, b);
}
ORVIK_API int32_t orvDotProduct64x1s8(const int8_t* a, const int8_t* b) {
    return fixedOne<int8_t, 64>("orvDotProduct64x1s8", a, b);
}
ORVIK_API int32_t orvDotProduct128x1s8(const int8_t* a, const int8_t* b) {
    return fixedOne<int8_t, 128>("orvDotProduct128x1s8", a, b);
}
ORVIK_API uint32_t orvDotProduct36x1u8(const uint8_t* a, const uint8_t* b) {
    return fixedOne<uint8_t, 36>("orvDotProduct36x1u8", a, b);
}
ORVIK_API uint32_t orvDotProduct64x1u8(const uint8_t* a, const uint8_t* b) {
    return fixedOne<uint8_t, 64>("orvDotProduct64x1u8", a, b);
}
ORVIK_API uint32_t orvDotProduct128x1u8(const uint8_t* a, const uint8_t* b) {
    return fixedOne<uint8_t, 128>("orvDotProduct128x1u8", a, b);
}

// ---- cross products ----

ORVIK_API void crossProduct3x1f32(const float* a, const float* b, float* c, uint32_t M) {
    // M counts pairs of vectors, not vectors: M = 2 handles four triples, or 12 floats from each
    // array. Widening before doubling avoids 32-bit wraparound.
    for (size_t i = 0; i < size_t(M) * 2; ++i, a += 3, b += 3, c += 3) {
        // The three results wait in locals until a and b have been read, so c may be the same
        // array as either input.
        const float x = std::fma(-a[2], b[1], a[1] * b[2]);
        const float y = std::fma(-a[0], b[2], a[2] * b[0]);
        const float z = std::fma(-a[1], b[0], a[0] * b[1]);
        c[0] = x;
        c[1] = y;
        c[2] = z;
    }
}

ORVIK_API orvStatus orvCrossProduct3x1f32(const float* a, const float* b, float* c, uint32_t N) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, c=%p, N=%d", "orvCrossProduct3x1f32", (const void*)a, (const void*)b, (void*)c,
               (int)N);
    // N = 0 fails the check here, as null pointers do.
    ORV_CHECK(a && b && c && N, "orvCrossProduct3x1f32", 3);
    size_t done = 0;
    if (allAligned(8, a, b, c) && N >= 2) {
        crossProduct3x1f32(a, b, c, N / 2);
        // Covers the even part: N = 5 passes M = 2 and sets done to 4, leaving the fifth vector to
        // the loop below. Without alignment, or with N = 1, done stays 0 and that loop does
        // everything.
        done = size_t(N / 2) * 2;
    }
    for (size_t i = done; i < N; ++i) {
        // crossScalar writes its output before it has finished reading its inputs, so the result
        // goes to a temporary first. This keeps c == a or c == b working.
        float r[3];
        crossScalar(a + 3 * i, b + 3 * i, r);
        std::memcpy(c + 3 * i, r, sizeof r);
    }
    return 0;
}

// ---- four at a time ----

ORVIK_API void orvDotProduct36x4s8(const int8_t* a, const int8_t* b, const int8_t* c, const int8_t* d,
                                   const int8_t* e, int32_t* dotProducts) {
    // As with the single forms, the group below differs just in element type, length and trace
    // name; b, c, d and e map to dotProducts[0] to [3].
    fixedFour<int8_t, 36>("orvDotProduct36x4s8", a, b, c, d, e, dotProducts);
}
ORVIK_API void orvDotProduct64x4s8(const int8_t* a, const int8_t* b, const int8_t* c, const int8_t* d,
                                   const int8_t* e, int32_t* dotProducts) {
    fixedFour<int8_t, 64>("orvDotProduct64x4s8", a, b, c, d, e, dotProducts);
}
ORVIK_API void orvDotProduct128x4s8(const int8_t* a, const int8_t* b, const int8_t* c, const int8_t* d,
                                    const int8_t* e, int32_t* dotProducts) {
    fixedFour<int8_t, 128>("orvDotProduct128x4s8", a, b, c, d, e, dotProducts);
}
ORVIK_API void orvDotProduct36x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                   const uint8_t* e, uint32_t* dotProducts) {
    fixedFour<uint8_t, 36>("orvDotProduct36x4u8", a, b, c, d, e, dotProducts);
}
ORVIK_API void orvDotProduct64x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                   const uint8_t* e, uint32_t* dotProducts) {
    fixedFour<uint8_t, 64>("orvDotProduct64x4u8", a, b, c, d, e, dotProducts);
}
ORVIK_API void orvDotProduct128x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                    const uint8_t* e, uint32_t* dotProducts) {
    fixedFour<uint8_t, 128>("orvDotProduct128x4u8", a, b, c, d, e, dotProducts);
}

ORVIK_API void dot_DotProductNx4s8Z(const int8_t* a, const int8_t* b, const int8_t* c, const int8_t* d,
                                    const int8_t* e, int32_t* dotProducts, uint32_t N) {
    const int8_t* bs[4] = {b, c, d, e};
    // Signed and unsigned versions of one integer type may alias, so the kernel can write its bits
    // directly into the caller's signed array.
    dotS8x4(a, bs, N, reinterpret_cast<uint32_t*>(dotProducts));
}
ORVIK_API void dot_DotProductNx4u8Z(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                    const uint8_t* e, uint32_t* dotProducts, uint32_t N) {
    const uint8_t* bs[4] = {b, c, d, e};
    dotU8x4(a, bs, N, dotProducts);
}

// ---- normalised, four at a time ----

ORVIK_API void orvDotProductNorm36x4s8(const int8_t* A, float invLengthA, const int8_t* vB0, const int8_t* vB1,
                                       const int8_t* vB2, const int8_t* vB3, const float* invLengthsB,
                                       float* dotProducts) {
    // invLengthsB must hold four factors, one per vB, in the same order as the results.
    normFour<int8_t, 36>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}
ORVIK_API void orvDotProductNorm64x4s8(const int8_t* A, float invLengthA, const int8_t* vB0, const int8_t* vB1,
                                       const int8_t* vB2, const int8_t* vB3, const float* invLengthsB,
                                       float* dotProducts) {
    normFour<int8_t, 64>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}
ORVIK_API void orvDotProductNorm128x4s8(const int8_t* A, float invLengthA, const int8_t* vB0, const int8_t* vB1,
                                        const int8_t* vB2, const int8_t* vB3, const float* invLengthsB,
                                        float* dotProducts) {
    normFour<int8_t, 128>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}
ORVIK_API void orvDotProductNorm36x4u8(const uint8_t* A, float invLengthA, const uint8_t* vB0, const uint8_t* vB1,
                                       const uint8_t* vB2, const uint8_t* vB3, const float* invLengthsB,
                                       float* dotProducts) {
    normFour<uint8_t, 36>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}
ORVIK_API void orvDotProductNorm64x4u8(const uint8_t* A, float invLengthA, const uint8_t* vB0, const uint8_t* vB1,
                                       const uint8_t* vB2, const uint8_t* vB3, const float* invLengthsB,
                                       float* dotProducts) {
    normFour<uint8_t, 64>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}
ORVIK_API void orvDotProductNorm128x4u8(const uint8_t* A, float invLengthA, const uint8_t* vB0, const uint8_t* vB1,
                                        const uint8_t* vB2, const uint8_t* vB3, const float* invLengthsB,
                                        float* dotProducts) {
    normFour<uint8_t, 128>(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts);
}

ORVIK_API void dot_DotProductNormNx4s8Z(const int8_t* A, float invLengthA, const int8_t* vB0, const int8_t* vB1,
                                        const int8_t* vB2, const int8_t* vB3, const float* invLengthsB,
                                        float* dotProducts, uint32_t N) {
    // N comes straight from the caller, and unlike normFour there is no test for a zero scale or
    // for alignment.
    normKernel(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts, N);
}
ORVIK_API void dot_DotProductNorm36x4u8Z(const uint8_t* A, float invLengthA, const uint8_t* vB0, const uint8_t* vB1,
                                         const uint8_t* vB2, const uint8_t* vB3, const float* invLengthsB,
                                         float* dotProducts) {
    // The length is fixed here, so this entry has no N parameter; the other u8 sizes go through
    // the generic entry below.
    normKernel(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts, 36);
}
ORVIK_API void dot_DotProductNormNx4u8Z(const uint8_t* A, float invLengthA, const uint8_t* vB0, const uint8_t* vB1,
                                        const uint8_t* vB2, const uint8_t* vB3, const float* invLengthsB,
                                        float* dotProducts, uint32_t N) {
    normKernel(A, invLengthA, vB0, vB1, vB2, vB3, invLengthsB, dotProducts, N);
}

// ---- 8x8 patch windows ----

ORVIK_API void orvDotProduct8x8u8(const uint8_t* patch_pixels, const uint8_t* image_pixels, int32_t imgW,
                                  int32_t imgH, int32_t nX, int32_t nY, int32_t nNum, uint32_t* dotProducts) {
    ORV_LOG_RT(1, "%s:patch_pixels=%p, image_pixels=%p, imgW=%d, imgH=%d, nX=%d, nY=%d, nNum=%d, dotProducts=%p",
               "orvDotProduct8x8u8", (const void*)patch_pixels, (const void*)image_pixels, imgW, imgH, nX, nY, nNum,
               (void*)dotProducts);
    // Only zero is refused; a negative width or height passes this test.
    ORV_CHECK(imgW && imgH, "orvDotProduct8x8u8");
    ORV_CHECK(patch_pixels && image_pixels && dotProducts, "orvDotProduct8x8u8");
    // The row width takes part in the test by value, next to the patch address. The image address
    // does not, since the first window can begin at any column.
    if (allAligned(8, imgW, patch_pixels))
        dot_8x8DotProducts(patch_pixels, image_pixels, imgW, imgH, nX, nY, nNum, dotProducts);
    else
        orvDotProduct8x8u8C(patch_pixels, image_pixels, imgW, imgH, nX, nY, nNum, dotProducts);
}

ORVIK_API void orvDotProduct8x8u8C(const uint8_t* patch_pixels, const uint8_t* image_pixels, int32_t imgW,
                                   int32_t /*imgH*/, int32_t nX, int32_t nY, int32_t nNum, uint32_t* dotProducts) {
    // A negative count would become a huge size_t in the call below, so it has to stop here.
    if (nNum <= 0) return;
    // The first window starts four pixels left of and four rows above (nX, nY). With nX = nY = 4
    // it therefore begins at image_pixels[0].
    windowDots8x8C(patch_pixels, windowAt(image_pixels, imgW, nX - 4, nY - 4), imgW, size_t(nNum), dotProducts);
}

ORVIK_API void dot_8x8DotProducts(const uint8_t* patch_pixels, const uint8_t* image_pixels, int32_t imgW,
                                  int32_t /*imgH*/, int32_t nX, int32_t nY, int32_t nNum, uint32_t* dotProducts) {
    if (nNum <= 0) return;
    // Places the first window exactly as the reference form does, so the two entries are
    // interchangeable in their arguments.
    windowDots8x8(patch_pixels, windowAt(image_pixels, imgW, nX - 4, nY - 4), imgW, size_t(nNum), dotProducts);
}

ORVIK_API void orvDotProduct11x12u8(const uint8_t* ptch, const uint8_t* img, int32_t imgW, int32_t imgH, int32_t iX,
                                    int32_t iY, uint32_t* dotProducts) {
    ORV_LOG_RT(1, "%s:ptch=%p, img=%p, imgW=%d, imgH=%d, iX=%d, iY=%d, dotProducts=%p", "orvDotProduct11x12u8",
               (const void*)ptch, (const void*)img, imgW, imgH, iX, iY, (void*)dotProducts);
    ORV_CHECK(ptch && img, "orvDotProduct11x12u8");
    ORV_CHECK(imgW && imgH, "orvDotProduct11x12u8");
    ORV_CHECK(dotProducts, "orvDotProduct11x12u8");
    // Here only the patch address decides the path, with a 4-byte requirement; the row width is
    // not considered, unlike in the 8x8 entry.
    if (allAligned(4, ptch)) {
        dot_11x12DotProducts(ptch, img, imgW, imgH, iX, iY, dotProducts);
        return;
    }
    // Eleven window rows, each one image row lower than the last, with 12 results per row. Row i
    // fills entries 12 * i to 12 * i + 11, so dotProducts must hold 132 values.
    for (int32_t i = 0; i < 11; ++i)
        windowDots8x8C(ptch, windowAt(img, imgW, iX - 4, iY - 4 + i), imgW, 12, dotProducts + 12 * i);
}

ORVIK_API void dot_11x12DotProducts(const uint8_t* ptch, const uint8_t* img, int32_t imgW, int32_t /*imgH*/,
                                    int32_t iX, int32_t iY, uint32_t* dotProducts) {
    // Uses the same window positions and output layout as the fallback loop in
    // orvDotProduct11x12u8; a change to one must be made in the other.
    for (int32_t i = 0; i < 11; ++i)
        windowDots8x8(ptch, windowAt(img, imgW, iX - 4, iY - 4 + i), imgW, 12, dotProducts + 12 * i);
}

ORVIK_API void dot_normPacked36xN(const int8_t* a, uint32_t invLenA, const int8_t* b, const uint32_t* invLenB,
                                  uint32_t N, int64_t* out) {
    for (uint32_t k = 0; k < N; ++k) {
        // The vectors in b lie 36 bytes apart with no padding. The index is widened first so that
        // k * 36 cannot wrap in 32 bits.
        const int32_t d = int32_t(dotS8(a, b + size_t(k) * 36, 36));
        // Keeps the top half of the 64-bit product, which treats both factors as fractions of
        // 2^32: 2^31 times 2^31 gives 2^30, that is 0.5 * 0.5 = 0.25. The lower bits are dropped.
        const uint32_t scale = uint32_t((uint64_t(invLenA) * invLenB[k]) >> 32);
        // The sum is at most 36 * 16384 = 589824 in size and the scale is below 2^32, so the
        // product stays under 2^52 and cannot overflow. The sign comes from d; no rounding or
        // shift back is applied.
        out[k] = int64_t(d) * int64_t(scale);
    }
}

}  // extern "C"
