// Scalar add and multiply: every path against the reference loops, the
// kernels alone, the documented values, the pool splits, refused jobs and
// bad arguments.
#include <cmath>
#include <cstdio>
#include <functional>

#include "karvo.h"
#include "arith/addsub/addsub.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The scalar of a call: s16 for the add, f32 for the float functions, s8
// factor and s8 shift for the s16 multiply.
struct Scalar {
    // Each function reads just its own fields: the s16 add reads s16, both float functions read
    // f32, and the s16 multiply reads factor and shift. One Scalar can therefore be handed to any
    // entry of the table, and the unused fields have no effect.
    int16_t s16 = 0;
    float f32 = 0;
    int8_t factor = 0, shift = 0;
};

// (src, width, height, srcStride, scalar, dst, dstStride) -> status
using Call = std::function<int(const void*, uint32_t, uint32_t, uint32_t, const Scalar&, void*, uint32_t)>;
// The reference over rows at their real strides.
using Ref = std::function<void(const void*, uint32_t, uint32_t, uint32_t, const Scalar&, void*, uint32_t)>;

// Pairs a public function with its reference loop behind a common signature, so one test body can
// drive s16 and f32 functions alike. The pointers are untyped; elemBytes is what tells a test how
// wide a row is and whether float handling applies.
struct Case {
    const char* name;
    uint32_t elemBytes;
    Call fn;
    // Returns no status and gets the real row stride; a stride of 0, meaning packed rows, is
    // passed to fn only.
    Ref ref;
};

// The table is a function-local static, built on first use and never changed, so the references
// handed out by findCase stay valid for the whole run.
const std::vector<Case>& cases() {
    static const std::vector<Case> v = {
        {"orvAddScalars16", 2,
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             return orvAddScalars16(static_cast<const int16_t*>(s), w, h, ss, k.s16, static_cast<int16_t*>(d), ds);
         },
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             orv::addScalars16RowsC(static_cast<const int16_t*>(s), w, h, ss, k.s16, static_cast<int16_t*>(d), ds);
         }},
        {"orvAddScalarf32", 4,
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             return orvAddScalarf32(static_cast<const float*>(s), w, h, ss, k.f32, static_cast<float*>(d), ds);
         },
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             orv::addScalarf32RowsC(static_cast<const float*>(s), w, h, ss, k.f32, static_cast<float*>(d), ds);
         }},
        {"orvMultiplyScalarf32", 4,
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             return orvMultiplyScalarf32(static_cast<const float*>(s), w, h, ss, k.f32, static_cast<float*>(d), ds);
         },
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             orv::multiplyScalarf32RowsC(static_cast<const float*>(s), w, h, ss, k.f32, static_cast<float*>(d), ds);
         }},
        {"orvMultiplyScalars16", 2,
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             return orvMultiplyScalars16(static_cast<const int16_t*>(s), w, h, ss, k.factor, k.shift,
                                         static_cast<int16_t*>(d), ds);
         },
         [](const void* s, uint32_t w, uint32_t h, uint32_t ss, const Scalar& k, void* d, uint32_t ds) {
             orv::multiplyScalars16RowsC(static_cast<const int16_t*>(s), w, h, ss, k.factor, k.shift,
                                         static_cast<int16_t*>(d), ds);
         }},
    };
    return v;
}

// Compares the text, not the pointers. An unknown name throws, so a misspelt table entry in a test
// fails loudly instead of testing some other function.
const Case& findCase(const char* name) {
    for (const Case& c : cases())
        if (!std::strcmp(c.name, name)) return c;
    throw std::runtime_error(name);
}

// Fills every field whichever function is tested, so each call uses up random numbers for all the
// scalar kinds and the sequence does not depend on the function.
Scalar randomScalar(Rng& rng) {
    // Values that ordinary draws would hardly hit: both zeros, NaN, infinity, a value close to the
    // largest float and one below the smallest normal float.
    static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, NAN, INFINITY, 3.4e38f, 1e-40f};
    // Both ends of the int8 range and the shifts next to 16 and 32, where results run out of
    // 16-bit and 32-bit arithmetic.
    static const int8_t shifts[] = {-128, -32, -31, -16, -15, 0, 1, 15, 16, 31, 32, 127};
    Scalar k;
    k.s16 = int16_t(rng.u32());
    // A draw of 0 out of 0..3 picks a special value; the other three draws take an ordinary
    // number.
    k.f32 = rng.range(0, 3) ? rng.f32(-100.f, 100.f) : specials[rng.range(0, 7)];
    k.factor = int8_t(rng.u32());
    k.shift = rng.range(0, 2) ? int8_t(rng.range(-20, 20)) : shifts[rng.range(0, 11)];
    return k;
}

class ScalarPaths : public orvt::PlatformTest {};

// Every path of every function equals the reference loop, and no byte
// outside the destination rows changes.
TEST_F(ScalarPaths, EveryPathEqualsReference) {
    // The fixed seed makes the drawn shapes and scalars repeat from run to run, so a failure can
    // be reproduced.
    Rng rng(2103);
    // 19/20 and 30/31 lie on either side of the heights at which the s16 add and the float
    // functions start to use the pool, as WhichHeightsRunOnThePool checks.
    static const uint32_t heights[] = {1, 2, 19, 20, 21, 30, 31, 39, 40, 41, 80, 121};
    const auto cfgs = orvt::pathsWithFailures();
    // A failed ASSERT inside this lambda returns from the lambda, not from the whole test.
    orvt::forEachTarget([&](const char* target) {
        for (const orvt::FailurePath& cfg : cfgs) {
            for (const Case& c : cases()) {
                for (int i = 0; i < 3; ++i) {
                    const uint32_t e = c.elemBytes;
                    // Two draws in three take any width from 1 to 300; the third lands within 3
                    // elements of 128, 256 or 384, so that rows end just before, on and just after
                    // a vector boundary.
                    const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                                       : uint32_t(128 * rng.range(1, 3) + rng.range(-3, 3));
                    const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
                    // Index 0 is the source and 1 the destination. passed is the stride given to
                    // the function, where 0 stands for packed rows; stride is the real distance in
                    // bytes, needed by the images and the reference.
                    uint32_t passed[2], stride[2], off[2];
                    for (int j = 0; j < 2; ++j) {
                        const uint32_t row = w * e;
                        // For 37 s16 elements a row is 74 bytes, and the cases give 0 (really 74),
                        // 128, 256, or 74 plus 2 to 80 bytes, which is mostly no multiple of 128.
                        // Source and destination draw separately, so mixed layouts occur.
                        switch (rng.range(0, 3)) {
                        case 0: passed[j] = 0, stride[j] = row; break;
                        case 1: passed[j] = stride[j] = (row + 127) / 128 * 128; break;
                        case 2: passed[j] = stride[j] = (row + 127) / 128 * 128 + 128; break;
                        default: passed[j] = stride[j] = row + e * uint32_t(rng.range(1, 40)); break;
                        }
                        static const uint32_t offs[] = {0, 0, 1, 2, 16};
                        // The offset counts whole elements, so the data keeps its element
                        // alignment while losing wider alignment: 0, 2, 4 or 32 bytes for s16, and
                        // 0, 4, 8 or 64 for f32.
                        off[j] = e * offs[rng.range(0, 4)];
                    }
                    GuardedImage s(w * e, h, stride[0], off[0]);
                    // Both outputs share stride and offset, so they differ only in who wrote them.
                    GuardedImage want(w * e, h, stride[1], off[1]), got(w * e, h, stride[1], off[1]);
                    s.fillRandom(rng);
                    if (e == 4) orvt::sprinkleFloats(s, rng, 1e6f);
                    const Scalar k = randomScalar(rng);
                    c.ref(s.data(), w, h, stride[0], k, want.data(), stride[1]);
                    // The reset has to come before apply, so that the failure of this path is set
                    // up on a fresh platform and counts() below covers this call alone.
                    platform_reset();
                    cfg.apply();
                    const int status = c.fn(s.data(), w, h, passed[0], k, got.data(), passed[1]);
                    // Heap refusal is switched off as soon as the call returns, ahead of the
                    // message and the checks that follow.
                    platform_heap_refuse_all(0);
                    const auto ctx = ::testing::Message()
                                     << c.name << " " << target << " " << cfg.name << " w=" << w << " h=" << h
                                     << " strides=" << passed[0] << "/" << passed[1] << " s16=" << k.s16
                                     << " f32=" << k.f32 << " factor=" << int(k.factor) << " shift=" << int(k.shift);
                    // A refused submission is reported by the s16 multiply only.
                    const bool refused = cfg.name == "second submission refused" && orvt::counts().refused > 0;
                    // The functions other than the s16 multiply must return 0 even after a
                    // refusal. In both cases the rows are compared below, so a refusal never
                    // excuses a wrong result.
                    ASSERT_EQ(status, refused && c.name == std::string("orvMultiplyScalars16") ? 1 : 0) << ctx;
                    ASSERT_TRUE(orvt::intact(got)) << ctx;
                    // IEEE 754 leaves the sign and payload of a computed NaN open, so paths may
                    // differ there. Both images get the same NaN form before they are compared;
                    // s16 data must not be touched this way.
                    if (e == 4) {
                        orvt::canonicalNaNs(want);
                        orvt::canonicalNaNs(got);
                    }
                    ASSERT_TRUE(orvt::sameRows(want, got, e)) << ctx;
                    ASSERT_TRUE(orvt::intact(s)) << ctx;
                }
            }
        }
    });
}

// ---- values ----

// The s16 multiply by its definition: the exact product scaled by 2^-k with
// halves rounded up (k > 0), or shifted left in 32-bit arithmetic (k <= 0),
// then clamped.
int32_t multiplyDefinition(int32_t x, int32_t s, int32_t k) {
    // The product is at most 32768 * 128 = 2^22 in size, so it is exact here and also as a double
    // in the branch below.
    const int64_t p = int64_t(x) * s;
    int64_t r;
    if (k > 0) {
        // Adding 0.5 and taking the floor sends halves upwards for both signs: with k = 1, 5 gives
        // floor(3.0) = 3 and -5 gives floor(-2.0) = -2.
        r = int64_t(std::floor(std::ldexp(double(p), -k) + 0.5));
    } else {
        // Shifting a 64-bit value by 64 or more is undefined in C++, and k = -128 would ask for
        // 128, hence the explicit 0. Going through uint64_t also keeps the shift of a negative
        // product well defined.
        const uint64_t shifted = -k >= 64 ? 0 : uint64_t(p) << -k;
        r = int32_t(uint32_t(shifted));  // the low 32 bits, two's complement
    }
    // The clamp follows the wrap to 32 bits, so large left shifts can change the sign: x = 1, s =
    // 1, k = -31 gives 0x80000000, which is negative and clamps to -32768.
    return int32_t(std::clamp<int64_t>(r, -32768, 32767));
}

TEST(ScalarValues, MultiplyS16FormulaOverEveryFactorAndShift) {
    const int16_t xs[] = {-32768, -32767, -1000, -255, -5, -3, -2, -1, 0, 1, 2, 3, 5, 255, 1000, 32766, 32767};
    // The counters are int because an int8_t could never exceed 127 and the loop would not end.
    // All 65536 pairs are tried with 17 sources each.
    for (int k = -128; k <= 127; ++k)
        for (int s = -128; s <= 127; ++s)
            for (int16_t x : xs)
                ASSERT_EQ(orv::multiplyScalarShift(x, s, k), multiplyDefinition(x, s, k))
                    << "x=" << x << " s=" << s << " k=" << k;
}

// (source value, scalar, expected) for one function, on the vector and the
// scalar paths, aligned and not.
TEST(ScalarValues, DocumentedResults) {
    struct V {
        const char* fn;
        int16_t x;
        Scalar k;
        int16_t want;
    };
    auto mul = [](int8_t f, int8_t sh) {
        Scalar k;
        k.factor = f;
        k.shift = sh;
        return k;
    };
    auto add = [](int16_t v) {
        Scalar k;
        k.s16 = v;
        return k;
    };
    // Worked through: 1000 * 3 / 4 = 750; -5 / 2 = -2.5 rounds up to -2, and 2.5 to 3; 3 * 5
    // shifted left by 2 is 60; 100000 and -32768 * -128 = 4194304 both clamp to 32767.
    const V table[] = {
        {"orvAddScalars16", 32000, add(1000), 32767},     {"orvAddScalars16", -32000, add(-1000), -32768},
        {"orvAddScalars16", 5, add(-7), -2},              {"orvMultiplyScalars16", 1000, mul(3, 2), 750},
        {"orvMultiplyScalars16", -5, mul(1, 1), -2},      {"orvMultiplyScalars16", 5, mul(1, 1), 3},
        {"orvMultiplyScalars16", 1000, mul(100, 0), 32767}, {"orvMultiplyScalars16", 3, mul(5, -2), 60},
        {"orvMultiplyScalars16", -32768, mul(-128, 0), 32767},
    };
    struct Road {
        const char* name;
        int32_t units;
        uint32_t offset;
    };
    // Four combinations of units present or absent and data aligned or moved by 2 bytes, one s16
    // element. Each must give the same documented value.
    const Road roads[] = {{"vector", 4, 0}, {"vector, staged", 4, 2}, {"scalar unit", 0, 0}, {"plain", 0, 2}};
    // 37 elements are 74 bytes: less than one 128-byte vector, and with a remainder for blocks of
    // 4 and of 8. So leftover handling is exercised as well as whole blocks.
    const uint32_t w = 37, h = 45;
    for (const V& v : table) {
        const Case& c = findCase(v.fn);
        for (const Road& r : roads) {
            GuardedImage s(2 * w, h, 128, r.offset), d(2 * w, h, 128, r.offset);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) s.row<int16_t>(y)[x] = v.x;
            platform_reset();
            platform_set_units(r.units);
            ASSERT_EQ(c.fn(s.data(), w, h, 128, v.k, d.data(), 128), 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(d.row<int16_t>(y)[x], v.want) << v.fn << " " << r.name << " x=" << v.x;
        }
    }
}

TEST(ScalarValues, FloatOperationsAreSingleIeeeOperations) {
    // Chosen for rounding (0.1), signed zero, overflow, the smallest subnormal, NaN and 2^24,
    // above which floats can no longer hold every integer.
    alignas(8) const float src[] = {1.0f, 0.1f, -0.0f, 3.4e38f, 1e-45f, NAN, 16777216.0f};
    alignas(8) float add[7], mul[7];
    ASSERT_EQ(orvAddScalarf32(src, 7, 1, 0, 1.0f, add, 0), 0);
    ASSERT_EQ(orvMultiplyScalarf32(src, 7, 1, 0, 3.0f, mul, 0), 0);
    const float one = 1.0f, three = 3.0f;
    for (int i = 0; i < 7; ++i) {
        const float wa = src[i] + one, wm = src[i] * three;
        // The bytes are compared because == would reject equal NaNs and would accept -0 in place
        // of +0.
        EXPECT_EQ(std::memcmp(&add[i], &wa, 4), 0) << i;
        EXPECT_EQ(std::memcmp(&mul[i], &wm, 4), 0) << i;
    }
    EXPECT_EQ(mul[3], INFINITY);
    // 2^24 + 1 lies halfway between the floats 2^24 and 2^24 + 2, and the tie goes to the even
    // one, 2^24.
    EXPECT_EQ(add[6], 16777216.0f);  // ties to even
}

// ---- kernels alone ----

TEST(ScalarKernels, RowKernelsWriteExactlyTheirElements) {
    Rng rng(31);
    // With factor -77 and shift 3 a source of -32768 gives 315392, far outside s16, so random rows
    // exercise both rounding and clamping.
    const int32_t factor = -77, shift = 3;
    // Covers every remainder after blocks of 4 and 8, with zero and with several whole blocks. At
    // n = 0 a kernel must write nothing.
    for (uint32_t n = 0; n <= 70; ++n) {
        GuardedImage s16(2 * n, 1), f32(4 * n, 1);
        s16.fillRandom(rng);
        f32.fillRandom(rng);
        const auto* x = s16.as<int16_t>();
        const auto* f = f32.as<float>();
        struct K {
            const char* name;
            uint32_t elemBytes;
            std::function<void(void*)> run;
            std::function<void(void*)> ref;
        };
        // The kernels take a count of whole blocks and a remainder: n = 13 is passed as 1 and 5 to
        // the s16 add, which works in blocks of 8, and as 3 and 1 to the others. The lambdas
        // capture by reference, so they are valid only within this iteration.
        const K kernels[] = {
            {"addscalars16_asm", 2, [&](void* d) { addscalars16_asm(x, n / 8, n % 8, (int16_t*)d, -12345); },
             [&](void* d) { orv::addScalars16RowsC(x, n, 1, 2 * n, -12345, (int16_t*)d, 2 * n); }},
            {"addscalarf32_asm", 4, [&](void* d) { addscalarf32_asm(f, n / 4, n % 4, (float*)d, 0.25f); },
             [&](void* d) { orv::addScalarf32RowsC(f, n, 1, 4 * n, 0.25f, (float*)d, 4 * n); }},
            {"multiplyscalarf32_asm", 4, [&](void* d) { multiplyscalarf32_asm(f, n / 4, n % 4, (float*)d, -3.5f); },
             [&](void* d) { orv::multiplyScalarf32RowsC(f, n, 1, 4 * n, -3.5f, (float*)d, 4 * n); }},
            {"multiplyscalars16_asm", 2,
             [&](void* d) { multiplyscalars16_asm(x, n / 4, n % 4, (int16_t*)d, factor, shift); },
             [&](void* d) { orv::multiplyScalars16RowsC(x, n, 1, 2 * n, factor, shift, (int16_t*)d, 2 * n); }},
        };
        for (const K& k : kernels) {
            GuardedImage want(k.elemBytes * n, 1), got(k.elemBytes * n, 1);
            k.ref(want.data());
            k.run(got.data());
            ASSERT_TRUE(orvt::sameRows(want, got, k.elemBytes)) << k.name << " n=" << n;
            ASSERT_TRUE(orvt::intact(got)) << k.name << " n=" << n;
        }
    }
}

TEST(ScalarKernels, VectorKernelsEveryLengthAndTarget) {
    Rng rng(32);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t n = 0; n <= 300; ++n) {
            // Every length runs both with the default alignment and one s16 element away from it;
            // 300 elements are 600 bytes, more than four 128-byte vectors.
            for (uint32_t offset : {0u, 2u}) {
                GuardedImage s(2 * n, 1, 0, offset), want(2 * n, 1, 0, offset), got(2 * n, 1, 0, offset);
                s.fillRandom(rng);
                const int16_t scalar = int16_t(rng.u32());
                orv::addScalars16RowsC(s.as<int16_t>(), n, 1, 2 * n, scalar, want.as<int16_t>(), 2 * n);
                // The kernel takes the low 16 bits of its scalar.
                addScalars16ZAligned_wmu_asm(s.as<int16_t>(), int32_t(scalar) + 65536 * 3, 2 * n, 0,
                                             got.as<int16_t>(), 128);
                ASSERT_TRUE(orvt::sameRows(want, got, 2)) << target << " n=" << n;
                ASSERT_TRUE(orvt::intact(got)) << target << " n=" << n;
            }
        }
    });
}

// The vector multiply takes whole vectors of the context the calling thread
// holds, then the remaining bytes; for every shift it equals the scalar-unit
// kernel.
TEST(ScalarKernels, VectorMultiplyEqualsScalarUnitKernel) {
    Rng rng(33);
    for (int mode : {2, 1}) {
        platform_reset();
        // The lock must be held while the vector kernel runs, since the kernel uses the context of
        // the calling thread. Mode 2 gives 128-byte vectors and mode 1 gives 64.
        const int vlen = karvo_wmu_lock(mode, 0);
        ASSERT_EQ(vlen, mode == 2 ? 128 : 64);
        orvt::forEachTarget([&](const char* target) {
            for (int i = 0; i < 200; ++i) {
                // The remainder is an even number of bytes below one vector, at most vlen - 2.
                // With vlen = 128, 2 vectors and 6 bytes make 262 bytes, or n = 131.
                const uint32_t vectors = uint32_t(rng.range(0, 4)), rem = 2 * uint32_t(rng.range(0, vlen / 2 - 1));
                const uint32_t n = (vectors * vlen + rem) / 2;
                const int32_t factor = int8_t(rng.u32());
                const int32_t shift = rng.range(0, 3) ? int32_t(rng.range(-15, 15)) : int32_t(rng.range(-128, 127));
                GuardedImage s(2 * n, 1), want(2 * n, 1), got(2 * n, 1);
                s.fillRandom(rng);
                // The expected rows come from the scalar-unit kernel, which
                // RowKernelsWriteExactlyTheirElements compares with the reference loop. It takes
                // the same n in blocks of 4 elements: 131 is 32 and 3.
                multiplyscalars16_asm(s.as<int16_t>(), n / 4, n % 4, want.as<int16_t>(), factor, shift);
                multiplyscalars16_asm_wmu(s.as<int16_t>(), vectors, rem, got.as<int16_t>(), factor, shift);
                ASSERT_TRUE(orvt::sameRows(want, got, 2)) << target << " vlen=" << vlen << " n=" << n
                                                          << " shift=" << shift;
                ASSERT_TRUE(orvt::intact(got)) << target;
            }
        });
        // Released before the next pass, which resets the platform and locks the other mode.
        karvo_wmu_unlock();
    }
}

// ---- pool splits, refused jobs, bad arguments ----

class ScalarCalls : public orvt::PlatformTest {};

TEST_F(ScalarCalls, FloatChunksAreSizedToThePool) {
    struct T {
        uint32_t height, workers, rows;
    };
    // The figures fit ceil(height / (workers * m)), where m is height / (60 * workers) rounded
    // down, but at least 1. For 1000 rows on 4 workers m is 4, and 1000 / 16 = 62.5 gives 63; for
    // 100 rows m is 1 and the chunk is 25.
    const T table[] = {{1000, 4, 63}, {100, 4, 25}, {31, 4, 8}, {239, 4, 60}, {240, 4, 60}, {480, 4, 60},
                       {500, 3, 84}, {31, 16, 2},   {1080, 1, 60}, {1000, 7, 72}};
    for (const T& t : table) EXPECT_EQ(orv::scalarF32ChunkRows(t.height, t.workers), t.rows) << t.height;
}

TEST_F(ScalarCalls, WhichHeightsRunOnThePool) {
    struct T {
        const char* fn;
        uint32_t height;
        bool pool;
    };
    const T table[] = {{"orvAddScalarf32", 30, false}, {"orvAddScalarf32", 31, true},
                       {"orvMultiplyScalarf32", 30, false}, {"orvMultiplyScalarf32", 31, true},
                       {"orvMultiplyScalars16", 1, true},  {"orvAddScalars16", 19, false},
                       {"orvAddScalars16", 20, true}};
    for (const T& t : table) {
        const Case& c = findCase(t.fn);
        GuardedImage s(64 * c.elemBytes, t.height), d(64 * c.elemBytes, t.height);
        platform_reset();
        platform_set_workers(3);
        EXPECT_EQ(c.fn(s.data(), 64, t.height, 0, Scalar{}, d.data(), 0), 0);
        // With 3 workers a pooled call makes exactly 3 submissions, even for the s16 multiply of a
        // single row; below the limit the calling thread does the work without any.
        EXPECT_EQ(orvt::counts().submits, t.pool ? 3u : 0u) << t.fn << " h=" << t.height;
    }
}

// A refused job makes the s16 multiply return 1 once every submitted job has
// finished; the rows of the refused job are still computed.
TEST_F(ScalarCalls, RefusedSubmissionReturnsOneWithCompleteResult) {
    Rng rng(34);
    const uint32_t w = 100, h = 333;
    GuardedImage s(2 * w, h), want(2 * w, h), got(2 * w, h);
    s.fillRandom(rng);
    orv::multiplyScalars16RowsC(s.as<int16_t>(), w, h, 2 * w, -3, 2, want.as<int16_t>(), 2 * w);
    // Refuses the first, a middle and a later submission in turn. The refused count of 1 at the
    // end proves that the call really got as far as the chosen one.
    for (uint32_t nth : {1u, 2u, 4u}) {
        platform_reset();
        platform_set_workers(4);
        platform_refuse_submit(nth);
        // Without this, rows left from the previous pass would already be right and would hide any
        // that were not computed this time.
        got.fill(0);
        orvt::LogCapture log;
        EXPECT_EQ(orvMultiplyScalars16(s.as<int16_t>(), w, h, 0, -3, 2, got.as<int16_t>(), 0), 1) << nth;
        EXPECT_EQ(log.count("Job couldn't be submitted to the worker pool!", 3), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, got, 2)) << nth;
        EXPECT_EQ(orvt::counts().refused, 1u);
    }
}

TEST_F(ScalarCalls, EntryTraces) {
    alignas(8) int16_t buf[32] = {};
    const void* s = buf;
    // Each half of the buffer is 32 bytes, exactly the 4 x 2 elements of the f32 calls.
    void* d = buf + 16;
    char want[300];
    struct T {
        const char* fn;
        const char* fmt;
    };
    const T table[] = {
        {"orvAddScalars16", "orvAddScalars16:src=%p, srcWidth=4, srcHeight=2, srcStride=0, scalar=-3, dst=%p, dstStride=7"},
        {"orvAddScalarf32",
         "orvAddScalarf32:src=%p, srcWidth=4, srcHeight=2, srcStride=0, scalar=1.500000, dst=%p, dstStride=7"},
        {"orvMultiplyScalarf32",
         "orvMultiplyScalarf32:src=%p, srcWidth=4, srcHeight=2, srcStride=0, scalar=1.500000, dst=%p, dstStride=7"},
        {"orvMultiplyScalars16",
         "orvMultiplyScalars16:src=%p, srcWidth=4, srcHeight=2, srcStride=0, scalar=-3, shift=5, dst=%p, dstStride=7"},
    };
    // One scalar serves all four functions; s16 and factor are both -3, so the add and the
    // multiply print the same scalar text.
    Scalar k;
    k.s16 = -3;
    k.f32 = 1.5f;
    k.factor = -3;
    k.shift = 5;
    for (const T& t : table) {
        // A fresh capture for each call, so that recs[0] is the first record of this call and must
        // be its trace.
        orvt::LogCapture log;
        // dstStride 7 is too short: the call is traced, then rejected.
        EXPECT_EQ(findCase(t.fn).fn(s, 4, 2, 0, k, d, 7), 3);
        std::snprintf(want, sizeof want, t.fmt, s, d);
        const auto recs = log.records();
        // Must be an ASSERT, as recs[0] is read next. The two records are the trace and the
        // rejection.
        ASSERT_GE(recs.size(), 2u) << log.dump();
        EXPECT_STREQ(recs[0].text, want);
        EXPECT_EQ(recs[0].level, 1);
        EXPECT_STREQ(recs[0].file, "orvikArithmZ.cpp");
    }
}

TEST_F(ScalarCalls, BadArgumentsAreReportedOnceAndWriteNothing) {
    const uint32_t w = 40, h = 50;
    for (const Case& c : cases()) {
        for (int which = 0; which < 6; ++which) {  // src, dst, width, height, srcStride, dstStride
            GuardedImage s(w * c.elemBytes, h), d(w * c.elemBytes, h);
            d.fill(0x5A);
            // The strides are spelled out because 0 would mean packed rows. In each case exactly
            // one argument is wrong, so the failure can be put down to it.
            uint32_t ss = w * c.elemBytes, ds = w * c.elemBytes;
            if (which == 4) ss -= 1;
            // Gives 79 bytes, where a row needs 80 for s16 and 160 for f32.
            if (which == 5) ds = 2 * w - 1;  // too short for every element type
            platform_reset();
            orvt::LogCapture log;
            const int status = c.fn(which == 0 ? nullptr : s.data(), which == 2 ? 0 : w, which == 3 ? 0 : h, ss,
                                    Scalar{}, which == 1 ? nullptr : d.data(), ds);
            const std::string ctx = std::string(c.name) + " case " + std::to_string(which);
            EXPECT_EQ(status, 3) << ctx;
            EXPECT_EQ(log.count("Assert failure encountered at line no. "), 1u) << ctx << "\n" << log.dump();
            EXPECT_EQ(log.count(std::string(" in: ") + c.name, 2), 1u) << ctx << "\n" << log.dump();
            // No vector preparation and no job may have started, so the arguments are checked
            // before any work is set up.
            EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u) << ctx;
            // The fill byte must survive in every row, including in the cases where only the
            // source side is wrong and the destination could have been written.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < d.rowBytes(); ++x) ASSERT_EQ(d.row(y)[x], 0x5A) << ctx;
        }
    }
}

}  // namespace
