// Element-wise add and subtract: every path against the reference loops,
// the kernels alone, the wrap and saturate edges, the log and bad arguments.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "arith/addsub/addsub.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orv::AddSub;
using orvt::GuardedImage;
using orvt::Rng;

// ---- the functions under test ----

// (src1, width, height, src1Stride, src2, src2Stride, policy, dst, dstStride)
// -> status (0 for the functions that return nothing).
using Call = std::function<int(const void*, uint32_t, uint32_t, uint32_t, const void*, uint32_t, int, void*, uint32_t)>;

template <class A, class B, class D>
Call call(orvStatus (*f)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, orvOverflowPolicy, D*, uint32_t)) {
    return [f](const void* a, uint32_t w, uint32_t h, uint32_t sa, const void* b, uint32_t sb, int p, void* d,
               uint32_t sd) {
        return f(static_cast<const A*>(a), w, h, sa, static_cast<const B*>(b), sb, p, static_cast<D*>(d), sd);
    };
}
template <class A, class B, class D>
Call call(orvStatus (*f)(const A*, uint32_t, uint32_t, uint32_t, const B*, uint32_t, D*, uint32_t)) {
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
        return 0;
    };
}

// One function called with one policy.
struct Case {
    const char* name;
    const char* reportName;  // the name its trace and assertion report carry
    AddSub op;
    int policy;  // -1: the function takes none
    uint32_t aBytes, bBytes, dBytes;
    bool returnsStatus;
    Call fn;
};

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
    return v;
}

const Case& findCase(const char* name, int policy) {
    for (const Case& c : cases())
        if (!std::strcmp(c.name, name) && c.policy == policy) return c;
    throw std::runtime_error(name);
}

std::string describe(const Case& c) {
    return std::string(c.name) + (c.policy >= 0 ? " policy " + std::to_string(c.policy) : "");
}

// Three images of a call: sources a, b and destination, each with its own
// stride and alignment offset. `passed` strides are what the function is
// given (0 for packed rows), `stride` what the rows really use.
struct Images {
    uint32_t w, h;
    uint32_t passed[3], stride[3];
    GuardedImage a, b, want, got;
};

Images randomImages(Rng& rng, const Case& c) {
    static const uint32_t heights[] = {1, 2, 7, 19, 20, 21, 39, 40, 41, 60, 81};
    const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300)) : uint32_t(128 * rng.range(1, 4) + rng.range(-3, 3));
    const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
    const uint32_t elem[3] = {c.aBytes, c.bBytes, c.dBytes};
    uint32_t passed[3], stride[3], off[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t row = w * elem[i];
        switch (rng.range(0, 4)) {
        case 0: passed[i] = 0, stride[i] = row; break;
        case 1: passed[i] = stride[i] = row; break;
        case 2: passed[i] = stride[i] = (row + 127) / 128 * 128; break;
        case 3: passed[i] = stride[i] = (row + 127) / 128 * 128 + 128; break;
        default: passed[i] = stride[i] = row + elem[i] * uint32_t(rng.range(1, 40)); break;
        }
        static const uint32_t offs[] = {0, 0, 0, 1, 3, 8, 16};
        off[i] = elem[i] * offs[rng.range(0, 6)];
    }
    Images m{w, h, {passed[0], passed[1], passed[2]}, {stride[0], stride[1], stride[2]},
             GuardedImage(w * c.aBytes, h, stride[0], off[0]), GuardedImage(w * c.bBytes, h, stride[1], off[1]),
             GuardedImage(w * c.dBytes, h, stride[2], off[2]), GuardedImage(w * c.dBytes, h, stride[2], off[2])};
    m.a.fillRandom(rng);
    m.b.fillRandom(rng);
    return m;
}

void reference(const Case& c, Images& m) {
    orv::addSubRowsC(c.op, m.a.data(), m.b.data(), m.w, m.h, m.stride[0], m.stride[1], m.want.data(), m.stride[2]);
}

int run(const Case& c, Images& m) {
    return c.fn(m.a.data(), m.w, m.h, m.passed[0], m.b.data(), m.passed[1], c.policy, m.got.data(), m.passed[2]);
}


class AddSubPaths : public orvt::PlatformTest {};

// Every path of every function equals the reference loop, and no byte
// outside the destination rows changes.
TEST_F(AddSubPaths, EveryPathEqualsReference) {
    Rng rng(2102);
    const auto cfgs = orvt::pathsWithFailures();
    orvt::forEachTarget([&](const char* target) {
        for (const orvt::FailurePath& cfg : cfgs) {
            for (const Case& c : cases()) {
                for (int i = 0; i < 3; ++i) {
                    Images m = randomImages(rng, c);
                    if (c.op == AddSub::Addf32) {
                        orvt::sprinkleFloats(m.a, rng, 1e6f);
                        orvt::sprinkleFloats(m.b, rng, 1e6f);
                    }
                    reference(c, m);
                    platform_reset();
                    cfg.apply();
                    const int status = run(c, m);
                    platform_heap_refuse_all(0);
                    const auto ctx = ::testing::Message()
                                     << describe(c) << " " << target << " " << cfg.name << " w=" << m.w << " h=" << m.h
                                     << " strides=" << m.passed[0] << "/" << m.passed[1] << "/" << m.passed[2];
                    ASSERT_EQ(status, 0) << ctx;
                    ASSERT_TRUE(orvt::intact(m.got)) << ctx;
                    if (c.op == AddSub::Addf32) {
                        orvt::canonicalNaNs(m.want);
                        orvt::canonicalNaNs(m.got);
                    }
                    ASSERT_TRUE(orvt::sameRows(m.want, m.got, c.dBytes)) << ctx;
                    ASSERT_TRUE(orvt::intact(m.got)) << ctx;
                    ASSERT_TRUE(orvt::intact(m.a) && orvt::intact(m.b)) << ctx;
                }
            }
        }
    });
}

// ---- the kernels alone ----

// (src1, src2, width, dst): one row of `width` elements.
using RowFn = std::function<void(const void*, const void*, uint32_t, void*)>;

struct KernelCase {
    const char* name;
    AddSub op;
    uint32_t minWidth;
    RowFn fn;
};

template <class A, class B, class D>
RowFn wmu(void (*f)(const A*, const B*, uint32_t, uint32_t, D*, uint32_t), uint32_t vlen) {
    // Same-width kernels and u16 + u8 take the row's bytes, the widening ones u8 elements.
    constexpr uint32_t perElement = sizeof(A) == sizeof(D) ? sizeof(A) : 1;
    return [f, vlen](const void* a, const void* b, uint32_t w, void* d) {
        f(static_cast<const A*>(a), static_cast<const B*>(b), w * perElement, 0, static_cast<D*>(d), vlen);
    };
}

template <class A, class B, class D>
RowFn unit(void (*f)(const A*, const B*, D*, uint32_t)) {
    return [f](const void* a, const void* b, uint32_t w, void* d) {
        f(static_cast<const A*>(a), static_cast<const B*>(b), static_cast<D*>(d), w);
    };
}
template <class A, class B, class D>
RowFn unitAsm(void (*f)(const A*, uint32_t, const B*, D*)) {
    return [f](const void* a, const void* b, uint32_t w, void* d) {
        f(static_cast<const A*>(a), w, static_cast<const B*>(b), static_cast<D*>(d));
    };
}

std::vector<KernelCase> vectorKernels(uint32_t vlen) {
    return {
        {"addWrapu8ZAligned_wmu_asm", AddSub::AddWrapu8, 0, wmu(addWrapu8ZAligned_wmu_asm, vlen)},
        {"addSaturateu8ZAligned_wmu_asm", AddSub::AddSaturateu8, 0, wmu(addSaturateu8ZAligned_wmu_asm, vlen)},
        {"subtractWrapu8ZAligned_wmu_asm", AddSub::SubtractWrapu8, 0, wmu(subtractWrapu8ZAligned_wmu_asm, vlen)},
        {"subtractSaturateu8ZAligned_wmu_asm", AddSub::SubtractSaturateu8, 0,
         wmu(subtractSaturateu8ZAligned_wmu_asm, vlen)},
        {"addWraps16ZAligned_wmu_asm", AddSub::AddWraps16, 0, wmu(addWraps16ZAligned_wmu_asm, vlen)},
        {"addSaturates16ZAligned_wmu_asm", AddSub::AddSaturates16, 0, wmu(addSaturates16ZAligned_wmu_asm, vlen)},
        {"subtractWraps16ZAligned_wmu_asm", AddSub::SubtractWraps16, 0, wmu(subtractWraps16ZAligned_wmu_asm, vlen)},
        {"subtractSaturates16ZAligned_wmu_asm", AddSub::SubtractSaturates16, 0,
         wmu(subtractSaturates16ZAligned_wmu_asm, vlen)},
        {"addWrapu16u8u16ZAligned_wmu_asm", AddSub::AddWrapu16u8u16, 0, wmu(addWrapu16u8u16ZAligned_wmu_asm, vlen)},
        {"addSaturateu16u8u16ZAligned_wmu_asm", AddSub::AddSaturateu16u8u16, 0,
         wmu(addSaturateu16u8u16ZAligned_wmu_asm, vlen)},
        {"subtractu8s16ZAligned_wmu_asm", AddSub::Subtractu8s16, 0, wmu(subtractu8s16ZAligned_wmu_asm, vlen)},
        {"Addu8u16ZAligned_wmu_asm", AddSub::Addu8u16, 0, wmu(Addu8u16ZAligned_wmu_asm, vlen)},
    };
}

std::vector<KernelCase> scalarUnitKernels() {
    return {
        {"RowAddu8Wrap", AddSub::AddWrapu8, 1, unit(orv::RowAddu8Wrap)},
        {"RowAddu8Saturate", AddSub::AddSaturateu8, 1, unit(orv::RowAddu8Saturate)},
        {"RowSubtractu8Wrap", AddSub::SubtractWrapu8, 1, unit(orv::RowSubtractu8Wrap)},
        {"RowSubtractu8Saturate", AddSub::SubtractSaturateu8, 1, unit(orv::RowSubtractu8Saturate)},
        {"RowPolicyAdds16Wrap", AddSub::AddWraps16, 1, unit(orv::RowPolicyAdds16Wrap)},
        {"RowPolicyAdds16Saturate", AddSub::AddSaturates16, 1, unit(orv::RowPolicyAdds16Saturate)},
        {"RowPolicySubtracts16Wrap", AddSub::SubtractWraps16, 1, unit(orv::RowPolicySubtracts16Wrap)},
        {"RowPolicySubtracts16Saturate", AddSub::SubtractSaturates16, 1, unit(orv::RowPolicySubtracts16Saturate)},
        {"RowPolicyAddu16u8u16Wrap", AddSub::AddWrapu16u8u16, 1, unit(orv::RowPolicyAddu16u8u16Wrap)},
        {"RowPolicyAddu16u8u16Saturate", AddSub::AddSaturateu16u8u16, 1, unit(orv::RowPolicyAddu16u8u16Saturate)},
        {"RowSubtractu8s16", AddSub::Subtractu8s16, 1, unit(orv::RowSubtractu8s16)},
        {"RowAddu8u16_asm", AddSub::Addu8u16, 8, unitAsm(RowAddu8u16_asm)},
        {"RowAddf32_asm", AddSub::Addf32, 4, unitAsm(RowAddf32_asm)},
        {"RowAdds16_asm", AddSub::AddSaturates16, 8, unitAsm(RowAdds16_asm)},
    };
}

uint32_t elemBytes(AddSub op, int which) {
    uint32_t n = 0;
    orv::visitAddSub(op, [&](auto k) {
        using E = orv::Op<decltype(k)::value>;
        n = which == 0 ? sizeof(typename E::A) : which == 1 ? sizeof(typename E::B) : sizeof(typename E::D);
    });
    return n;
}

// One row per width, at the given source and destination offsets: exactly
// the row written, equal to the reference.
void checkRowKernel(const KernelCase& k, uint32_t maxWidth, uint32_t offset, Rng& rng, const std::string& ctx) {
    const uint32_t ea = elemBytes(k.op, 0), eb = elemBytes(k.op, 1), ed = elemBytes(k.op, 2);
    for (uint32_t w = k.minWidth; w <= maxWidth; ++w) {
        GuardedImage a(w * ea, 1, 0, offset * ea), b(w * eb, 1, 0, offset * eb);
        GuardedImage want(w * ed, 1, 0, offset * ed), got(w * ed, 1, 0, offset * ed);
        a.fillRandom(rng);
        b.fillRandom(rng);
        orv::addSubRowsC(k.op, a.data(), b.data(), w, 1, w * ea, w * eb, want.data(), w * ed);
        k.fn(a.data(), b.data(), w, got.data());
        ASSERT_TRUE(orvt::sameRows(want, got, ed)) << k.name << " " << ctx << " w=" << w;
        ASSERT_TRUE(orvt::intact(got)) << k.name << " " << ctx << " w=" << w;
    }
}

TEST(AddSubKernels, VectorKernelsEveryWidthAndTarget) {
    Rng rng(7);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t vlen : {64u, 128u})
            for (const KernelCase& k : vectorKernels(vlen))
                for (uint32_t offset : {0u, 1u})
                    checkRowKernel(k, 300, offset, rng,
                                   std::string(target) + " vlen=" + std::to_string(vlen) + " off=" +
                                       std::to_string(offset));
    });
}

TEST(AddSubKernels, ScalarUnitKernelsEveryWidth) {
    Rng rng(8);
    for (const KernelCase& k : scalarUnitKernels()) checkRowKernel(k, 140, 0, rng, "8-aligned");
}

// ---- values at the edges of every type, on every kind of path ----

template <class T>
std::vector<int64_t> edges() {
    if constexpr (std::is_same_v<T, uint8_t>) {
        std::vector<int64_t> v(256);
        for (int i = 0; i < 256; ++i) v[i] = i;
        return v;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return {-32768, -32767, -32766, -16385, -16384, -256, -255, -2, -1, 0, 1, 2, 255, 256, 16383, 16384, 32766, 32767};
    } else {
        return {0, 1, 2, 255, 256, 32767, 32768, 65279, 65280, 65534, 65535};
    }
}

// The definition: the exact sum or difference, then kept modulo 2^bits
// (wrap) or clamped to the destination's range (saturate).
template <class D>
int64_t expected(int64_t a, int64_t b, bool subtract, bool saturate) {
    const int64_t r = subtract ? a - b : a + b;
    const int64_t lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
    if (saturate) return std::clamp(r, lo, hi);
    const int64_t m = int64_t(1) << (8 * sizeof(D));
    int64_t v = ((r % m) + m) % m;
    return v > hi ? v - m : v;
}

// Kinds of path of the image-image functions, for images whose rows are
// 8- or 128-aligned unless `offset` says otherwise.
struct Road {
    const char* name;
    int32_t units;
    uint32_t failModes;
    uint32_t offset;  // elements
};
const Road kRoads[] = {
    {"vector, 128-byte", 4, 0, 0},  {"vector, 64-byte", 4, 1u << 2, 0}, {"vector, staged rows", 4, 0, 3},
    {"scalar unit", 0, 0, 0},       {"plain loop", 0, 0, 3},
};

template <class A, class B, class D>
void checkEdges(const Case& c) {
    const auto ea = edges<A>(), eb = edges<B>();
    const uint32_t w = uint32_t(ea.size()), h = uint32_t(eb.size());
    for (const Road& road : kRoads) {
        // Aligned roads get 128-byte strides, the others packed rows.
        auto stride = [&](uint32_t row) { return road.offset ? row : (row + 127) / 128 * 128; };
        const uint32_t sa = stride(w * sizeof(A)), sb = stride(w * sizeof(B)), sd = stride(w * sizeof(D));
        GuardedImage a(w * sizeof(A), h, sa, road.offset * sizeof(A)), b(w * sizeof(B), h, sb, road.offset * sizeof(B));
        GuardedImage d(w * sizeof(D), h, sd, road.offset * sizeof(D));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                a.row<A>(y)[x] = A(ea[x]);
                b.row<B>(y)[x] = B(eb[y]);
            }
        platform_reset();
        platform_set_units(road.units);
        platform_fail_lock_modes(road.failModes);
        ASSERT_EQ(c.fn(a.data(), w, h, sa, b.data(), sb, c.policy, d.data(), sd), 0);
        ASSERT_TRUE(orvt::intact(d));
        const bool subtract = c.op == AddSub::SubtractWrapu8 || c.op == AddSub::SubtractSaturateu8 ||
                              c.op == AddSub::SubtractWraps16 || c.op == AddSub::SubtractSaturates16 ||
                              c.op == AddSub::Subtractu8s16;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(int64_t(d.row<D>(y)[x]), expected<D>(ea[x], eb[y], subtract, c.policy != 0))
                    << describe(c) << " " << road.name << ": " << ea[x] << (subtract ? " - " : " + ") << eb[y];
    }
}

TEST(AddSubValues, EdgesOfEveryTypeOnEveryPath) {
    for (const Case& c : cases()) {
        switch (c.op) {
        case AddSub::AddWrapu8: case AddSub::AddSaturateu8: case AddSub::SubtractWrapu8:
        case AddSub::SubtractSaturateu8: checkEdges<uint8_t, uint8_t, uint8_t>(c); break;
        case AddSub::AddWraps16: case AddSub::AddSaturates16: case AddSub::SubtractWraps16:
        case AddSub::SubtractSaturates16: checkEdges<int16_t, int16_t, int16_t>(c); break;
        case AddSub::AddWrapu16u8u16: case AddSub::AddSaturateu16u8u16: checkEdges<uint16_t, uint8_t, uint16_t>(c); break;
        case AddSub::Subtractu8s16: checkEdges<uint8_t, uint8_t, int16_t>(c); break;
        case AddSub::Addu8u16: checkEdges<uint8_t, uint8_t, uint16_t>(c); break;
        case AddSub::Addf32: break;
        }
    }
}

// The values the interface promises, on every kind of path.
TEST(AddSubValues, DocumentedResults) {
    struct V {
        const char* fn;
        int policy;
        int32_t a, b, want;
    };
    const V table[] = {
        {"orvAddu8", 0, 200, 100, 44},         {"orvAddu8", 1, 200, 100, 255},
        {"orvSubtractu8", 0, 10, 20, 246},     {"orvSubtractu8", 1, 10, 20, 0},
        {"orvAdds16_v2", 0, 32767, 1, -32768}, {"orvAdds16_v2", 1, 32767, 1, 32767},
        {"orvSubtracts16", 0, -32768, 1, 32767}, {"orvSubtracts16", 1, -32768, 1, -32768},
        {"orvSubtracts16", 1, 0, -32768, 32767}, {"orvAdds16", -1, 32767, 1, 32767},
        {"orvAddu16u8u16", 0, 65535, 1, 0},    {"orvAddu16u8u16", 1, 65535, 1, 65535},
        {"orvSubtractu8s16", -1, 0, 255, -255}, {"orvAddu8u16", -1, 255, 255, 510},
    };
    const uint32_t w = 37, h = 25;
    for (const V& v : table) {
        const Case& c = findCase(v.fn, v.policy);
        for (const Road& road : kRoads) {
            GuardedImage a(w * c.aBytes, h, 0, road.offset * c.aBytes), b(w * c.bBytes, h, 0, road.offset * c.bBytes);
            GuardedImage d(w * c.dBytes, h, 0, road.offset * c.dBytes);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    std::memcpy(a.row(y) + x * c.aBytes, &v.a, c.aBytes);  // little-endian low bytes
                    std::memcpy(b.row(y) + x * c.bBytes, &v.b, c.bBytes);
                }
            platform_reset();
            platform_set_units(road.units);
            platform_fail_lock_modes(road.failModes);
            ASSERT_EQ(c.fn(a.data(), w, h, 0, b.data(), 0, c.policy, d.data(), 0), 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    int32_t got = 0;
                    std::memcpy(&got, d.row(y) + x * c.dBytes, c.dBytes);
                    if (c.dBytes == 2 && v.want < 0) got = int16_t(got);
                    ASSERT_EQ(got, v.want) << describe(c) << " " << road.name << " " << v.a << ", " << v.b;
                }
        }
    }
}

TEST(AddSubValues, FloatSumIsOneSinglePrecisionAddition) {
    const float a[] = {1.0f, 16777216.0f, 0.1f, -0.0f, INFINITY, 3.4e38f, 1e-45f};
    const float b[] = {1e-8f, 1.0f, 0.2f, 0.0f, -INFINITY, 3.4e38f, 1e-45f};
    float d[7];
    orvAddf32(a, 7, 1, 0, b, 0, d, 0);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 16777216.0f);  // ties to even
    EXPECT_EQ(d[2], 0.1f + 0.2f);
    EXPECT_TRUE(d[3] == 0.0f && !std::signbit(d[3]));
    EXPECT_TRUE(std::isnan(d[4]));
    EXPECT_EQ(d[5], INFINITY);
    EXPECT_EQ(d[6], std::ldexp(1.0f, -148));  // two of the smallest subnormal
}

// ---- log, thresholds, bad arguments ----

class AddSubCalls : public orvt::PlatformTest {};

TEST_F(AddSubCalls, EntryTracesShowThePassedArguments) {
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
        orvt::LogCapture log;
        // src2Stride 5 is too short for every type but u8: the trace comes first all the same.
        t.c.fn(a, 4, 2, 0, b, 5, t.c.policy, d, 0);
        std::snprintf(want[0], sizeof want[0], t.line1, a, b, d);
        const auto recs = log.records();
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
    const Bad bads[] = {{"src1 null", 0, 0}, {"src2 null", 1, 0},  {"dst null", 2, 0},     {"width 0", 3, 0},
                        {"height 0", 4, 0},  {"src1Stride", 5, 0}, {"src2Stride", 6, 0},   {"dstStride", 7, 0},
                        {"policy 2", 8, 2},  {"policy -1", 8, -1}, {"policy 256", 8, 256}};
    const uint32_t w = 40, h = 30;
    for (const Case& c : cases()) {
        if (c.policy == 1) continue;
        for (const Bad& bad : bads) {
            if (bad.which == 8 && c.policy < 0) continue;
            GuardedImage a(w * c.aBytes, h), b(w * c.bBytes, h), d(w * c.dBytes, h);
            d.fill(0x5A);
            const void* pa = bad.which == 0 ? nullptr : a.data();
            const void* pb = bad.which == 1 ? nullptr : b.data();
            void* pd = bad.which == 2 ? nullptr : d.data();
            uint32_t s[3] = {w * c.aBytes, w * c.bBytes, w * c.dBytes};
            if (bad.which >= 5 && bad.which <= 7) s[bad.which - 5] -= 1;
            platform_reset();
            orvt::LogCapture log;
            const int status = c.fn(pa, bad.which == 3 ? 0 : w, bad.which == 4 ? 0 : h, s[0], pb, s[1],
                                    bad.which == 8 ? bad.policy : c.policy, pd, s[2]);
            const std::string ctx = describe(c) + ": " + bad.what;
            if (c.returnsStatus) {
                EXPECT_EQ(status, 3) << ctx;
            }
            EXPECT_EQ(log.count("Assert failure encountered at line no. "), 1u) << ctx << "\n" << log.dump();
            EXPECT_EQ(log.count(std::string(" in: ") + c.reportName, 2), 1u) << ctx << "\n" << log.dump();
            EXPECT_EQ(orvt::counts().prepares, 0u) << ctx;
            EXPECT_EQ(orvt::counts().submits, 0u) << ctx;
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

TEST_F(AddSubCalls, PoolFromTwentyRowsAndAddf32FromForty) {
    struct T {
        const Case& c;
        uint32_t poolFrom;
    };
    const T table[] = {{findCase("orvAddu8", 0), 20}, {findCase("orvAddu16u8u16", 1), 20},
                       {findCase("orvAddu8u16", -1), 20}, {findCase("orvAddf32", -1), 40}};
    for (const T& t : table) {
        for (uint32_t h : {t.poolFrom - 1, t.poolFrom}) {
            const uint32_t w = 64;
            GuardedImage a(w * t.c.aBytes, h), b(w * t.c.bBytes, h), d(w * t.c.dBytes, h);
            platform_reset();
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

}  // namespace
