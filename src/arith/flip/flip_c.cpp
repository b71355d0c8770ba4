// Reference form of the RGB888 flip and the scalar-unit kernels of the flips.
#include <cstring>

#include "arith/flip/flip.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"

namespace orv {
namespace {

// The elements of E bytes of a word in reverse order.
template <uint32_t E>
inline uint64_t reverseWord(uint64_t x) {
    if constexpr (E == 1) {
        return __builtin_bswap64(x);
    } else {
        x = (x >> 32) | (x << 32);
        return ((x >> 16) & 0x0000ffff0000ffffull) | ((x & 0x0000ffff0000ffffull) << 16);
    }
}

// dstA = srcB mirrored and dstB = srcA mirrored (n elements of E bytes), or,
// for one row (srcA == srcB, dstA == dstB), that row mirrored: words from the
// front of A and the back of B (for one row until they would meet), then
// element by element.
template <uint32_t E>
void mirrorWords(const uint8_t* a, const uint8_t* b, uint8_t* da, uint8_t* db, uint32_t n, bool oneRow) {
    constexpr uint32_t kWord = 8 / E;
    uint32_t i = 0;
    for (; oneRow ? 2 * (i + kWord) <= n : i + kWord <= n; i += kWord) {
        const uint64_t x = loadAt<uint64_t>(a + size_t(i) * E), y = loadAt<uint64_t>(b + size_t(n - i - kWord) * E);
        storeAt<uint64_t>(da + size_t(i) * E, reverseWord<E>(y));
        storeAt<uint64_t>(db + size_t(n - i - kWord) * E, reverseWord<E>(x));
    }
    mirrorElements<E>(a, b, da, db, n, i, oneRow ? (n + 1) / 2 : n);
}

// Rows a and b into rows db and da unchanged; both read first.
void exchangeRows(const uint8_t* a, const uint8_t* b, uint8_t* da, uint8_t* db, uint32_t bytes) {
    uint32_t j = 0;
    for (; j + 8 <= bytes; j += 8) {
        const uint64_t x = loadAt<uint64_t>(a + j), y = loadAt<uint64_t>(b + j);
        storeAt<uint64_t>(da + j, y);
        storeAt<uint64_t>(db + j, x);
    }
    for (; j < bytes; ++j) {
        const uint8_t x = a[j], y = b[j];
        da[j] = y;
        db[j] = x;
    }
}

// The scalar-unit kernels: direction kDir on elements of E bytes.
template <uint32_t E, int kDir>
void flipPairs(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
               uint32_t dstStride, uint32_t nPairs) {
    const uint32_t n = widthBytes / E;
    for (uint32_t k = 0; k < nPairs; ++k) {
        const uint8_t* a = src + size_t(k) * srcStride;
        const uint8_t* b = src + size_t(span - 1 - k) * srcStride;
        uint8_t* da = dst + size_t(k) * dstStride;
        uint8_t* db = dst + size_t(span - 1 - k) * dstStride;
        const bool middle = 2 * k + 1 == span;
        if constexpr (kDir == 2) {
            if (!middle)
                exchangeRows(a, b, da, db, widthBytes);
            else if (a != da)
                std::memmove(da, a, widthBytes);
        } else if constexpr (kDir == 1) {
            mirrorWords<E>(a, a, da, da, n, true);
            if (!middle) mirrorWords<E>(b, b, db, db, n, true);
        } else {
            mirrorWords<E>(a, b, da, db, n, middle);
        }
    }
}

}  // namespace

void flipHorizu8(const uint8_t* s, uint32_t w, uint32_t span, uint32_t ss, uint8_t* d, uint32_t ds, uint32_t np) {
    flipPairs<1, 1>(s, w, span, ss, d, ds, np);
}
void flipHorizu16(const uint8_t* s, uint32_t w, uint32_t span, uint32_t ss, uint8_t* d, uint32_t ds, uint32_t np) {
    flipPairs<2, 1>(s, w, span, ss, d, ds, np);
}
void flipVertu8(const uint8_t* s, uint32_t w, uint32_t span, uint32_t ss, uint8_t* d, uint32_t ds, uint32_t np) {
    flipPairs<1, 2>(s, w, span, ss, d, ds, np);
}
void flipBothu8(const uint8_t* s, uint32_t w, uint32_t span, uint32_t ss, uint8_t* d, uint32_t ds, uint32_t np) {
    flipPairs<1, 3>(s, w, span, ss, d, ds, np);
}
void flipBothu16(const uint8_t* s, uint32_t w, uint32_t span, uint32_t ss, uint8_t* d, uint32_t ds, uint32_t np) {
    flipPairs<2, 3>(s, w, span, ss, d, ds, np);
}

// ---- RGB888 ----

bool flipRGBPlanes(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                   const uint8_t* dst, uint32_t& dstStride, orvFlipDir dir) {
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 3}, {dst, &dstStride, 3}})) return false;
    ORV_CHECK(dir >= ORV_FLIP_HORIZ && dir <= ORV_FLIP_BOTH, name, false);
    return true;
}

void FlipRGB888_mirrorRows(const uint8_t* srcA, const uint8_t* srcB, uint8_t* dstA, uint8_t* dstB, uint32_t width) {
    const bool oneRow = srcA == srcB;
    uint32_t count = (oneRow ? width / 2 : width) / 4 * 4;
    if (count >= 8)
        flipRGBu8_asm(srcA, srcB + 3 * size_t(width) - 4, count, dstA, dstB + 3 * size_t(width) - 4);
    else
        count = 0;
    mirrorElements<3>(srcA, srcB, dstA, dstB, width, count, oneRow ? (width + 1) / 2 : width);
}

}  // namespace orv

extern "C" {

ORVIK_API void flipRGBu8_asm(const uint8_t* srcFront, const uint8_t* srcBackLast, uint32_t count, uint8_t* dstFront,
                             uint8_t* dstBackLast) {
    for (uint32_t j = 0; j < count / 4; ++j) {
        uint8_t front[12], back[12], frontRev[12], backRev[12];
        std::memcpy(front, srcFront + 12 * size_t(j), 12);
        std::memcpy(back, srcBackLast - 8 - 12 * size_t(j), 12);
        for (uint32_t p = 0; p < 4; ++p) {
            std::memcpy(backRev + 3 * p, back + 3 * (3 - p), 3);
            std::memcpy(frontRev + 3 * p, front + 3 * (3 - p), 3);
        }
        std::memcpy(dstFront + 12 * size_t(j), backRev, 12);
        std::memcpy(dstBackLast - 8 - 12 * size_t(j), frontRev, 12);
    }
}

ORVIK_API orvStatus orvFlipRGB888u8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstStride, orvFlipDir dir) {
    // The reference form takes its strides as given: 0 is no default here.
    ORV_CHECK(srcStride && dstStride, "orvFlipRGB888u8C", ORV_BAD_ARGUMENT);
    if (!orv::flipRGBPlanes("orvFlipRGB888u8C", src, srcWidth, srcHeight, srcStride, dst, dstStride, dir))
        return ORV_BAD_ARGUMENT;
    const bool inPlace = src == dst;
    if (inPlace && srcStride != dstStride) return ORV_BAD_ARGUMENT;

    // Pixel (x, y) of the destination comes from its image under the flip.
    const bool mirrorX = dir != ORV_FLIP_VERT, mirrorY = dir != ORV_FLIP_HORIZ;
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint32_t sy = mirrorY ? srcHeight - 1 - y : y;
        for (uint32_t x = 0; x < srcWidth; ++x) {
            const uint32_t sx = mirrorX ? srcWidth - 1 - x : x;
            uint8_t* d = dst + size_t(y) * dstStride + 3 * size_t(x);
            const uint8_t* s = src + size_t(sy) * srcStride + 3 * size_t(sx);
            if (!inPlace) {
                std::memcpy(d, s, 3);
                continue;
            }
            // In place the pixels of each pair trade places once, when the
            // pair's later pixel is reached.
            if (uint64_t(sy) * srcWidth + sx >= uint64_t(y) * srcWidth + x) continue;
            uint8_t t[3];
            std::memcpy(t, d, 3);
            std::memcpy(d, s, 3);
            std::memcpy(const_cast<uint8_t*>(s), t, 3);
        }
    }
    return ORV_SUCCESS;
}

}  // extern "C"
