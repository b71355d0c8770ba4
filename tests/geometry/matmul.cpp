// Block dot products and matrix products: every element against the dot
// product of its row and column as the vector dot products define it (s8
// exact, f32 bit for bit in the order of the row's alignment), over random
// shapes, strides and offsets, on every Highway target and with 1 to 16
// workers and a refused submission, with guard bytes around dst; the width
// limit, identity products, refused allocations; the block sums' exact
// values and their three f32 orders; checks and traces.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/dot/dot.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Random cases follow one pattern: a shape and strides are drawn, the operands are built in
// guarded images, a plain loop computes the wanted result, and the library's output must match it.
// For the f32 matrix product that loop goes through the library's own pair and chain dot products,
// so the case also pins which of the two each row uses. The block sums are recomputed here with
// scalar arithmetic. Draws come from one seeded generator per test, so adding, removing or
// reordering a draw changes the data of the cases after it.
template <class T>
T* rowPtr(const orvt::GuardedImage& img, uint32_t r) {
    return img.row<T>(r);
}

// The reference product, element by element: row r of src1 with column j of
// src2, copied contiguous, through the C forms of the dot products.
void referenceF32(const orvt::GuardedImage& a, const orvt::GuardedImage& b, uint32_t K, uint32_t M, uint32_t N2,
                  uint32_t strideA, orvt::GuardedImage& want) {
    // One buffer serves each column in turn, so the dot products read the second operand
    // contiguously whatever the stride of src2.
    std::vector<float> col(K);
    for (uint32_t j = 0; j < N2; ++j) {
        for (uint32_t k = 0; k < K; ++k) col[k] = rowPtr<float>(b, k)[j];
        for (uint32_t r = 0; r < M; ++r) {
            const float* ar = reinterpret_cast<const float*>(a.data() + size_t(r) * (strideA / 4 * 4));
            // The order is chosen per row from the row's real address. With K = 3 and a stride of
            // 12 bytes from an 8-byte boundary, rows 0 and 2 take the pair form and row 1, at byte
            // 12, the chain form. Two accumulators round differently from one, so the wrong form
            // would show up in the last bits.
            const bool pairs = K >= 2 && reinterpret_cast<uintptr_t>(ar) % 8 == 0;
            rowPtr<float>(want, r)[j] = pairs ? orv::dotF32Pairs(ar, col.data(), K) : orv::dotF32Chain(ar, col.data(), K);
        }
    }
}

void referenceS8(const orvt::GuardedImage& a, const orvt::GuardedImage& b, uint32_t K, uint32_t M, uint32_t N2,
                 orvt::GuardedImage& want) {
    for (uint32_t r = 0; r < M; ++r)
        for (uint32_t j = 0; j < N2; ++j) {
            // The sum is kept in 64 bits and narrowed once at the end. Callers must keep K small
            // enough for the result to fit in int32_t.
            int64_t s = 0;
            for (uint32_t k = 0; k < K; ++k) s += int64_t(rowPtr<int8_t>(a, r)[k]) * rowPtr<int8_t>(b, k)[j];
            rowPtr<int32_t>(want, r)[j] = int32_t(s);
        }
}

class MatMul : public orvt::PlatformTest {};

// src1 has M rows of K elements, src2 has K rows of N2 elements, and dst has M rows of N2. K is
// thus the length of each dot product.
struct Shape {
    uint32_t K, M, N2;
};

Shape randomShape(orvt::Rng& rng, int iter) {
    static const Shape fixed[] = {{1, 1, 1}, {2, 161, 17}, {3, 80, 16}, {7, 81, 15}, {64, 3, 33}, {1, 5, 40}};
    // The first six iterations take the fixed shapes, so these run on every target and path
    // whatever the seed gives. Callers must start iter at 0 and run at least six iterations to
    // cover them.
    if (iter < 6) return fixed[iter];
    return {uint32_t(rng.range(1, 150)), uint32_t(rng.range(1, 170)), uint32_t(rng.range(1, 70))};
}

TEST_F(MatMul, F32EveryTargetAndPath) {
    // The generator lives outside the target and path loops, so each combination continues the
    // sequence and gets different data.
    orvt::Rng rng(3501);
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath(
            [&](const orvt::PathConfig& path) {
                for (int iter = 0; iter < 10; ++iter) {
                    const Shape s = randomShape(rng, iter);
                    // Strides of 4 mod 8 bytes alternate the rows' orders.
                    const uint32_t sa = 4 * s.K + 4 * uint32_t(rng.range(0, 3));
                    // A stride of 0 means packed rows. Odd iterations pass it for src2, and dst
                    // gets it whenever iter is not a multiple of 3, so padded and packed layouts
                    // mix.
                    const uint32_t sb = iter % 2 ? 0 : 4 * s.N2 + 4 * uint32_t(rng.range(0, 5));
                    const uint32_t sd = iter % 3 ? 0 : 4 * s.N2 + 4 * uint32_t(rng.range(1, 5));
                    orvt::GuardedImage a(4 * s.K, s.M, sa, 4 * uint32_t(rng.range(0, 3)));
                    orvt::GuardedImage b(4 * s.N2, s.K, sb, 4 * uint32_t(rng.range(0, 3)));
                    orvt::GuardedImage d(4 * s.N2, s.M, sd, 4 * uint32_t(rng.range(0, 3)));
                    // The wanted image takes the stride of dst but no offset, since only the rows'
                    // contents are compared.
                    orvt::GuardedImage want(4 * s.N2, s.M, sd, 0);
                    orvt::sprinkleFloats(a, rng, 100.f);
                    orvt::sprinkleFloats(b, rng, 100.f);
                    orvt::canonicalNaNs(a);
                    orvt::canonicalNaNs(b);
                    referenceF32(a, b, s.K, s.M, s.N2, a.stride(), want);
                    orvMatrixMultiplyf32(a.as<float>(), s.K, s.M, sa, b.as<float>(), s.N2, sb, d.as<float>(), sd);
                    // Both results are normalised before the bitwise comparison, because the
                    // payload of a NaN can depend on operand order and instruction choice.
                    orvt::canonicalNaNs(d);
                    orvt::canonicalNaNs(want);
                    ASSERT_TRUE(orvt::sameRows(want, d, 4))
                        << target << " " << path.name << " K " << s.K << " M " << s.M << " N " << s.N2 << " strides "
                        << sa << "," << sb << "," << sd;
                    ASSERT_TRUE(orvt::intact(d));
                }
            },
            {orvt::k4Workers, orvt::k1Worker, orvt::k7Workers, orvt::k16Workers});
    });
}

TEST_F(MatMul, S8EveryTargetAndPath) {
    orvt::Rng rng(3502);
    orvt::forEachTarget([&](const char* target) {
        for (const orvt::FailurePath& path :
             orvt::pathsWithFailures({orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k16Workers,
                                      orvt::kSecondSubmissionRefused})) {
            for (int iter = 0; iter < 10; ++iter) {
                const Shape s = randomShape(rng, iter);
                const uint32_t sa = iter % 2 ? 0 : s.K + uint32_t(rng.range(0, 9));
                const uint32_t sb = s.N2 + uint32_t(rng.range(0, 9));
                const uint32_t sd = iter % 3 ? 0 : 4 * s.N2 + 4 * uint32_t(rng.range(1, 5));
                orvt::GuardedImage a(s.K, s.M, sa, uint32_t(rng.range(0, 7)));
                orvt::GuardedImage b(s.N2, s.K, sb, uint32_t(rng.range(0, 7)));
                // The s8 operands may start at any byte, but dst holds int32_t, so its offset and
                // padding stay multiples of 4.
                orvt::GuardedImage d(4 * s.N2, s.M, sd, 4 * uint32_t(rng.range(0, 3)));
                orvt::GuardedImage want(4 * s.N2, s.M, sd, 0);
                a.fillRandom(rng);
                b.fillRandom(rng);
                // Iterations 3 and 7 use −128 throughout, the largest product of two s8 values.
                // Iteration 3 has K = 7, so every element must be 7 · 16384 = 114688.
                if (iter % 4 == 3) a.fill(0x80), b.fill(0x80);
                referenceS8(a, b, s.K, s.M, s.N2, want);
                // The path is applied only now, so its worker setup or refusal does not reach the
                // image setup or the reference.
                path.apply();
                orvMatrixMultiplys8s32(a.as<int8_t>(), s.K, s.M, sa, b.as<int8_t>(), s.N2, sb, d.as<int32_t>(), sd);
                // The reset comes before the assertions: a failing ASSERT returns at once and
                // would otherwise leave the path's settings in force.
                platform_reset();
                ASSERT_TRUE(orvt::sameRows(want, d, 4))
                    << target << " " << path.name << " K " << s.K << " M " << s.M << " N " << s.N2;
                ASSERT_TRUE(orvt::intact(d));
            }
        }
    });
}

TEST_F(MatMul, WidthLimitIdentityAndRefusals) {
    ORVT_NOT_UNDER_TSAN("a 131071-element product");
    {  // The widest s8 product whose sums cannot wrap: all −128.
        std::vector<int8_t> a(131072, -128), b(131072, -128);
        int32_t d = 0;
        orvMatrixMultiplys8s32(a.data(), 131071, 1, 0, b.data(), 1, 1, &d, 0);
        // 131071 · 16384 = 2147467264 still fits in int32_t. One more element gives exactly 2^31,
        // which does not, so the next call with K = 131072 must be refused and leave the 5 in d.
        EXPECT_EQ(d, 131071 * 16384);
        orvt::LogCapture log;
        d = 5;
        orvMatrixMultiplys8s32(a.data(), 131072, 1, 0, b.data(), 1, 1, &d, 0);
        EXPECT_EQ(d, 5);
        EXPECT_EQ(log.count(" in: orvMatrixMultiplys8s32", 2), 1u);
    }
    {  // Identity times a matrix: the matrix, exactly.
        orvt::Rng rng(3503);
        const uint32_t n = 37, m = 23;
        // n = 37 gives packed rows of 148 bytes, 4 mod 8, so the rows of the identity alternate
        // between the two summation orders.
        std::vector<float> id(n * n, 0.f), x(n * m), d(n * m, -1.f);
        for (uint32_t i = 0; i < n; ++i) id[i * n + i] = 1.f;
        for (float& v : x) v = rng.f32(-5.f, 5.f);
        orvMatrixMultiplyf32(id.data(), n, n, 0, x.data(), m, 0, d.data(), 0);
        // Bitwise equality is fair here: every term but one is a zero, and adding zeros rounds
        // nothing in either order.
        EXPECT_EQ(std::memcmp(d.data(), x.data(), x.size() * 4), 0);
    }
    {  // No work buffer: dst untouched.
        float a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
        platform_heap_refuse_all(1);
        orvt::LogCapture log;
        orvMatrixMultiplyf32(a, 2, 2, 0, a, 2, 0, d, 0);
        // The refusal is lifted before the checks, so that it covers the product call alone.
        platform_heap_refuse_all(0);
        EXPECT_EQ(d[0], 9.f);
        EXPECT_EQ(log.count("Allocation failed"), 1u) << log.dump();
    }
    {  // Checks in order; the two trace lines.
        float a[4] = {1, 2, 3, 4}, d[4] = {9, 9, 9, 9};
        orvt::LogCapture log;
        // Each of the four calls has one bad argument: a zero width of src2, a src1 stride below
        // the 8-byte row, the same for dst, and a null src1. Each must log one failure and leave d
        // as it was.
        orvMatrixMultiplyf32(a, 2, 2, 0, a, 0, 0, d, 0);
        orvMatrixMultiplyf32(a, 2, 2, 7, a, 2, 0, d, 0);
        orvMatrixMultiplyf32(a, 2, 2, 0, a, 2, 0, d, 7);
        orvMatrixMultiplyf32(nullptr, 2, 2, 0, a, 2, 0, d, 0);
        EXPECT_EQ(log.count(" in: orvMatrixMultiplyf32", 2), 4u);
        EXPECT_EQ(d[0], 9.f);
        // Only the third call passes a dst stride of 7, so its trace line must appear exactly
        // once.
        EXPECT_EQ(log.count("orvMatrixMultiplyf32:dstStride=7", 1), 1u) << log.dump();
    }
}

TEST_F(MatMul, BlockDotProducts) {
    orvt::Rng rng(3504);
    for (int iter = 0; iter < 300; ++iter) {
        // Every fifth case draws large blocks; the others stay small, where short rows and
        // leftover elements weigh most.
        const uint32_t w = uint32_t(iter % 5 ? rng.range(1, 40) : rng.range(1, 256));
        const uint32_t h = uint32_t(rng.range(1, iter % 5 ? 20 : 256));
        if (uint64_t(w) * h > 65536) continue;
        const uint32_t s1 = iter % 3 ? 0 : w + uint32_t(rng.range(0, 9)), s2 = w + uint32_t(rng.range(0, 9));
        orvt::GuardedImage a(w, h, s1, uint32_t(rng.range(0, 7))), b(w, h, s2, uint32_t(rng.range(0, 7)));
        a.fillRandom(rng);
        b.fillRandom(rng);
        uint64_t s = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) s += uint64_t(a.row(y)[x]) * b.row(y)[x];
        ASSERT_EQ(orvBlockDotProductu8(a.data(), w, h, s1, b.data(), s2), uint32_t(s)) << w << "x" << h;
    }
    // The buffer holds 257 · 256 bytes, enough for the oversized call below as well. At the limit
    // of 65536 elements the sum is 4261478400, which still fits in uint32_t.
    std::vector<uint8_t> f(256 * 257, 255);
    EXPECT_EQ(orvBlockDotProductu8(f.data(), 256, 256, 0, f.data(), 0), 255u * 255u * 65536u);
    orvt::LogCapture log;
    EXPECT_EQ(orvBlockDotProductu8(f.data(), 257, 256, 0, f.data(), 0), 0u);
    // A stride of 15 is shorter than the 16-byte row, so the call must return 0 and log a failure.
    EXPECT_EQ(orvBlockDotProductu8(f.data(), 16, 16, 15, f.data(), 0), 0u);
    EXPECT_EQ(log.count(" in: orvBlockDotProductu8", 2), 2u);

    // f32: the three orders, chosen by the pointers' and strides' alignment.
    for (int iter = 0; iter < 300; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 30)), h = uint32_t(rng.range(1, 12));
        const uint32_t o1 = 4 * uint32_t(rng.range(0, 1)), o2 = 4 * uint32_t(rng.range(0, 1));
        const uint32_t s1 = 4 * w + 4 * uint32_t(rng.range(0, 3)), s2 = 4 * w + 4 * uint32_t(rng.range(0, 3));
        orvt::GuardedImage a(4 * w, h, s1, o1), b(4 * w, h, s2, o2);
        orvt::sprinkleFloats(a, rng, 10.f);
        orvt::sprinkleFloats(b, rng, 10.f);
        orvt::canonicalNaNs(a);
        orvt::canonicalNaNs(b);
        const auto x = [&](uint32_t r, uint32_t c) { return a.row<float>(r)[c]; };
        const auto y = [&](uint32_t r, uint32_t c) { return b.row<float>(r)[c]; };
        // Both strides must be multiples of 8, or the rows would not all share the alignment of
        // the first.
        const bool st8 = s1 % 8 == 0 && s2 % 8 == 0;
        float want;
        if (o1 == 0 && st8 && o2 == 0 && w >= 2) {
            // Even columns go to s0 and odd ones to sb, and both carry on from row to row. With w
            // = 5, s0 takes columns 0, 2 and 4, and sb takes 1 and 3. std::fma rounds once per
            // step; a separate multiply and add could differ in the last bit.
            float s0 = 0, sb = 0;
            for (uint32_t r = 0; r < h; ++r) {
                for (uint32_t j = 0; j < w / 2; ++j) {
                    s0 = std::fma(x(r, 2 * j), y(r, 2 * j), s0);
                    sb = std::fma(x(r, 2 * j + 1), y(r, 2 * j + 1), sb);
                }
                if (w & 1) s0 = std::fma(x(r, w - 1), y(r, w - 1), s0);
            }
            want = s0 + sb;
        } else if (o1 == 4 && o2 == 4 && st8 && w >= 3) {
            // Both blocks start 4 bytes past an 8-byte boundary, so column 0 is taken alone and
            // the pairs begin at column 1. With w = 6, s0 takes columns 0, 1, 3 and 5, and sb
            // takes 2 and 4.
            float s0 = 0, sb = 0;
            for (uint32_t r = 0; r < h; ++r) {
                s0 = std::fma(x(r, 0), y(r, 0), s0);
                for (uint32_t j = 0; j < (w - 1) / 2; ++j) {
                    s0 = std::fma(x(r, 1 + 2 * j), y(r, 1 + 2 * j), s0);
                    sb = std::fma(x(r, 2 + 2 * j), y(r, 2 + 2 * j), sb);
                }
                if ((w - 1) & 1) s0 = std::fma(x(r, w - 1), y(r, w - 1), s0);
            }
            want = s0 + sb;
        } else {
            // Mixed offsets, a stride of 4 mod 8 or a row too short for pairs fall back to one
            // accumulator over all elements in row order.
            want = 0;
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c) want = std::fma(x(r, c), y(r, c), want);
        }
        float got = orvBlockDotProductf32(a.as<float>(), w, h, s1, b.as<float>(), s2);
        // Two NaNs count as equal whatever their bits. Everything else is compared bitwise, which
        // also tells −0 from +0.
        if (std::isnan(got) && std::isnan(want)) continue;
        ASSERT_EQ(std::memcmp(&got, &want, 4), 0) << iter << " " << w << "x" << h << " " << got << " " << want;
    }
}

#if ORVIK_HAVE_OPENCV
// A CV_64F gemm as the oracle of the exact s8 product (all -128 included),
// and a CV_64F gemm within tolerance of the f32 one.
TEST_F(MatMul, AgreesWithOpenCV) {
    orvt::Rng rng(3505);
    for (int iter = 0; iter < 4; ++iter) {
        const int M = int(rng.range(1, 90)), K = int(rng.range(1, 300)), N = int(rng.range(1, 60));
        cv::Mat a(M, K, CV_8S), b(K, N, CV_8S), d(M, N, CV_32S), ref;
        rng.fill(a.data, a.total());
        rng.fill(b.data, b.total());
        if (iter == 3) a.setTo(-128), b.setTo(-128);
        // cv::Mat takes rows before columns, while the product takes K before M. Freshly created
        // matrices are continuous, so a stride of 0 fits them.
        orvMatrixMultiplys8s32(a.ptr<int8_t>(), K, M, 0, b.ptr<int8_t>(), N, 0, d.ptr<int32_t>(), 0);
        cv::Mat a64, b64, d64;
        a.convertTo(a64, CV_64F);
        b.convertTo(b64, CV_64F);
        // cv::gemm needs floating-point input. Sums of s8 products this small are exact in double,
        // so the allowed difference is 0.
        cv::gemm(a64, b64, 1.0, cv::noArray(), 0.0, ref);
        d.convertTo(d64, CV_64F);
        ASSERT_EQ(cv::norm(d64, ref, cv::NORM_INF), 0.0) << M << "x" << K << "x" << N;
        cv::Mat fa(M, K, CV_32F), fb(K, N, CV_32F), fd(M, N, CV_32F), fref;
        cv::randu(fa, -1, 1);
        cv::randu(fb, -1, 1);
        orvMatrixMultiplyf32(fa.ptr<float>(), K, M, 0, fb.ptr<float>(), N, 0, fd.ptr<float>(), 0);
        cv::Mat fa64, fb64, fd64;
        fa.convertTo(fa64, CV_64F);
        fb.convertTo(fb64, CV_64F);
        fd.convertTo(fd64, CV_64F);
        cv::gemm(fa64, fb64, 1.0, cv::noArray(), 0.0, fref);
        // The tolerance grows with the number of terms summed: K = 300 allows 3e−3.
        ASSERT_LE(cv::norm(fd64, fref, cv::NORM_INF), 1e-5 * K);
    }
}
#endif

}  // namespace
