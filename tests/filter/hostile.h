// Hostile calls shared by the filter families' tests: every stride argument
// one below its row, and the heap refused at each of its requests in turn.
// An entry is described once (its planes and its call); the checks run over
// a table of them with guard bytes around every plane.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvt.h"
#include "platform_control.h"

namespace orvt::hostile {

// One plane of a call: its row bytes and rows, the stride argument that
// places it (an index into the call's strides) and whether the call writes it.
struct Plane {
    uint32_t rowBytes, rows;
    uint32_t strideArg;
    bool written;
};

// An entry: its planes and its call with their pointers and the stride
// arguments; the call returns the entry's status, or -1 for an entry that
// returns nothing.
struct Entry {
    std::string name;
    std::vector<Plane> planes;
    std::function<int(uint8_t* const* p, const uint32_t* strides)> call;
};

// The usual entry: one source and one destination of w x h pixels, their
// strides the call's arguments 0 and 1.
inline Entry srcDst(std::string name, uint32_t w, uint32_t h, uint32_t srcPixelBytes, uint32_t dstPixelBytes,
                    std::function<int(uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride)> f) {
    return Entry{std::move(name),
                 {{w * srcPixelBytes, h, 0, false}, {w * dstPixelBytes, h, 1, true}},
                 [f](uint8_t* const* p, const uint32_t* s) { return f(p[0], s[0], p[1], s[1]); }};
}

// The planes of one call, sources and prior destinations random.
struct Planes {
    std::vector<GuardedImage> img, prior;
    std::vector<uint8_t*> ptr;
    Planes(const Entry& e, Rng& rng) {
        for (const Plane& p : e.planes) {
            img.emplace_back(p.rowBytes, p.rows);
            img.back().fillRandom(rng);
            prior.emplace_back(p.rowBytes, p.rows);
            prior.back().copyRowsFrom(img.back());
        }
        for (GuardedImage& g : img) ptr.push_back(g.data());
    }
    // Every plane intact and every written one as it was.
    ::testing::AssertionResult untouched() const {
        for (size_t i = 0; i < img.size(); ++i) {
            if (auto r = intact(img[i]); !r) return r << " plane " << i;
            if (auto r = sameRows(prior[i], img[i]); !r) return r << " plane " << i;
        }
        return ::testing::AssertionSuccess();
    }
};

inline std::vector<uint32_t> rowStrides(const Entry& e) {
    uint32_t n = 0;
    for (const Plane& p : e.planes) n = std::max(n, p.strideArg + 1);
    std::vector<uint32_t> s(n, 0);
    for (const Plane& p : e.planes) s[p.strideArg] = std::max(s[p.strideArg], p.rowBytes);
    return s;
}

// Each stride argument in turn one below its row, the others at theirs:
// status 3 where the entry returns one, and every plane as it was.
inline void expectStrideBelowRowRefused(const std::vector<Entry>& entries) {
    Rng rng(0x26);
    for (const Entry& e : entries) {
        const std::vector<uint32_t> rows = rowStrides(e);
        for (size_t s = 0; s < rows.size(); ++s) {
            std::vector<uint32_t> strides = rows;
            ASSERT_GE(strides[s], 2u) << e.name;  // one below it must not be the packed default
            strides[s] -= 1;
            Planes p(e, rng);
            const int rc = e.call(p.ptr.data(), strides.data());
            platform_reset();
            const auto ctx = ::testing::Message() << e.name << " stride " << s << " = " << strides[s];
            if (rc != -1) {
                EXPECT_EQ(rc, 3) << ctx;
            }
            EXPECT_TRUE(p.untouched()) << ctx;
        }
    }
}

// The heap refused at each of its first `requests` requests in turn, on one
// worker and on `workers`: the result of the call without refusal, or a
// refusal (status 5, or nothing returned) with every plane as it was.
inline void expectEachAllocationRefusedWholeOrUntouched(const std::vector<Entry>& entries, uint32_t requests = 6,
                                                        uint32_t workers = 4) {
    Rng rng(0x27);
    for (const Entry& e : entries) {
        const std::vector<uint32_t> strides = rowStrides(e);
        for (uint32_t nw : {1u, workers}) {
            Planes want(e, rng);
            platform_set_workers(nw);
            const int wantRc = e.call(want.ptr.data(), strides.data());
            platform_reset();
            ASSERT_TRUE(wantRc == -1 || wantRc == 0) << e.name;
            for (uint32_t nth = 1; nth <= requests; ++nth) {
                Planes got(e, rng);
                for (size_t i = 0; i < got.img.size(); ++i) {
                    got.img[i].copyRowsFrom(want.prior[i]);
                    got.prior[i].copyRowsFrom(want.prior[i]);
                }
                platform_set_workers(nw);
                platform_heap_refuse_nth(nth);
                const int rc = e.call(got.ptr.data(), strides.data());
                platform_reset();
                const auto ctx = ::testing::Message() << e.name << " workers " << nw << " refused #" << nth;
                bool whole = rc == wantRc;
                for (size_t i = 0; whole && i < got.img.size(); ++i)
                    whole = e.planes[i].written ? bool(sameRows(want.img[i], got.img[i])) : true;
                if (whole) continue;
                EXPECT_TRUE(rc == -1 || rc == 5) << ctx << " status " << rc;
                EXPECT_TRUE(got.untouched()) << ctx;
            }
        }
    }
}

// The values a size argument (a kernel, window or patch size) takes in such
// tables: the smallest, the largest of 31 and of 32 bits and `pastLimit`.
inline std::vector<uint32_t> sizeValues(uint32_t pastLimit) {
    return {0u, 1u, 2u, 3u, 0x7fffffffu, 0xfffffffeu, 0xffffffffu, pastLimit};
}

// A size argument over `values`: where equivalent(v) is 0 the call is
// refused (status 3 where the entry returns one) with nothing written; else
// it gives the result of the call with equivalent(v) (a size the same
// window clipped to the image reaches; v itself when no other is), status
// 0 or nothing returned, every guard intact.
inline void expectSizeArgument(const std::string& name, const std::vector<Plane>& planes,
                               const std::function<int(uint8_t* const*, const uint32_t*, uint32_t)>& call,
                               const std::function<uint32_t(uint32_t)>& equivalent,
                               const std::vector<uint32_t>& values) {
    Rng rng(0x28);
    const Entry e{name, planes, nullptr};
    const std::vector<uint32_t> strides = rowStrides(e);
    for (uint32_t v : values) {
        const auto ctx = ::testing::Message() << name << " size " << v;
        Planes got(e, rng);
        const uint32_t same = equivalent(v);
        const int rc = call(got.ptr.data(), strides.data(), v);
        platform_reset();
        if (!same) {
            if (rc != -1) {
                EXPECT_EQ(rc, 3) << ctx;
            }
            EXPECT_TRUE(got.untouched()) << ctx;
            continue;
        }
        EXPECT_TRUE(rc == 0 || rc == -1) << ctx << " status " << rc;
        Planes want(e, rng);
        for (size_t i = 0; i < planes.size(); ++i) want.img[i].copyRowsFrom(got.prior[i]);
        call(want.ptr.data(), strides.data(), same);
        platform_reset();
        for (size_t i = 0; i < planes.size(); ++i) {
            EXPECT_TRUE(intact(got.img[i])) << ctx;
            EXPECT_TRUE(sameRows(want.img[i], got.img[i])) << ctx << " plane " << i << " against size " << same;
        }
    }
}

}  // namespace orvt::hostile
