// Element-wise add and subtract, scalar add and multiply: every path against
// the C forms on every Highway target, the kernels in the harness, the wrap
// and saturate edges, the documented values, the pool splits, refused jobs,
// the log and bad arguments.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "arith/addsub/addsub.h"
#include "orv_check.h"
#include "karvo.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orv::AddSub;
using orvt::GuardedImage;
using orvt::Rng;

// Image offsets, in elements, that take every kind of row: aligned rows
// (vector kernels in place, scalar-unit kernels) and rows the vector path
// stages and the scalar unit cannot take.
constexpr uint32_t kOffsets[] = {0, 3};

// ==== image and image ====

// (src1, width, height, src1Stride, src2, src2Stride, policy, dst, dstStride)
// -> status (0 for the functions that return nothing).
using Call = std::function<int(const void*, uint32_t, uint32_t, uint32_t, const void*, uint32_t, int, void*, uint32_t)>;

// Overload resolution on the signature of the function pointer picks the wrapper: this one for
// functions that take a policy and return a status, the next for those without a policy, the last
// for those that return nothing. The element types are erased to void pointers, so the typed casts
// inside are the one place where a table entry is tied to its real types.
template <class A, class B, class D>
Call call(orvStatus (*f)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, orvOverflowPolicy, D*, uint32_t)) {
    return [f](const void* a, uint32_t w, uint32_t h, uint32_t sa, const void* b, uint32_t sb, int p, void* d,
               uint32_t sd) {
        return f(static_cast<const A*>(a), w, h, sa, static_cast<const B*>(b), sb, p, static_cast<D*>(d), sd);
    };
}
template <class A, class B, class D>
Call call(orvStatus (*f)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, D*, uint32_t)) {
    // The policy parameter stays unnamed and is dropped, so a caller may pass whatever the table
    // holds, such as -1, without an effect on the call.
    return [f](const void* a, uint32_t w, uint32_t h, uint32_t sa, const void* b, uint32_t sb, int, void* d,
               uint32_t sd) {
        return f(static_cast<const A*>(a), w, h, sa, static_cast<const B*>(b), sb, static_cast<D*>(d), sd);
    };
}
template <class A, class B, class D>
Call call(void (*f)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, D*, uint32_t)) {
    return [f](const void* a, uint32_t w, uint32_t h, uint32_t sa, const void* b, uint32_t sb, int, void* d,
               uint32_t sd) {
        f(static_cast<const A*>(a), w, h, sa, static_cast<const B*>(b), sb, static_cast<D*>(d), sd);
        // A function without a status is made to report 0, so tests that expect success can check
        // the result of any entry alike. For rejected calls this 0 carries no meaning, which is
        // why those tests look at returnsStatus first.
        return 0;
    };
}

// One function called with one policy.
struct Case {
    // The lookup key of findCase, together with policy. The name alone is not unique, because
    // functions that take a policy appear twice in the table.
    const char* name;
    const char* reportName;  // the name its trace and assertion report carry
    AddSub op;
    int policy;  // -1: the function takes none
    // Bytes per element of src1, src2 and the destination. Row sizes, strides and byte offsets in
    // the tests are all derived from these, so a wrong number here gives images of the wrong size.
    uint32_t aBytes, bBytes, dBytes;
    bool returnsStatus;
    Call fn;
};

// Policy 0 rows pair a function with its wrapping operation and policy 1 rows with its saturating
// one. Some tests skip policy 1 to avoid checking the same function twice, so an entry with policy
// 1 needs a twin with policy 0. The plain orvAdds16 takes no policy but saturates, and it reports
// under the name orvAdds16_v2.
const std::vector<Case>& cases() {
    static const std::vector<Case> v = {
        {"orvAddu8", "orvAddu8", AddSub::AddWrapu8, 0, 1, 1, 1, true, call(orvAddu8)},
        {"orvAddu8", "orvAddu8", AddSub::AddSaturateu8, 1, 1, 1, 1, true, call(orvAddu8)},
        {"orvSubtractu8", "orvSubtractu8", AddSub::SubtractWrapu8, 0, 1, 1, 1, true, call(orvSubtractu8)},
        {"orvSubtractu8", "orvSubtractu8", AddSub::SubtractSaturateu8, 1, 1, 1, 1, true, call(orvSubtractu8)},
        {"orvAdds16_v2", "orvAdds16_v2", AddSub::AddWraps16, 0, 2, 2, 2, true, call(orvAdds16_v2)},
        {"orvAdds16_v2", "orvAdds16_v2", AddSub::AddSaturates16, 1, 2, 2, 2, true, call(orvAdds16_v2)},
        {"orvSubtracts16", "orvSubtracts16", AddSub::SubtractWraps16, 0, 2, 2, 2, true, call(orvSubtracts16)},
        {"orvSubtracts16", "orvSubtracts16", AddSub::SubtractSaturates16, 1, 2, 2, 2, true, call(orvSubtracts16)},
        {"orvAdds16", "orvAdds16_v2", AddSub::AddSaturates16, -1, 2, 2, 2, true, call(orvAdds16)},
        {"orvAddu16u8u16", "orvAddu16u8u16", AddSub::AddWrapu16u8u16, 0, 2, 1, 2, true, call(orvAddu16u8u16)},
        {"orvAddu16u8u16", "orvAddu16u8u16", AddSub::AddSaturateu16u8u16, 1, 2, 1, 2, true, call(orvAddu16u8u16)},
        {"orvSubtractu8s16", "orvSubtractu8s16", AddSub::Subtractu8s16, -1, 1, 1, 2, true, call(orvSubtractu8s16)},
        {"orvAddu8u16", "orvAddu8u16", AddSub::Addu8u16, -1, 1, 1, 2, false, call(orvAddu8u16)},
        {"orvAddf32", "orvAddf32", AddSub::Addf32, -1, 4, 4, 4, false, call(orvAddf32)},
    };
    // The table is a function-local static, built on first use and unchanged afterwards, so
    // references to its entries stay valid. The tables inside the tests hold such references.
    return v;
}

// Finds the entry by name and exact policy; a function that takes none must be asked for with -1.
// An unknown pair throws, which makes a misspelt table row fail its test instead of being skipped.
const Case& findCase(const char* name, int policy) {
    for (const Case& c : cases())
        if (!std::strcmp(c.name, name) && c.policy == policy) return c;
    throw std::runtime_error(name);
}

std::string describe(const Case& c) {
    return std::string(c.name) + (c.policy >= 0 ? " policy " + std::to_string(c.policy) : "");
}

// A stride as a function is given it: now and then 0 for packed rows.
uint32_t passedStride(Rng& rng, uint32_t stride, uint32_t rowBytes) {
    // Zero can stand in for the stride only where it means the same layout, that is when the rows
    // are packed. For example, 5 elements of 2 bytes at stride 10 may be passed as 0, while stride
    // 16 is passed unchanged. The random draw is made for packed rows alone, because the
    // comparison on the left is evaluated first.
    return stride == rowBytes && rng.range(0, 1) ? 0 : stride;
}

// Three images of a call: sources a, b and destination from the shared
// random geometry. `passed` strides are what the function is given.
struct Images {
    // Holds the real strides, which the C reference is given. The function under test gets the
    // passed strides instead, where a packed row may be written as 0.
    orvt::Geometry g;
    uint32_t passed[3];
    // Both want and got are built from the destination plane of the geometry, so they have the
    // same size, stride and offset and can be compared row by row.
    GuardedImage a, b, want, got;
};

// Planes 0, 1 and 2 of the geometry are src1, src2 and the destination, in the order of the pairs
// handed to randomGeometry. The braces of the initialiser are evaluated from left to right, so the
// draws made by passedStride come in a fixed order and a seed reproduces the same call.
Images randomImages(Rng& rng, const Case& c) {
    const orvt::Geometry g =
        orvt::randomGeometry(rng, {{c.aBytes, c.aBytes}, {c.bBytes, c.bBytes}, {c.dBytes, c.dBytes}});
    Images m{g,
             {passedStride(rng, g.stride[0], g.w * c.aBytes), passedStride(rng, g.stride[1], g.w * c.bBytes),
              passedStride(rng, g.stride[2], g.w * c.dBytes)},
             orvt::planeOf(g, 0, c.aBytes),
             orvt::planeOf(g, 1, c.bBytes),
             orvt::planeOf(g, 2, c.dBytes),
             orvt::planeOf(g, 2, c.dBytes)};
    m.a.fillRandom(rng);
    m.b.fillRandom(rng);
    // The float operation gets a second pass over its random bytes. It has to follow fillRandom,
    // which would otherwise overwrite the values placed here.
    if (c.op == AddSub::Addf32) {
        orvt::sprinkleFloats(m.a, rng, 1e6f);
        orvt::sprinkleFloats(m.b, rng, 1e6f);
    }
    return m;
}

// The per-target suite of the paths and values: every Highway target the CPU
// supports is its own test case.
HWY_BEFORE_TEST(AddSubPaths);

// Every path of every function equals the C form, and no byte outside the
// destination rows changes.
TEST_P(AddSubPaths, EveryPathEqualsReference) {
    // The seed depends on the target, so each target sees its own data while a rerun on that
    // target repeats the same sequence.
    Rng rng(2102 + uint64_t(GetParam()));
    for (const orvt::FailurePath& cfg : orvt::pathsWithFailures()) {
        for (const Case& c : cases()) {
            for (int i = 0; i < 3; ++i) {
                Images m = randomImages(rng, c);
                // The reference result is computed before the path is set up, with the real
                // strides, so none of the path's induced failures can touch it.
                orv::addSubRowsC(c.op, m.a.data(), m.b.data(), m.g.w, m.g.h, m.g.stride[0], m.g.stride[1],
                                 m.want.data(), m.g.stride[2]);
                // The reset comes before apply, so the path starts from the same platform state
                // each time and nothing set by the previous round leaks into this call. In the
                // reverse order the reset could undo what apply has just arranged.
                platform_reset();
                cfg.apply();
                const int status = c.fn(m.a.data(), m.g.w, m.g.h, m.passed[0], m.b.data(), m.passed[1], c.policy,
                                        m.got.data(), m.passed[2]);
                // The heap refusal is lifted straight after the call, before the message is built
                // and the results are checked, so that it covers the function under test and not
                // the test's own work.
                platform_heap_refuse_all(0);
                const auto ctx = ::testing::Message()
                                 << describe(c) << " " << cfg.name << " w=" << m.g.w << " h=" << m.g.h
                                 << " strides=" << m.passed[0] << "/" << m.passed[1] << "/" << m.passed[2]
                                 << " offsets=" << m.g.offset[0] << "/" << m.g.offset[1] << "/" << m.g.offset[2];
                ASSERT_EQ(status, 0) << ctx;
                ASSERT_TRUE(orvt::intact(m.got)) << ctx;
                // Paths may produce NaNs with different bits for the same sum, since the payload
                // depends on operand order. Both images are normalised, so a NaN has to match a
                // NaN in the same place while all other values are still compared as they are.
                if (c.op == AddSub::Addf32) {
                    orvt::canonicalNaNs(m.want);
                    orvt::canonicalNaNs(m.got);
                }
                ASSERT_TRUE(orvt::sameRows(m.want, m.got, c.dBytes)) << ctx;
                ASSERT_TRUE(orvt::intact(m.a) && orvt::intact(m.b)) << ctx;
            }
        }
    }
    platform_reset();
}

// ---- values at the edges of every type, on every path ----

template <class T>
std::vector<int64_t> edges() {
    // All 256 values are listed, so two u8 operands are tested exhaustively: 256 columns by 256
    // rows give 65536 pairs.
    if constexpr (std::is_same_v<T, uint8_t>) {
        std::vector<int64_t> v(256);
        for (int i = 0; i < 256; ++i) v[i] = i;
        return v;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        // Besides the extremes, the list holds both sides of the half range. 16383 + 16384 = 32767
        // still fits, while 16384 + 16384 = 32768 is the first sum past the end; on the negative
        // side -16384 - 16384 = -32768 fits and -16385 - 16384 = -32769 does not.
        return {-32768, -32767, -32766, -16385, -16384, -256, -255, -2, -1, 0, 1, 2, 255, 256, 16383, 16384, 32766, 32767};
    } else {
        // The values for u16, which is used as src1 next to a u8 operand. 65280 + 255 = 65535 is
        // the largest sum that fits with the largest u8, and 65534 and 65535 overflow with small
        // ones, for example 65534 + 2 = 65536.
        return {0, 1, 2, 255, 256, 32767, 32768, 65279, 65280, 65534, 65535};
    }
}

// The definition: the exact sum or difference, then kept modulo 2^bits
// (wrap) or clamped to the destination's range (saturate).
template <class D>
int64_t expected(int64_t a, int64_t b, bool subtract, bool saturate) {
    // The 64-bit result is exact for all the element types used here, so wrapping and clamping are
    // applied to the true value and not to one already cut short.
    const int64_t r = subtract ? a - b : a + b;
    // For the widening forms the range of the destination is never left: u8 + u8 is at most 510 in
    // a u16, and u8 - u8 is at least -255 in an s16. Wrap and saturate therefore agree there, and
    // the saturate flag does not matter.
    const int64_t lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
    if (saturate) return std::clamp(r, lo, hi);
    const int64_t m = int64_t(1) << (8 * sizeof(D));
    // The remainder of a negative number is negative in C++, so the modulus is added and the
    // remainder taken again. For u8, 10 - 20 = -10 becomes -10 + 256 = 246.
    int64_t v = ((r % m) + m) % m;
    // The residue lies in 0 to 2^bits - 1, and for a signed type its upper half stands for
    // negative values. For s16, 32767 + 1 = 32768 is above 32767, so 65536 is subtracted and
    // -32768 results.
    return v > hi ? v - m : v;
}

// Every pair of edge values (columns: src1, rows: src2) on every path, with
// aligned rows at 128-byte strides and with packed rows at an odd offset.
template <class A, class B, class D>
void checkEdges(const Case& c) {
    // The width of the images is the number of src1 edge values and the height is the number for
    // src2, so one call covers the whole cross product.
    const auto ea = edges<A>(), eb = edges<B>();
    const uint32_t w = uint32_t(ea.size()), h = uint32_t(eb.size());
    // The direction is derived from the operation, because a Case has no field for it. A new
    // subtracting operation has to be added to this list, or its results are compared with sums.
    const bool subtract = c.op == AddSub::SubtractWrapu8 || c.op == AddSub::SubtractSaturateu8 ||
                          c.op == AddSub::SubtractWraps16 || c.op == AddSub::SubtractSaturates16 ||
                          c.op == AddSub::Subtractu8s16;
    for (uint32_t offset : kOffsets) {
        // Offset 0 goes with strides rounded up to 128 and offset 3 with exactly packed rows. The
        // 18 edge values of s16 take 36 bytes: their stride is 128 in the first round and 36 in
        // the second, where the first row also starts 6 bytes in.
        auto stride = [&](uint32_t row) { return offset ? row : orv::roundUp(row, 128); };
        const uint32_t sa = stride(w * sizeof(A)), sb = stride(w * sizeof(B)), sd = stride(w * sizeof(D));
        GuardedImage a(w * sizeof(A), h, sa, offset * sizeof(A)), b(w * sizeof(B), h, sb, offset * sizeof(B));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                a.row<A>(y)[x] = A(ea[x]);
                b.row<B>(y)[x] = B(eb[y]);
            }
        // An ASSERT inside the lambda leaves just the lambda, so the remaining paths may still run
        // after a failure. The test that calls this helper has to ask HasFatalFailure itself.
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            // The destination is created anew for each path, so a result left by one path cannot
            // pass for the result of the next.
            GuardedImage d(w * sizeof(D), h, sd, offset * sizeof(D));
            ASSERT_EQ(c.fn(a.data(), w, h, sa, b.data(), sb, c.policy, d.data(), sd), 0);
            ASSERT_TRUE(orvt::intact(d));
            // The saturate flag is true for any policy but 0. That includes -1, which is right for
            // orvAdds16, since it saturates, and makes no difference for the widening forms.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(int64_t(d.row<D>(y)[x]), expected<D>(ea[x], eb[y], subtract, c.policy != 0))
                        << describe(c) << " " << path.name << " offset " << offset << ": " << ea[x]
                        << (subtract ? " - " : " + ") << eb[y];
        });
    }
}

TEST_P(AddSubPaths, EdgesOfEveryTypeOnEveryPath) {
    for (const Case& c : cases()) {
        // The switch ties each operation to the element types of its images. The types must agree
        // with the byte sizes in the table and with the casts in the wrapper, because the void
        // pointers leave nothing for the compiler to check.
        switch (c.op) {
        case AddSub::AddWrapu8: case AddSub::AddSaturateu8: case AddSub::SubtractWrapu8:
        case AddSub::SubtractSaturateu8: checkEdges<uint8_t, uint8_t, uint8_t>(c); break;
        case AddSub::AddWraps16: case AddSub::AddSaturates16: case AddSub::SubtractWraps16:
        case AddSub::SubtractSaturates16: checkEdges<int16_t, int16_t, int16_t>(c); break;
        case AddSub::AddWrapu16u8u16: case AddSub::AddSaturateu16u8u16: checkEdges<uint16_t, uint8_t, uint16_t>(c); break;
        case AddSub::Subtractu8s16: checkEdges<uint8_t, uint8_t, int16_t>(c); break;
        case AddSub::Addu8u16: checkEdges<uint8_t, uint8_t, uint16_t>(c); break;
        // The float sum has no wrap or saturate edges, so it is left out here; its special values
        // are checked in FloatSumIsOneSinglePrecisionAddition.
        case AddSub::Addf32: break;
        }
        // A fatal failure in checkEdges returns from that function alone. Without this check the
        // loop would go on and repeat the failure for the other entries.
        if (HasFatalFailure()) return;
    }
}

// The values the interface promises, on every path.
TEST_P(AddSubPaths, DocumentedResults) {
    struct V {
        const char* fn;
        int policy;
        int32_t a, b, want;
    };
    // The rows show both policies at the same operands. With u8, 200 + 100 = 300 gives 300 - 256 =
    // 44 when wrapped and 255 when clamped. In the s16 row 0 - (-32768) the exact result 32768 is
    // one above the range, so saturation gives 32767.
    const V table[] = {
        {"orvAddu8", 0, 200, 100, 44},         {"orvAddu8", 1, 200, 100, 255},
        {"orvSubtractu8", 0, 10, 20, 246},     {"orvSubtractu8", 1, 10, 20, 0},
        {"orvAdds16_v2", 0, 32767, 1, -32768}, {"orvAdds16_v2", 1, 32767, 1, 32767},
        {"orvSubtracts16", 0, -32768, 1, 32767}, {"orvSubtracts16", 1, -32768, 1, -32768},
        {"orvSubtracts16", 1, 0, -32768, 32767}, {"orvAdds16", -1, 32767, 1, 32767},
        {"orvAddu16u8u16", 0, 65535, 1, 0},    {"orvAddu16u8u16", 1, 65535, 1, 65535},
        {"orvSubtractu8s16", -1, 0, 255, -255}, {"orvAddu8u16", -1, 255, 255, 510},
    };
    // A height of 25 lies above the 20 rows from which these functions use the pool, and a width
    // of 37 is no multiple of 4 or 8, so there is a tail in each row. With packed u8 rows the
    // starts are 37 bytes apart, so their alignment changes from row to row even at offset 0.
    const uint32_t w = 37, h = 25;
    for (const V& v : table) {
        const Case& c = findCase(v.fn, v.policy);
        for (uint32_t offset : kOffsets) {
            GuardedImage a(w * c.aBytes, h, 0, offset * c.aBytes), b(w * c.bBytes, h, 0, offset * c.bBytes);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    std::memcpy(a.row(y) + x * c.aBytes, &v.a, c.aBytes);  // little-endian low bytes
                    std::memcpy(b.row(y) + x * c.bBytes, &v.b, c.bBytes);
                }
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                GuardedImage d(w * c.dBytes, h, 0, offset * c.dBytes);
                ASSERT_EQ(c.fn(a.data(), w, h, 0, b.data(), 0, c.policy, d.data(), 0), 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        // The variable starts at zero because the copy fills just its low one or
                        // two bytes; whatever was in the upper bytes would otherwise enter the
                        // comparison.
                        int32_t got = 0;
                        std::memcpy(&got, d.row(y) + x * c.dBytes, c.dBytes);
                        // The copied bytes are zero-extended, so a negative s16 has to be
                        // sign-extended first: -255 is stored as 0xFF01 and would read as 65281.
                        // It is done only when a negative value is expected, since a u16 result
                        // such as 65535 must stay positive.
                        if (c.dBytes == 2 && v.want < 0) got = int16_t(got);
                        ASSERT_EQ(got, v.want) << describe(c) << " " << path.name << " offset " << offset << " "
                                               << v.a << ", " << v.b;
                    }
            });
            if (HasFatalFailure()) return;
        }
    }
}

TEST(AddSubValues, FloatSumIsOneSinglePrecisionAddition) {
    const float a[] = {1.0f, 16777216.0f, 0.1f, -0.0f, INFINITY, 3.4e38f, 1e-45f};
    const float b[] = {1e-8f, 1.0f, 0.2f, 0.0f, -INFINITY, 3.4e38f, 1e-45f};
    float d[7];
    // One row of 7 floats, with zero strides for packed rows. Seven elements leave a remainder
    // after a group of four, so the special values are spread over both.
    orvAddf32(a, 7, 1, 0, b, 0, d, 0);
    // The spacing of floats just above 1 is about 1.2e-7, so adding 1e-8 rounds back to 1.
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 16777216.0f);  // ties to even
    EXPECT_EQ(d[2], 0.1f + 0.2f);
    // The sign is tested separately because -0 and +0 compare equal. Under the default rounding,
    // -0 + 0 is +0.
    EXPECT_TRUE(d[3] == 0.0f && !std::signbit(d[3]));
    EXPECT_TRUE(std::isnan(d[4]));
    EXPECT_EQ(d[5], INFINITY);
    // The literal 1e-45f rounds to 2^-149, the smallest positive float, and twice that is 2^-148.
    // Flushing subnormal operands or results to zero would give 0 here.
    EXPECT_EQ(d[6], std::ldexp(1.0f, -148));  // two of the smallest subnormal
}

// ---- log, thresholds, bad arguments ----

class AddSubCalls : public orvt::PlatformTest {};

TEST_F(AddSubCalls, EntryTracesShowThePassedArguments) {
    // The three images are slices of one buffer, 16 bytes apart. The u8 call is valid and really
    // runs: its src2 takes 5 + 4 = 9 bytes and the other two images 8 bytes, so they do not
    // overlap.
    alignas(8) uint8_t buf[64] = {};
    void* a = buf;
    void* b = buf + 16;
    void* d = buf + 32;
    char want[2][300];
    struct T {
        const Case& c;
        const char* line1;
        const char* line2;
    };
    // With a policy in the list the trace takes two records, the second holding dstStride; without
    // one it fits in a single record and line2 is null. The plain orvAdds16 is traced as
    // orvAdds16_v2 with policy=1, although its caller passes no policy.
    const T table[] = {
        {findCase("orvSubtractu8", 1),
         "orvSubtractu8:src1=%p, width=4, height=2, src1Stride=0, src2=%p, src2Stride=5, policy=1, dst=%p",
         "orvSubtractu8:dstStride=0"},
        {findCase("orvAdds16", -1),
         "orvAdds16_v2:src1=%p, width=4, height=2, src1Stride=0, src2=%p, src2Stride=5, policy=1, dst=%p",
         "orvAdds16_v2:dstStride=0"},
        {findCase("orvAddu8u16", -1),
         "orvAddu8u16:src1=%p, width=4, height=2, src1Stride=0, src2=%p, src2Stride=5, dst=%p, dstStride=0", nullptr},
        {findCase("orvAddf32", -1),
         "orvAddf32:src1=%p, width=4, height=2, src1Stride=0, src2=%p, src2Stride=5, dst=%p, dstStride=0", nullptr},
    };
    for (const T& t : table) {
        // The capture is opened anew for each row, so record 0 is the first thing this call
        // logged.
        orvt::LogCapture log;
        // src2Stride 5 is too short for every type but u8: the trace comes first all the same.
        t.c.fn(a, 4, 2, 0, b, 5, t.c.policy, d, 0);
        // The expected line is formatted with the actual addresses at run time. The formats in the
        // table must therefore keep exactly three %p, in the order src1, src2, dst.
        std::snprintf(want[0], sizeof want[0], t.line1, a, b, d);
        const auto recs = log.records();
        // A lower bound, since a rejected call logs its report after the trace. Being an ASSERT,
        // it also keeps the indexing below within the records that exist.
        ASSERT_GE(recs.size(), t.line2 ? 2u : 1u) << log.dump();
        EXPECT_STREQ(recs[0].text, want[0]);
        EXPECT_EQ(recs[0].level, 1);
        EXPECT_STREQ(recs[0].file, "orvikArithmZ.cpp");
        if (t.line2) {
            EXPECT_STREQ(recs[1].text, t.line2);
        }
    }
}

TEST_F(AddSubCalls, BadArgumentsAreReportedOnceAndWriteNothing) {
    struct Bad {
        const char* what;
        int which;  // 0 src1, 1 src2, 2 dst, 3 width, 4 height, 5..7 stride of src1/src2/dst one byte short, 8 policy
        int policy;
    };
    // Policy 256 would turn into the valid value 0 if it were cut down to 8 bits on the way, so
    // the check has to be made on the full integer.
    const Bad bads[] = {{"src1 null", 0, 0}, {"src2 null", 1, 0},  {"dst null", 2, 0},     {"width 0", 3, 0},
                        {"height 0", 4, 0},  {"src1Stride", 5, 0}, {"src2Stride", 6, 0},   {"dstStride", 7, 0},
                        {"policy 2", 8, 2},  {"policy -1", 8, -1}, {"policy 256", 8, 256}};
    const uint32_t w = 40, h = 30;
    for (const Case& c : cases()) {
        // A function that takes a policy is already covered by its entry with policy 0, and the
        // bad policy rows bring their own values.
        if (c.policy == 1) continue;
        for (const Bad& bad : bads) {
            if (bad.which == 8 && c.policy < 0) continue;
            GuardedImage a(w * c.aBytes, h), b(w * c.bBytes, h), d(w * c.dBytes, h);
            d.fill(0x5A);
            const void* pa = bad.which == 0 ? nullptr : a.data();
            const void* pb = bad.which == 1 ? nullptr : b.data();
            void* pd = bad.which == 2 ? nullptr : d.data();
            // The strides are spelled out rather than passed as 0, so that one can be made a
            // single byte too short. For 40 elements of s16 the row is 80 bytes and the short
            // stride is 79, which is not zero and so cannot mean packed rows.
            uint32_t s[3] = {w * c.aBytes, w * c.bBytes, w * c.dBytes};
            if (bad.which >= 5 && bad.which <= 7) s[bad.which - 5] -= 1;
            platform_reset();
            orvt::LogCapture log;
            const int status = c.fn(pa, bad.which == 3 ? 0 : w, bad.which == 4 ? 0 : h, s[0], pb, s[1],
                                    bad.which == 8 ? bad.policy : c.policy, pd, s[2]);
            const std::string ctx = describe(c) + ": " + bad.what;
            // For the functions without a status the wrapper returns 0 in any case. Their
            // rejection shows in the log and in the untouched destination.
            if (c.returnsStatus) {
                EXPECT_EQ(status, 3) << ctx;
            }
            EXPECT_EQ(log.count("Assert failure encountered at line no. "), 1u) << ctx << "\n" << log.dump();
            // The report has to name the function that logs it, which is reportName and not name:
            // a bad call of orvAdds16 is reported in orvAdds16_v2.
            EXPECT_EQ(log.count(std::string(" in: ") + c.reportName, 2), 1u) << ctx << "\n" << log.dump();
            // Neither the prepare nor the submit count has moved, so the arguments are checked
            // before any work is handed out.
            EXPECT_EQ(orvt::counts().prepares, 0u) << ctx;
            EXPECT_EQ(orvt::counts().submits, 0u) << ctx;
            // The destination was filled with 0x5A before the call, so a single byte written
            // inside its rows shows up here; the bytes around them are checked by intact
            // afterwards.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < d.rowBytes(); ++x) ASSERT_EQ(d.row(y)[x], 0x5A) << ctx;
            ASSERT_TRUE(orvt::intact(d)) << ctx;
        }
    }
}

// A single row with strides close to 4 GiB: the staging scratch such strides
// would ask for cannot be described, and the call must still stay inside the
// caller's rows.
TEST_F(AddSubCalls, HugeStridesOfOneRowStayInBounds) {
    Rng rng(9);
    // The stride is 2^32 - 128, a multiple of 128 just under the 32-bit limit. With one row it is
    // never stepped over, yet size computations that multiply or round it can overflow.
    const uint32_t w = 300, stride = 0xFFFFFF80u;
    for (const Case& c : cases()) {
        GuardedImage a(w * c.aBytes, 1, stride), b(w * c.bBytes, 1, stride);
        GuardedImage want(w * c.dBytes, 1, stride), got(w * c.dBytes, 1, stride);
        a.fillRandom(rng);
        b.fillRandom(rng);
        orv::addSubRowsC(c.op, a.data(), b.data(), w, 1, stride, stride, want.data(), stride);
        ASSERT_EQ(c.fn(a.data(), w, 1, stride, b.data(), stride, c.policy, got.data(), stride), 0) << describe(c);
        ASSERT_TRUE(orvt::sameRows(want, got, c.dBytes)) << describe(c);
        ASSERT_TRUE(orvt::intact(got)) << describe(c);
    }
}

// Rows whose packed size does not fit 32 bits are rejected before anything
// is read: the zero strides cannot default to them.
TEST_F(AddSubCalls, RowsBeyondFourGiBAreRejected) {
    // Each image has 64 bytes, far less than the width passed below, so the call must be turned
    // down on its arguments alone.
    alignas(8) uint8_t buf[3][64] = {};
    for (const Case& c : cases()) {
        // The pure u8 forms are skipped because 0x80000000 bytes still fit in 32 bits. Looking at
        // src1 and the destination is enough, as src2 is in no entry wider than src1. For u8
        // inputs with a 16-bit result it is the destination row that does not fit.
        if (c.policy == 1 || std::max(c.aBytes, c.dBytes) == 1) continue;
        orvt::LogCapture log;
        // At two bytes per element, 0x80000000 elements take 2^32 bytes, which is 0 in 32-bit
        // arithmetic. A size computed that way would look like an empty row. The policy is raised
        // to 0 for functions that take none; their wrappers drop it.
        const int status = c.fn(buf[0], 0x80000000u, 1, 0, buf[1], 0, std::max(c.policy, 0), buf[2], 0);
        if (c.returnsStatus) {
            EXPECT_EQ(status, 3) << describe(c);
        }
        EXPECT_EQ(log.count(std::string(" in: ") + c.reportName, 2), 1u) << describe(c) << "\n" << log.dump();
    }
}

TEST_F(AddSubCalls, PoolFromTwentyRowsAndAddf32FromForty) {
    struct T {
        const Case& c;
        uint32_t poolFrom;
    };
    const T table[] = {{findCase("orvAddu8", 0), 20}, {findCase("orvAddu16u8u16", 1), 20},
                       {findCase("orvAddu8u16", -1), 20}, {findCase("orvAddf32", -1), 40}};
    for (const T& t : table) {
        // Checks the last height below the limit and the limit itself, such as 19 and 20 rows, so
        // a limit that moves by one row in either direction fails.
        for (uint32_t h : {t.poolFrom - 1, t.poolFrom}) {
            const uint32_t w = 64;
            GuardedImage a(w * t.c.aBytes, h), b(w * t.c.bBytes, h), d(w * t.c.dBytes, h);
            platform_reset();
            // The worker count is set after the reset, so that the reset cannot change it. With
            // three workers a call on the pool is expected to make three submissions, and a call
            // below the limit none.
            platform_set_workers(3);
            orvt::LogCapture log;
            t.c.fn(a.data(), w, h, 0, b.data(), 0, t.c.policy, d.data(), 0);
            EXPECT_EQ(orvt::counts().submits, h < t.poolFrom ? 0u : 3u) << describe(t.c) << " h=" << h;
            if (t.c.op == AddSub::Addf32) {
                EXPECT_EQ(log.count("Multi-threaded implementation of orvAddf32", 2), h < t.poolFrom ? 0u : 1u);
            }
        }
    }
}

// ==== an image and a scalar ====

// The scalar of a call: s16 for the add, f32 for the float functions, s8
// factor and s8 shift for the s16 multiply.
struct Scalar {
    // One struct carries the scalars of all four functions, so they can share a single call type.
    // Each wrapper reads just its own fields, and fields that are not set stay zero.
    int16_t s16 = 0;
    float f32 = 0;
    int8_t factor = 0, shift = 0;
};

// (src, width, height, srcStride, scalar, dst, dstStride) -> status
using ScalarCall = std::function<int(const void*, uint32_t, uint32_t, uint32_t, const Scalar&, void*, uint32_t)>;
// The C form over rows at their real strides.
using ScalarRef = std::function<void(const void*, uint32_t, uint32_t, uint32_t, const Scalar&, void*, uint32_t)>;

struct ScalarCase {
    const char* name;
    // Source and destination have the same element size in all four functions, so one number
    // describes both images.
    uint32_t elemBytes;
    ScalarCall fn;
    ScalarRef ref;
};

// The wrappers are written out instead of built by a template, because the functions differ in
// which scalar fields they take: one for three of them, factor and shift for the s16 multiply. In
// each entry fn and ref must pick the same fields.
const std::vector<ScalarCase>& scalarCases() {
    static const std::vector<ScalarCase> v = {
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

const ScalarCase& findScalarCase(const char* name) {
    for (const ScalarCase& c : scalarCases())
        if (!std::strcmp(c.name, name)) return c;
    throw std::runtime_error(name);
}

Scalar randomScalar(Rng& rng) {
    static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, NAN, INFINITY, 3.4e38f, 1e-40f};
    static const int8_t shifts[] = {-128, -32, -31, -16, -15, 0, 1, 15, 16, 31, 32, 127};
    Scalar k;
    k.s16 = int16_t(rng.u32());
    // Mostly an ordinary value; when the first draw is 0, one of the special values is used. The
    // indices run from 0 to 7 and, for the shifts below, from 0 to 11, so these bounds must follow
    // the array lengths if values are added.
    k.f32 = rng.range(0, 3) ? rng.f32(-100.f, 100.f) : specials[rng.range(0, 7)];
    k.factor = int8_t(rng.u32());
    // Most shifts come from the range around the usable ones. The listed extremes include the
    // neighbours of 16 and 32 and both ends of s8, where a shift count has to be limited instead
    // of being used directly.
    k.shift = rng.range(0, 2) ? int8_t(rng.range(-20, 20)) : shifts[rng.range(0, 11)];
    return k;
}

HWY_BEFORE_TEST(ScalarPaths);

// Every path of every function equals the C form, and no byte outside the
// destination rows changes.
TEST_P(ScalarPaths, EveryPathEqualsReference) {
    Rng rng(2103 + uint64_t(GetParam()));
    // Around the float functions' caller's-thread limit (30) and the pool's chunks.
    static const std::vector<uint32_t> heights = {1, 2, 19, 20, 21, 30, 31, 39, 40, 41, 80, 121};
    for (const orvt::FailurePath& cfg : orvt::pathsWithFailures()) {
        for (const ScalarCase& c : scalarCases()) {
            for (int i = 0; i < 3; ++i) {
                const uint32_t e = c.elemBytes;
                const orvt::Geometry g = orvt::randomGeometry(rng, {{e, e}, {e, e}}, heights);
                const uint32_t passed[2] = {passedStride(rng, g.stride[0], g.w * e),
                                            passedStride(rng, g.stride[1], g.w * e)};
                GuardedImage s = orvt::planeOf(g, 0, e), want = orvt::planeOf(g, 1, e), got = orvt::planeOf(g, 1, e);
                s.fillRandom(rng);
                // Elements of four bytes are floats and elements of two bytes s16 in this table,
                // so the size alone decides how the source is filled and whether NaNs are
                // normalised below.
                if (e == 4) orvt::sprinkleFloats(s, rng, 1e6f);
                const Scalar k = randomScalar(rng);
                c.ref(s.data(), g.w, g.h, g.stride[0], k, want.data(), g.stride[1]);
                platform_reset();
                cfg.apply();
                const int status = c.fn(s.data(), g.w, g.h, passed[0], k, got.data(), passed[1]);
                platform_heap_refuse_all(0);
                const auto ctx = ::testing::Message()
                                 << c.name << " " << cfg.name << " w=" << g.w << " h=" << g.h << " strides=" << passed[0]
                                 << "/" << passed[1] << " offsets=" << g.offset[0] << "/" << g.offset[1]
                                 << " s16=" << k.s16 << " f32=" << k.f32 << " factor=" << int(k.factor)
                                 << " shift=" << int(k.shift);
                // A refused submission is reported by the s16 multiply only.
                const bool refused = cfg.id == orvt::kSecondSubmissionRefused && orvt::counts().refused > 0;
                // The comparison builds a std::string so that the characters are compared and not
                // the two pointers. Even with status 1 the checks below still apply, since the
                // rows must be complete.
                ASSERT_EQ(status, refused && c.name == std::string("orvMultiplyScalars16") ? 1 : 0) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
                if (e == 4) {
                    orvt::canonicalNaNs(want);
                    orvt::canonicalNaNs(got);
                }
                ASSERT_TRUE(orvt::sameRows(want, got, e)) << ctx;
                ASSERT_TRUE(orvt::intact(s)) << ctx;
            }
        }
    }
    platform_reset();
}

// (source value, scalar, expected) on every path, aligned and not.
TEST_P(ScalarPaths, DocumentedResults) {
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
    // The multiply rows pin the rounding: 1000 * 3 / 4 = 750 is exact, while 5 / 2 = 2.5 gives 3
    // and -5 / 2 = -2.5 gives -2, because halves go up and not away from zero. A negative shift
    // multiplies, so 3 * 5 * 4 = 60, and -32768 * -128 = 4194304 is clamped to 32767.
    const V table[] = {
        {"orvAddScalars16", 32000, add(1000), 32767},     {"orvAddScalars16", -32000, add(-1000), -32768},
        {"orvAddScalars16", 5, add(-7), -2},              {"orvMultiplyScalars16", 1000, mul(3, 2), 750},
        {"orvMultiplyScalars16", -5, mul(1, 1), -2},      {"orvMultiplyScalars16", 5, mul(1, 1), 3},
        {"orvMultiplyScalars16", 1000, mul(100, 0), 32767}, {"orvMultiplyScalars16", 3, mul(5, -2), 60},
        {"orvMultiplyScalars16", -32768, mul(-128, 0), 32767},
    };
    const uint32_t w = 37, h = 45;
    for (const V& v : table) {
        const ScalarCase& c = findScalarCase(v.fn);
        for (uint32_t offset : kOffsets) {
            // All functions in the table work on s16, hence the two bytes per element. A row takes
            // 74 bytes of the 128-byte stride, which leaves room between rows even when they start
            // 6 bytes in.
            GuardedImage s(2 * w, h, 128, 2 * offset);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) s.row<int16_t>(y)[x] = v.x;
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                GuardedImage d(2 * w, h, 128, 2 * offset);
                ASSERT_EQ(c.fn(s.data(), w, h, 128, v.k, d.data(), 128), 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        ASSERT_EQ(d.row<int16_t>(y)[x], v.want)
                            << v.fn << " " << path.name << " offset " << offset << " x=" << v.x;
            });
            if (HasFatalFailure()) return;
        }
    }
}

// The vector multiply takes whole vectors of the context the calling thread
// holds, then the remaining bytes; for every shift it equals the scalar-unit
// kernel.
TEST_P(ScalarPaths, VectorMultiplyEqualsScalarUnitKernel) {
    Rng rng(33);
    // The two modes give vectors of 128 and 64 bytes. The context is held over the whole inner
    // loop, because the number of whole vectors handed to the kernel is right only for the length
    // that is active.
    for (int mode : {2, 1}) {
        platform_reset();
        const int vlen = karvo_wmu_lock(mode, 0);
        ASSERT_EQ(vlen, mode == 2 ? 128 : 64);
        for (int i = 0; i < 200; ++i) {
            // The remainder is kept even and below one vector, so it is a whole number of
            // elements: 0 to 126 bytes at a length of 128, and 0 to 62 at 64.
            const uint32_t vectors = uint32_t(rng.range(0, 4)), rem = 2 * uint32_t(rng.range(0, vlen / 2 - 1));
            // Turns bytes into elements. With 128-byte vectors, 2 vectors and 6 remaining bytes
            // make 262 bytes or 131 elements, which the scalar-unit kernel takes as 32 groups of
            // four and 3 single ones. A count of 0 is possible too.
            const uint32_t n = (vectors * vlen + rem) / 2;
            const int32_t factor = int8_t(rng.u32());
            // Shifts within -15 to 15 are drawn most of the time, and the remaining draws cover
            // the full s8 range, so that counts beyond the width of an element are compared as
            // well.
            const int32_t shift = rng.range(0, 3) ? int32_t(rng.range(-15, 15)) : int32_t(rng.range(-128, 127));
            GuardedImage s(2 * n, 1), want(2 * n, 1), got(2 * n, 1);
            s.fillRandom(rng);
            multiplyscalars16_asm(s.as<int16_t>(), n / 4, n % 4, want.as<int16_t>(), factor, shift);
            multiplyscalars16_asm_wmu(s.as<int16_t>(), vectors, rem, got.as<int16_t>(), factor, shift);
            ASSERT_TRUE(orvt::sameRows(want, got, 2)) << "vlen=" << vlen << " n=" << n << " shift=" << shift;
            ASSERT_TRUE(orvt::intact(got));
        }
        // The context is given back before the next round asks for the other mode.
        karvo_wmu_unlock();
    }
}

TEST(ScalarValues, FloatOperationsAreSingleIeeeOperations) {
    alignas(8) const float src[] = {1.0f, 0.1f, -0.0f, 3.4e38f, 1e-45f, NAN, 16777216.0f};
    alignas(8) float add[7], mul[7];
    ASSERT_EQ(orvAddScalarf32(src, 7, 1, 0, 1.0f, add, 0), 0);
    ASSERT_EQ(orvMultiplyScalarf32(src, 7, 1, 0, 3.0f, mul, 0), 0);
    const float one = 1.0f, three = 3.0f;
    for (int i = 0; i < 7; ++i) {
        const float wa = src[i] + one, wm = src[i] * three;
        // The bits are compared, not the values. This tells -0 from +0, for example in -0 * 3, and
        // lets the NaN element match, which an ordinary comparison would refuse.
        EXPECT_EQ(std::memcmp(&add[i], &wa, 4), 0) << i;
        EXPECT_EQ(std::memcmp(&mul[i], &wm, 4), 0) << i;
    }
    EXPECT_EQ(mul[3], INFINITY);
    EXPECT_EQ(add[6], 16777216.0f);  // ties to even
}

// The s16 multiply by its definition: the exact product scaled by 2^-k with
// halves rounded up (k > 0), or shifted left in 32-bit arithmetic (k <= 0),
// then clamped.
int32_t multiplyDefinition(int32_t x, int32_t s, int32_t k) {
    // The magnitude of the product is at most 32768 * 128 = 2^22, so a double holds it exactly and
    // the scaling by a power of two adds no rounding of its own.
    const int64_t p = int64_t(x) * s;
    int64_t r;
    if (k > 0) {
        // Adding one half and taking the floor rounds halves towards positive infinity: -5 * 2^-1
        // = -2.5 becomes -2.0 and stays -2, while 2.5 becomes 3.
        r = int64_t(std::floor(std::ldexp(double(p), -k) + 0.5));
    } else {
        // Shifting a 64-bit value by 64 or more is undefined in C++, so those counts are answered
        // with 0 directly. The shift works on an unsigned value so that the bits of a negative
        // product may run off the top.
        const uint64_t shifted = -k >= 64 ? 0 : uint64_t(p) << -k;
        // The cut to 32 bits comes before the clamp, and the order shows in the result. A product
        // of 1 shifted by 31 becomes -2^31 and is clamped to -32768, and shifted by 32 it becomes
        // 0, not 32767.
        r = int32_t(uint32_t(shifted));  // the low 32 bits, two's complement
    }
    return int32_t(std::clamp<int64_t>(r, -32768, 32767));
}

TEST(ScalarValues, MultiplyS16FormulaOverEveryFactorAndShift) {
    const int16_t xs[] = {-32768, -32767, -1000, -255, -5, -3, -2, -1, 0, 1, 2, 3, 5, 255, 1000, 32766, 32767};
    // The loops count in int, because an s8 counter could never pass 127 and end them. 256 shifts,
    // 256 factors and 17 values make 1114112 combinations.
    for (int k = -128; k <= 127; ++k)
        for (int s = -128; s <= 127; ++s)
            for (int16_t x : xs)
                ASSERT_EQ(orv::multiplyScalarShift(x, s, k), multiplyDefinition(x, s, k))
                    << "x=" << x << " s=" << s << " k=" << k;
}

// ---- pool splits, refused jobs, bad arguments ----

class ScalarCalls : public orvt::PlatformTest {};

TEST_F(ScalarCalls, FloatChunksAreSizedToThePool) {
    struct T {
        uint32_t height, workers, rows;
    };
    // In each row the chunks come out as a multiple of the workers. 1000 rows in chunks of 63 make
    // 16 chunks for 4 workers, and 500 rows in chunks of 84 make 6 for 3. Rounding up makes the
    // last chunk the short one: 31 rows in chunks of 8 leave 7 for it.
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
    // The float functions stay on the calling thread up to and including 30 rows, and the s16 add
    // up to 19. The s16 multiply has no such limit: even a single row is expected to cause three
    // submissions with three workers.
    const T table[] = {{"orvAddScalarf32", 30, false}, {"orvAddScalarf32", 31, true},
                       {"orvMultiplyScalarf32", 30, false}, {"orvMultiplyScalarf32", 31, true},
                       {"orvMultiplyScalars16", 1, true},  {"orvAddScalars16", 19, false},
                       {"orvAddScalars16", 20, true}};
    for (const T& t : table) {
        const ScalarCase& c = findScalarCase(t.fn);
        GuardedImage s(64 * c.elemBytes, t.height), d(64 * c.elemBytes, t.height);
        platform_reset();
        platform_set_workers(3);
        EXPECT_EQ(c.fn(s.data(), 64, t.height, 0, Scalar{}, d.data(), 0), 0);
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
    // Refuses the first, the second and the fourth submission in turn, so the refusal falls at the
    // start, in the middle and late in the sequence for four workers.
    for (uint32_t nth : {1u, 2u, 4u}) {
        platform_reset();
        platform_set_workers(4);
        platform_refuse_submit(nth);
        // Clears the result of the previous round. Otherwise rows left out in this round would
        // still hold the right values from the last one and go unnoticed.
        got.fill(0);
        orvt::LogCapture log;
        EXPECT_EQ(orvMultiplyScalars16(s.as<int16_t>(), w, h, 0, -3, 2, got.as<int16_t>(), 0), 1) << nth;
        EXPECT_EQ(log.count("Job couldn't be submitted to the worker pool!", 3), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, got, 2)) << nth;
        EXPECT_EQ(orvt::counts().refused, 1u);
    }
}

TEST_F(ScalarCalls, EntryTraces) {
    // The 64 bytes are split into halves, with the destination starting 16 elements in. The buffer
    // is large enough for 4 by 2 floats, although these calls are rejected before they reach the
    // pixels.
    alignas(8) int16_t buf[32] = {};
    const void* s = buf;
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
    // All fields are set at once and each function prints its own. The -3 in the two s16 traces
    // therefore comes from s16 in one case and from factor in the other, and 1.5 shows as 1.500000
    // in the default format with six decimals.
    Scalar k;
    k.s16 = -3;
    k.f32 = 1.5f;
    k.factor = -3;
    k.shift = 5;
    for (const T& t : table) {
        orvt::LogCapture log;
        // dstStride 7 is too short: the call is traced, then rejected.
        EXPECT_EQ(findScalarCase(t.fn).fn(s, 4, 2, 0, k, d, 7), 3);
        std::snprintf(want, sizeof want, t.fmt, s, d);
        const auto recs = log.records();
        // At least two records are needed: the trace, which is checked here, and the report of the
        // rejected stride after it.
        ASSERT_GE(recs.size(), 2u) << log.dump();
        EXPECT_STREQ(recs[0].text, want);
        EXPECT_EQ(recs[0].level, 1);
        EXPECT_STREQ(recs[0].file, "orvikArithmZ.cpp");
    }
}

TEST_F(ScalarCalls, BadArgumentsAreReportedOnceAndWriteNothing) {
    const uint32_t w = 40, h = 50;
    for (const ScalarCase& c : scalarCases()) {
        for (int which = 0; which < 7; ++which) {  // src, dst, width, height, srcStride, dstStride, row beyond 4 GiB
            GuardedImage s(w * c.elemBytes, h), d(w * c.elemBytes, h);
            d.fill(0x5A);
            uint32_t ss = w * c.elemBytes, ds = w * c.elemBytes, width = w;
            if (which == 4) ss -= 1;
            // 2 * 40 - 1 = 79 bytes is one less than a row of s16 and well below the 160 bytes of
            // a float row, so one value serves both sizes.
            if (which == 5) ds = 2 * w - 1;  // too short for every element type
            // The row takes 2^32 bytes for s16 and 2^33 for float. Both strides are set to zero,
            // so that the row size is what the call is rejected for and not a stride that is too
            // short.
            if (which == 6) width = 0x80000000u, ss = ds = 0;
            platform_reset();
            orvt::LogCapture log;
            const int status = c.fn(which == 0 ? nullptr : s.data(), which == 2 ? 0 : width, which == 3 ? 0 : h, ss,
                                    Scalar{}, which == 1 ? nullptr : d.data(), ds);
            const std::string ctx = std::string(c.name) + " case " + std::to_string(which);
            EXPECT_EQ(status, 3) << ctx;
            EXPECT_EQ(log.count("Assert failure encountered at line no. "), 1u) << ctx << "\n" << log.dump();
            EXPECT_EQ(log.count(std::string(" in: ") + c.name, 2), 1u) << ctx << "\n" << log.dump();
            EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u) << ctx;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < d.rowBytes(); ++x) ASSERT_EQ(d.row(y)[x], 0x5A) << ctx;
        }
    }
}

// ==== the kernels ====

// The vector kernels take their row length in bytes: a length that is not a
// whole number of 16-bit elements writes exactly that many bytes, the last
// one the low byte of the operation on the row's last bytes.
TEST_P(AddSubPaths, VectorKernelsOfOddByteLengths) {
    Rng rng(35);
    using Kernel = void (*)(const int16_t*, const int16_t*, uint32_t, uint32_t, int16_t*, uint32_t);
    struct K {
        const char* name;
        Kernel fn;
        AddSub op;
        // Used for the odd last byte alone, which is computed here by hand; the whole elements
        // come from the C form of op.
        int sign;
    };
    const K kernels[] = {
        {"addWraps16ZAligned_wmu_asm", addWraps16ZAligned_wmu_asm, AddSub::AddWraps16, 1},
        {"addSaturates16ZAligned_wmu_asm", addSaturates16ZAligned_wmu_asm, AddSub::AddSaturates16, 1},
        {"subtractWraps16ZAligned_wmu_asm", subtractWraps16ZAligned_wmu_asm, AddSub::SubtractWraps16, -1},
        {"subtractSaturates16ZAligned_wmu_asm", subtractSaturates16ZAligned_wmu_asm, AddSub::SubtractSaturates16, -1},
    };
    // The lengths lie around vector boundaries: 64 elements and one byte make 129 bytes, one past
    // a 128-byte vector, and 31 elements make 63, one short of a 64-byte one. With 0 elements the
    // row is that single byte.
    for (uint32_t n : {0u, 1u, 31u, 64u, 65u, 200u}) {
        const uint32_t bytes = 2 * n + 1;
        GuardedImage a(bytes, 1), b(bytes, 1), want(bytes, 1), got(bytes, 1);
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (const K& k : kernels) {
            orv::addSubRowsC(k.op, a.data(), b.data(), n, 1, 0, 0, want.data(), 0);
            // The low byte of a sum or difference depends on the low bytes alone, so it is
            // computed modulo 256. The formula also serves the saturating kernels: two bytes with
            // nothing above them give -255 to 510, which is far inside the s16 range.
            want.data()[2 * n] = uint8_t(a.data()[2 * n] + k.sign * b.data()[2 * n]);
            k.fn(a.as<int16_t>(), b.as<int16_t>(), bytes, 0, got.as<int16_t>(), 128);
            ASSERT_TRUE(orvt::sameRows(want, got)) << k.name << " bytes=" << bytes;
            ASSERT_TRUE(orvt::intact(got)) << k.name << " bytes=" << bytes;
        }
        const int16_t scalar = -12345;
        orv::addScalars16RowsC(a.as<int16_t>(), n, 1, 0, scalar, want.as<int16_t>(), 0);
        // The last byte is taken as a value from 0 to 255. Added to -12345 it stays inside the s16
        // range, so its low byte is unaffected by saturation.
        want.data()[2 * n] = uint8_t(orv::addScalarSat(a.data()[2 * n], scalar));
        addScalars16ZAligned_wmu_asm(a.as<int16_t>(), scalar, bytes, 0, got.as<int16_t>(), 128);
        ASSERT_TRUE(orvt::sameRows(want, got)) << "addScalars16ZAligned_wmu_asm bytes=" << bytes;
        ASSERT_TRUE(orvt::intact(got));
    }
}

// Kernels called with nothing to do write nothing.
TEST(ScalarKernels, EmptyRowsWriteNothing) {
    // The sources are nonzero and the destinations zero, so a stray element written by a kernel
    // would show up in the check at the end.
    alignas(8) int16_t s[8] = {1, 2, 3, 4, 5, 6, 7, 8}, d[8] = {};
    alignas(8) float f[8] = {1, 2, 3, 4, 5, 6, 7, 8}, g[8] = {};
    addscalars16_asm(s, 0, 0, d, 7);
    multiplyscalars16_asm(s, 0, 0, d, 7, 1);
    multiplyscalars16_asm_wmu(s, 0, 0, d, 7, 1);
    addscalarf32_asm(f, 0, 0, g, 1.0f);
    multiplyscalarf32_asm(f, 0, 0, g, 2.0f);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(d[i] == 0 && g[i] == 0.0f) << i;
}

// Every vector and scalar-unit kernel in the harness, against its C form.

// Scalars of the kernels: the s16 scalar and the multiply's factor carry
// bits above their low 16, which the kernels ignore.
constexpr int16_t kScalarS16 = -12345;
// -12345 + 196608 = 184263, whose low 16 bits are again those of -12345. A kernel that used the
// full register would produce different sums from the reference, which gets the plain s16 value.
constexpr int32_t kScalarS16Register = kScalarS16 + 3 * 65536;
constexpr int8_t kFactor = -77, kShift = 3;
// The factor is offset by a multiple of 65536 as well: -77 - 327680 keeps the low 16 bits of -77.
constexpr int32_t kFactorRegister = kFactor - 5 * 65536;

template <class T>
const T* as(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// Which NaN a float sum carries depends on the operand order the compiler
// chose: every NaN of a row made the same.
void canonicalRow(float* d, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x)
        if (std::isnan(d[x])) d[x] = std::numeric_limits<float>::quiet_NaN();
}

template <AddSub K>
orvt::KernelRow imageRef() {
    // The sources arrive as an array of row pointers and the width in elements. A single row is
    // computed, so the strides of 0 are never stepped over. Float rows are normalised here, and
    // the kernel side has to do the same for the two to match.
    return [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        orv::addSubRowsC(K, s[0], s[1], w, 1, 0, 0, d, 0);
        if constexpr (std::is_same_v<typename orv::Op<K>::D, float>) canonicalRow(as<float>(d), w);
    };
}

// A vector kernel: same-width kernels and u16 + u8 take the row's bytes, the
// widening ones u8 elements. They read and write exactly their rows, at any
// address.
template <AddSub K, class Kernel>
orvt::KernelEntry vectorKernel(const char* name, Kernel kernel, uint32_t vlen) {
    using A = typename orv::Op<K>::A;
    using B = typename orv::Op<K>::B;
    using D = typename orv::Op<K>::D;
    // The unit of the length argument depends on the kernel. For 10 elements, s16 + s16 and u16 +
    // u8 are given 20, the bytes of a src1 row, while u8 + u8 into u16 is given 10. The rule reads
    // this from whether src1 and the destination have the same element size.
    constexpr uint32_t perElement = sizeof(A) == sizeof(D) ? sizeof(A) : 1;
    orvt::KernelEntry k;
    k.name = std::string(name) + (vlen == 64 ? " (VLEN 64)" : "");
    k.srcBytes = {sizeof(A), sizeof(B)};
    k.dstBytes = sizeof(D);
    k.ref = imageRef<K>();
    // The kernel pointer and the vector length are captured by value, because the entry is kept
    // after this function has returned.
    k.impl = [kernel, vlen](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        kernel(as<A>(s[0]), as<B>(s[1]), w * perElement, 0, as<D>(d), vlen);
    };
    k.align = 1;
    // In-place runs need a destination element of the same size as the src1 element. With a
    // widening kernel the written row would be twice as long as the source and overlap input that
    // has not been read yet.
    k.inPlace = sizeof(D) == sizeof(A);
    return k;
}

// A scalar-unit kernel (src1, src2, dst, width) on 8-aligned rows.
template <AddSub K, class Kernel>
orvt::KernelEntry unitKernel(const char* name, Kernel kernel, uint32_t minWidth = 1) {
    using A = typename orv::Op<K>::A;
    using B = typename orv::Op<K>::B;
    using D = typename orv::Op<K>::D;
    orvt::KernelEntry k;
    k.name = name;
    k.srcBytes = {sizeof(A), sizeof(B)};
    k.dstBytes = sizeof(D);
    k.ref = imageRef<K>();
    k.impl = [kernel](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        kernel(as<A>(s[0]), as<B>(s[1]), as<D>(d), w);
        // Mirrors what imageRef does to the reference row; with one side left as computed, rows
        // with NaNs could differ in payload bits alone.
        if constexpr (std::is_same_v<D, float>) canonicalRow(as<float>(d), w);
    };
    // The narrowest row the entry accepts. It is 1 unless given, and the entries for some of the
    // assembly kernels below raise it to 4 or 8.
    k.minWidth = minWidth;
    k.align = 8;
    return k;
}

// A kernel of one source and the kernels' scalar.
orvt::KernelEntry scalarKernel(const char* name, uint32_t elemBytes, orvt::KernelRow ref, orvt::KernelRow impl,
                              uint32_t align) {
    orvt::KernelEntry k;
    k.name = name;
    k.srcBytes = {elemBytes};
    k.dstBytes = elemBytes;
    k.ref = std::move(ref);
    k.impl = std::move(impl);
    k.align = align;
    // The source and destination have the same element size for all kernels registered this way,
    // so the destination may be the source row itself.
    k.inPlace = true;
    return k;
}

// The initialiser runs for its side effect: it registers the kernels during static initialisation,
// and the value itself carries no information. The scalars it uses are constexpr and so already
// have their values at that point.
const bool kRegistered = [] {
    // The vector kernels are told the vector length as an argument, so each is registered for both
    // lengths. The suffix in the name keeps the two entries apart.
    for (uint32_t vlen : {128u, 64u}) {
        orvt::registerKernels({
            vectorKernel<AddSub::AddWrapu8>("addWrapu8ZAligned_wmu_asm", addWrapu8ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::AddSaturateu8>("addSaturateu8ZAligned_wmu_asm", addSaturateu8ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::SubtractWrapu8>("subtractWrapu8ZAligned_wmu_asm", subtractWrapu8ZAligned_wmu_asm,
                                                 vlen),
            vectorKernel<AddSub::SubtractSaturateu8>("subtractSaturateu8ZAligned_wmu_asm",
                                                     subtractSaturateu8ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::AddWraps16>("addWraps16ZAligned_wmu_asm", addWraps16ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::AddSaturates16>("addSaturates16ZAligned_wmu_asm", addSaturates16ZAligned_wmu_asm,
                                                 vlen),
            vectorKernel<AddSub::SubtractWraps16>("subtractWraps16ZAligned_wmu_asm", subtractWraps16ZAligned_wmu_asm,
                                                  vlen),
            vectorKernel<AddSub::SubtractSaturates16>("subtractSaturates16ZAligned_wmu_asm",
                                                      subtractSaturates16ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::AddWrapu16u8u16>("addWrapu16u8u16ZAligned_wmu_asm", addWrapu16u8u16ZAligned_wmu_asm,
                                                  vlen),
            vectorKernel<AddSub::AddSaturateu16u8u16>("addSaturateu16u8u16ZAligned_wmu_asm",
                                                      addSaturateu16u8u16ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::Subtractu8s16>("subtractu8s16ZAligned_wmu_asm", subtractu8s16ZAligned_wmu_asm, vlen),
            vectorKernel<AddSub::Addu8u16>("Addu8u16ZAligned_wmu_asm", Addu8u16ZAligned_wmu_asm, vlen),
            scalarKernel(
                vlen == 64 ? "addScalars16ZAligned_wmu_asm (VLEN 64)" : "addScalars16ZAligned_wmu_asm", 2,
                [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                    orv::addScalars16RowsC(as<int16_t>(s[0]), w, 1, 0, kScalarS16, as<int16_t>(d), 0);
                },
                [vlen](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                    // The reference gets the plain scalar and the kernel the one with extra high
                    // bits. The length is in bytes, hence twice the width.
                    addScalars16ZAligned_wmu_asm(as<int16_t>(s[0]), kScalarS16Register, 2 * w, 0, as<int16_t>(d),
                                                 vlen);
                },
                1),
        });
    }
    // Shared by the vector and the scalar-unit multiply, so both are held to the same C form with
    // the same factor and shift.
    const auto multiplyRef = [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        orv::multiplyScalars16RowsC(as<int16_t>(s[0]), w, 1, 0, kFactor, kShift, as<int16_t>(d), 0);
    };
    orvt::registerKernels({
        // No context held: whole vectors of 128 bytes.
        scalarKernel(
            "multiplyscalars16_asm_wmu", 2, multiplyRef,
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // Splits the row into whole vectors and remaining bytes: 100 elements are 200
                // bytes, passed as 1 vector and 72 bytes.
                multiplyscalars16_asm_wmu(as<int16_t>(s[0]), 2 * w / 128, 2 * w % 128, as<int16_t>(d),
                                          kFactorRegister, kShift);
            },
            1),
        unitKernel<AddSub::AddWrapu8>("RowAddu8Wrap", orv::RowAddu8Wrap),
        unitKernel<AddSub::AddSaturateu8>("RowAddu8Saturate", orv::RowAddu8Saturate),
        unitKernel<AddSub::SubtractWrapu8>("RowSubtractu8Wrap", orv::RowSubtractu8Wrap),
        unitKernel<AddSub::SubtractSaturateu8>("RowSubtractu8Saturate", orv::RowSubtractu8Saturate),
        unitKernel<AddSub::AddWraps16>("RowPolicyAdds16Wrap", orv::RowPolicyAdds16Wrap),
        unitKernel<AddSub::AddSaturates16>("RowPolicyAdds16Saturate", orv::RowPolicyAdds16Saturate),
        unitKernel<AddSub::SubtractWraps16>("RowPolicySubtracts16Wrap", orv::RowPolicySubtracts16Wrap),
        unitKernel<AddSub::SubtractSaturates16>("RowPolicySubtracts16Saturate", orv::RowPolicySubtracts16Saturate),
        unitKernel<AddSub::AddWrapu16u8u16>("RowPolicyAddu16u8u16Wrap", orv::RowPolicyAddu16u8u16Wrap),
        unitKernel<AddSub::AddSaturateu16u8u16>("RowPolicyAddu16u8u16Saturate", orv::RowPolicyAddu16u8u16Saturate),
        unitKernel<AddSub::Subtractu8s16>("RowSubtractu8s16", orv::RowSubtractu8s16),
        unitKernel<AddSub::Addu8u16>("RowAddu8u16_asm",
                                     [](const uint8_t* a, const uint8_t* b, uint16_t* d, uint32_t w) {
                                         // This kernel takes the width as its second argument,
                                         // before src2, so the lambda reorders the arguments into
                                         // the form unitKernel calls. The two kernels after it are
                                         // adapted in the same way.
                                         RowAddu8u16_asm(a, w, b, d);
                                     },
                                     8),
        unitKernel<AddSub::Addf32>("RowAddf32_asm",
                                   [](const float* a, const float* b, float* d, uint32_t w) {
                                       RowAddf32_asm(a, w, b, d);
                                   },
                                   4),
        unitKernel<AddSub::AddSaturates16>("RowAdds16_asm",
                                           [](const int16_t* a, const int16_t* b, int16_t* d, uint32_t w) {
                                               RowAdds16_asm(a, w, b, d);
                                           },
                                           8),
        scalarKernel(
            "addscalars16_asm", 2,
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                orv::addScalars16RowsC(as<int16_t>(s[0]), w, 1, 0, kScalarS16, as<int16_t>(d), 0);
            },
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The kernel takes the number of groups of eight and then the single elements left
                // over: a width of 21 is passed as 2 and 5.
                addscalars16_asm(as<int16_t>(s[0]), w / 8, w % 8, as<int16_t>(d), kScalarS16Register);
            },
            8),
        scalarKernel(
            "addscalarf32_asm", 4,
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                orv::addScalarf32RowsC(as<float>(s[0]), w, 1, 0, 0.25f, as<float>(d), 0);
            },
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The groups are of four here, so a width of 10 is passed as 2 and 2. The constant
                // must be the same as in the reference above it.
                addscalarf32_asm(as<float>(s[0]), w / 4, w % 4, as<float>(d), 0.25f);
            },
            8),
        scalarKernel(
            "multiplyscalarf32_asm", 4,
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                orv::multiplyScalarf32RowsC(as<float>(s[0]), w, 1, 0, -3.5f, as<float>(d), 0);
            },
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                multiplyscalarf32_asm(as<float>(s[0]), w / 4, w % 4, as<float>(d), -3.5f);
            },
            8),
        scalarKernel(
            "multiplyscalars16_asm", 2, multiplyRef,
            [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                // The same factor and shift as the vector multiply, but counted in groups of four
                // elements plus a remainder, so 10 elements become 2 and 2.
                multiplyscalars16_asm(as<int16_t>(s[0]), w / 4, w % 4, as<int16_t>(d), kFactorRegister, kShift);
            },
            8),
    });
    return true;
}();

// ---- rows wider than 32 bits ----

// Widths whose rows need more than 32 bits of bytes in some image, with zero
// strides and with the strides a caller computing each row size in 32 bits
// passes: 3 (or nothing, from the functions without a status) after the
// report, nothing read or written. (Byte-only forms have rows that always
// fit.)
TEST_F(AddSubCalls, HostileWidthsAreRefused) {
    // The planes hold 64 bytes in a single row, while the widths tried below ask for gigabytes. A
    // call that got as far as its pixels would leave them at once.
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* a16 = reinterpret_cast<const int16_t*>(a.data());
    const auto* b16 = reinterpret_cast<const int16_t*>(b.data());
    auto* d16 = reinterpret_cast<int16_t*>(d.data());
    const auto* af = reinterpret_cast<const float*>(a.data());
    auto* df = reinterpret_cast<float*>(d.data());
    const uint8_t *a8 = a.data(), *b8 = b.data();
    auto* du16 = reinterpret_cast<uint16_t*>(d.data());
    // fn(width, row size in 32 bits or 0 for the image of that many bytes per pixel); -1: no status.
    using Stride = std::function<uint32_t(uint32_t)>;
    // The first number is the largest element size among the images of the call, which decides
    // whether a width is too wide for it. The comma expressions turn the two functions without a
    // status into -1. The argument of s is the element size of the image whose stride is wanted,
    // so u8 images ask for s(1).
    const std::pair<uint32_t, std::function<int(uint32_t, const Stride&)>> calls[] = {
        {2, [&](uint32_t w, const Stride& s) { return orvAdds16(a16, w, 1, s(2), b16, s(2), d16, s(2)); }},
        {2, [&](uint32_t w, const Stride& s) { return orvAdds16_v2(a16, w, 1, s(2), b16, s(2), 1, d16, s(2)); }},
        {2, [&](uint32_t w, const Stride& s) { return orvSubtracts16(a16, w, 1, s(2), b16, s(2), 0, d16, s(2)); }},
        {2,
         [&](uint32_t w, const Stride& s) {
             return orvAddu16u8u16(reinterpret_cast<const uint16_t*>(a16), w, 1, s(2), b8, s(1), 1, du16, s(2));
         }},
        {2, [&](uint32_t w, const Stride& s) { return orvSubtractu8s16(a8, w, 1, s(1), b8, s(1), d16, s(2)); }},
        {2, [&](uint32_t w, const Stride& s) { return orvAddu8u16(a8, w, 1, s(1), b8, s(1), du16, s(2)), -1; }},
        {4, [&](uint32_t w, const Stride& s) { return orvAddf32(af, w, 1, s(4), af, s(4), df, s(4)), -1; }},
        {2, [&](uint32_t w, const Stride& s) { return orvAddScalars16(a16, w, 1, s(2), 7, d16, s(2)); }},
        {4, [&](uint32_t w, const Stride& s) { return orvAddScalarf32(af, w, 1, s(4), 1.5f, df, s(4)); }},
        {4, [&](uint32_t w, const Stride& s) { return orvMultiplyScalarf32(af, w, 1, s(4), 1.5f, df, s(4)); }},
        {2, [&](uint32_t w, const Stride& s) { return orvMultiplyScalars16(a16, w, 1, s(2), 3, 1, d16, s(2)); }},
    };
    for (const auto& [widest, fn] : calls)
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            // For two-byte forms 0x40000000 and 0x55555556 elements still fit, with 2^31 and
            // 0xAAAAAAAC bytes, so those widths would be legal calls on far too small planes. For
            // four-byte forms all four widths are too wide.
            if (uint64_t(widest) * w <= UINT32_MAX) continue;  // rows that fit: a call with real rows
            for (const bool given : {false, true}) {
                orvt::LogCapture log;
                // The multiplication wraps on purpose, as in a caller using 32 bits: 2 *
                // 0x80000001 gives a stride of 2, and 4 * 0x55555556 gives 0x55555558, which looks
                // plausible. Comparing it with a row size wrapped in the same way would find
                // nothing wrong, so the check needs more than 32 bits.
                const int st = fn(w, [&](uint32_t bytes) { return given ? bytes * w : 0; });
                EXPECT_TRUE(st == -1 || st == ORV_BAD_ARGUMENT) << st << " w=" << w << " given=" << given;
                EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << "w=" << w << log.dump();
            }
        }
    // The test does no filling of its own, so 0x5A is what the planes hold from their
    // construction. All three are compared after the last call, and a write by any of the calls
    // would still be visible here.
    for (const orvt::EdgePlane* p : {&a, &b, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().submits, 0u);
}

}  // namespace
