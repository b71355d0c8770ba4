// Rotated 17 x 17 patches and their 36-element descriptors: the tables, the
// rotation kernels, the window copy, the descriptor's plain and packed
// scalings.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/features/descriptor.h"

ORV_LOG_FILE("orvikDescriptorZ");

extern "C" {
constinit const int16_t patchCosSinTab[512] = {
    16384, 0, 16379, 402, 16364, 803, 16339, 1205,
    16305, 1605, 16260, 2005, 16206, 2404, 16142, 2801,
    16069, 3196, 15985, 3589, 15892, 3980, 15790, 4369,
    15678, 4756, 15557, 5139, 15426, 5519, 15286, 5896,
    15136, 6269, 14978, 6639, 14810, 7005, 14634, 7366,
    14449, 7723, 14255, 8075, 14053, 8423, 13842, 8765,
    13622, 9102, 13395, 9434, 13159, 9759, 12916, 10079,
    12665, 10393, 12406, 10701, 12139, 11002, 11866, 11297,
    11585, 11585, 11297, 11866, 11002, 12139, 10701, 12406,
    10393, 12665, 10079, 12916, 9759, 13159, 9434, 13395,
    9102, 13622, 8765, 13842, 8423, 14053, 8075, 14255,
    7723, 14449, 7366, 14634, 7005, 14810, 6639, 14978,
    6269, 15136, 5896, 15286, 5519, 15426, 5139, 15557,
    4756, 15678, 4369, 15790, 3980, 15892, 3589, 15985,
    3196, 16069, 2801, 16142, 2404, 16206, 2005, 16260,
    1605, 16305, 1205, 16339, 803, 16364, 402, 16379,
    0, 16384, -402, 16379, -803, 16364, -1205, 16339,
    -1605, 16305, -2005, 16260, -2404, 16206, -2801, 16142,
    -3196, 16069, -3589, 15985, -3980, 15892, -4369, 15790,
    -4756, 15678, -5139, 15557, -5519, 15426, -5896, 15286,
    -6269, 15136, -6639, 14978, -7005, 14810, -7366, 14634,
    -7723, 14449, -8075, 14255, -8423, 14053, -8765, 13842,
    -9102, 13622, -9434, 13395, -9759, 13159, -10079, 12916,
    -10393, 12665, -10701, 12406, -11002, 12139, -11297, 11866,
    -11585, 11585, -11866, 11297, -12139, 11002, -12406, 10701,
    -12665, 10393, -12916, 10079, -13159, 9759, -13395, 9434,
    -13622, 9102, -13842, 8765, -14053, 8423, -14255, 8075,
    -14449, 7723, -14634, 7366, -14810, 7005, -14978, 6639,
    -15136, 6269, -15286, 5896, -15426, 5519, -15557, 5139,
    -15678, 4756, -15790, 4369, -15892, 3980, -15985, 3589,
    -16069, 3196, -16142, 2801, -16206, 2404, -16260, 2005,
    -16305, 1605, -16339, 1205, -16364, 803, -16379, 402,
    -16384, 0, -16379, -402, -16364, -803, -16339, -1205,
    -16305, -1605, -16260, -2005, -16206, -2404, -16142, -2801,
    -16069, -3196, -15985, -3589, -15892, -3980, -15790, -4369,
    -15678, -4756, -15557, -5139, -15426, -5519, -15286, -5896,
    -15136, -6269, -14978, -6639, -14810, -7005, -14634, -7366,
    -14449, -7723, -14255, -8075, -14053, -8423, -13842, -8765,
    -13622, -9102, -13395, -9434, -13159, -9759, -12916, -10079,
    -12665, -10393, -12406, -10701, -12139, -11002, -11866, -11297,
    -11585, -11585, -11297, -11866, -11002, -12139, -10701, -12406,
    -10393, -12665, -10079, -12916, -9759, -13159, -9434, -13395,
    -9102, -13622, -8765, -13842, -8423, -14053, -8075, -14255,
    -7723, -14449, -7366, -14634, -7005, -14810, -6639, -14978,
    -6269, -15136, -5896, -15286, -5519, -15426, -5139, -15557,
    -4756, -15678, -4369, -15790, -3980, -15892, -3589, -15985,
    -3196, -16069, -2801, -16142, -2404, -16206, -2005, -16260,
    -1605, -16305, -1205, -16339, -803, -16364, -402, -16379,
    0, -16384, 402, -16379, 803, -16364, 1205, -16339,
    1605, -16305, 2005, -16260, 2404, -16206, 2801, -16142,
    3196, -16069, 3589, -15985, 3980, -15892, 4369, -15790,
    4756, -15678, 5139, -15557, 5519, -15426, 5896, -15286,
    6269, -15136, 6639, -14978, 7005, -14810, 7366, -14634,
    7723, -14449, 8075, -14255, 8423, -14053, 8765, -13842,
    9102, -13622, 9434, -13395, 9759, -13159, 10079, -12916,
    10393, -12665, 10701, -12406, 11002, -12139, 11297, -11866,
    11585, -11585, 11866, -11297, 12139, -11002, 12406, -10701,
    12665, -10393, 12916, -10079, 13159, -9759, 13395, -9434,
    13622, -9102, 13842, -8765, 14053, -8423, 14255, -8075,
    14449, -7723, 14634, -7366, 14810, -7005, 14978, -6639,
    15136, -6269, 15286, -5896, 15426, -5519, 15557, -5139,
    15678, -4756, 15790, -4369, 15892, -3980, 15985, -3589,
    16069, -3196, 16142, -2801, 16206, -2404, 16260, -2005,
    16305, -1605, 16339, -1205, 16364, -803, 16379, -402,
};
constinit const uint8_t descriptorWeightTab[450] = {
    4, 0, 4, 0, 6, 0, 6, 0, 8, 0, 8, 4, 8, 4, 8, 4, 8, 4, 8, 4, 8, 8, 6, 8, 6, 8, 4, 8, 4, 8,
    4, 0, 9, 0, 12, 0, 12, 0, 10, 0, 10, 4, 15, 4, 15, 4, 15, 4, 10, 4, 10, 8, 12, 8, 12, 8, 9, 8, 4, 8,
    6, 0, 12, 0, 16, 0, 15, 0, 12, 0, 12, 4, 18, 4, 24, 4, 18, 4, 12, 4, 12, 8, 15, 8, 16, 8, 12, 8, 6, 8,
    6, 0, 12, 0, 15, 0, 18, 0, 12, 0, 14, 4, 21, 4, 21, 4, 21, 4, 14, 4, 12, 8, 18, 8, 15, 8, 12, 8, 6, 8,
    8, 0, 10, 0, 12, 0, 12, 0, 14, 0, 18, 4, 18, 4, 18, 4, 18, 4, 18, 4, 14, 8, 12, 8, 12, 8, 10, 8, 8, 8,
    8, 12, 10, 12, 12, 12, 14, 12, 18, 12, 20, 16, 20, 16, 20, 16, 20, 16, 20, 16, 18, 20, 14, 20, 12, 20, 10, 20, 8, 20,
    8, 12, 15, 12, 18, 12, 21, 12, 18, 12, 20, 16, 30, 16, 30, 16, 30, 16, 20, 16, 18, 20, 21, 20, 18, 20, 15, 20, 8, 20,
    8, 12, 15, 12, 24, 12, 21, 12, 18, 12, 20, 16, 30, 16, 44, 16, 30, 16, 20, 16, 18, 20, 21, 20, 24, 20, 15, 20, 8, 20,
    8, 12, 15, 12, 18, 12, 21, 12, 18, 12, 20, 16, 30, 16, 30, 16, 30, 16, 20, 16, 18, 20, 21, 20, 18, 20, 15, 20, 8, 20,
    8, 12, 10, 12, 12, 12, 14, 12, 18, 12, 20, 16, 20, 16, 20, 16, 20, 16, 20, 16, 18, 20, 14, 20, 12, 20, 10, 20, 8, 20,
    8, 24, 10, 24, 12, 24, 12, 24, 14, 24, 18, 28, 18, 28, 18, 28, 18, 28, 18, 28, 14, 32, 12, 32, 12, 32, 10, 32, 8, 32,
    6, 24, 12, 24, 15, 24, 18, 24, 12, 24, 14, 28, 21, 28, 21, 28, 21, 28, 14, 28, 12, 32, 18, 32, 15, 32, 12, 32, 6, 32,
    6, 24, 12, 24, 16, 24, 15, 24, 12, 24, 12, 28, 18, 28, 24, 28, 18, 28, 12, 28, 12, 32, 15, 32, 16, 32, 12, 32, 6, 32,
    4, 24, 9, 24, 12, 24, 12, 24, 10, 24, 10, 28, 15, 28, 15, 28, 15, 28, 10, 28, 10, 32, 12, 32, 12, 32, 9, 32, 4, 32,
    4, 24, 4, 24, 6, 24, 6, 24, 8, 24, 8, 28, 8, 28, 8, 28, 8, 28, 8, 28, 8, 32, 6, 32, 6, 32, 4, 32, 4, 32,
};
constinit const int16_t descriptorRecipTab[9] = {32690, 29066, 26171, 23798, 21820, 20145, 18709, 17463, 16373};
}

namespace {

constexpr int kRegion = 25, kPatch = 17;

// The rotation of a region whose rows lie `stride` bytes apart.
void rotate(const uint8_t* region, ptrdiff_t stride, uint8_t* patch, int32_t nOri) {
    const uint32_t k = uint32_t((int64_t(nOri) + 2) >> 2) & 255;
    const int32_t c = patchCosSinTab[2 * k], s = patchCosSinTab[2 * k + 1];
    const uint8_t* centre = region + 12 * stride + 12;
    for (int r = 0; r < kPatch; ++r)
        for (int j = 0; j < kPatch; ++j) {
            const int32_t x = j - 8, y = r - 8;
            const int32_t X = c * x - s * y, Y = s * x + c * y;
            const int32_t xi = X >> 14, yi = Y >> 14;
            const int32_t fx = (X * 4) & 0xFFFF, fy = (Y * 4) & 0xFFFF;
            const uint8_t* p = centre + yi * stride + xi;
            const int32_t p00 = p[0], p01 = p[1], p10 = p[stride], p11 = p[stride + 1];
            const int32_t top = p00 + (((p01 - p00) * fx) >> 16);
            const int32_t bottom = p10 + (((p11 - p10) * fx) >> 16);
            patch[kPatch * r + j] = uint8_t(top + (((bottom - top) * fy) >> 16));
        }
}

// The 36 sums of a patch, shifted by 3.
void sums(const uint8_t* p, int32_t* h) {
    int32_t acc[36] = {};
    for (int r = 1; r <= 15; ++r)
        for (int c = 1; c <= 15; ++c) {
            const int32_t dx = p[kPatch * r + c + 1] - p[kPatch * r + c - 1];
            const int32_t dy = p[kPatch * (r + 1) + c] - p[kPatch * (r - 1) + c];
            const uint8_t* wc = descriptorWeightTab + 2 * (15 * (r - 1) + (c - 1));
            const int32_t w = wc[0];
            int32_t* a = acc + wc[1];
            a[0] += w * dx;
            a[1] += w * dy;
            a[2] += w * std::abs(dx);
            a[3] += w * std::abs(dy);
        }
    for (int i = 0; i < 36; ++i) h[i] = acc[i] >> 3;
}

// Floor of the square root of n, exactly.
uint32_t isqrt(uint32_t n) {
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// Clips the sums at their bound; the scale's divisor m. False: all sums 0.
bool clip(int32_t* h, int32_t& m) {
    uint32_t n = 0;
    for (int i = 0; i < 36; ++i) n += uint32_t(h[i] * h[i]);
    if (n == 0) return false;
    int32_t t = int32_t(isqrt(n) * 20 / 128);
    if (t == 0) t = 1;
    bool changed = false;
    int32_t largest = 1;
    for (int i = 0; i < 36; ++i) {
        if (h[i] > t || h[i] < -t) {
            h[i] = h[i] > t ? t : -t;
            changed = true;
        }
        largest = std::max(largest, std::abs(h[i]));
    }
    m = changed ? t : largest;
    return true;
}

void store(const int32_t* v, int8_t* out, uint32_t* normSq) {
    uint32_t n = 0;
    for (int i = 0; i < 36; ++i) {
        out[i] = int8_t(v[i]);
        n += uint32_t(v[i] * v[i]);
    }
    *normSq = n;
}

int32_t plain(const uint8_t* patch, int8_t* out, uint32_t* normSq) {
    int32_t h[36], m;
    sums(patch, h);
    if (!clip(h, m)) return -1;
    const float q = 127.f / float(m);
    int32_t v[36];
    for (int i = 0; i < 36; ++i) v[i] = int32_t(q * float(h[i]));
    store(v, out, normSq);
    return 0;
}

}  // namespace

extern "C" {

ORVIK_API void CopyRotated17x17u8(const uint8_t* region, uint8_t* patch, int32_t nOri) {
    rotate(region, kRegion, patch, nOri);
}
ORVIK_API void rotate17x17(const uint8_t* region, uint8_t* patch, int32_t nOri) { rotate(region, kRegion, patch, nOri); }
ORVIK_API void rotate_patch(const uint8_t* region, uint8_t* patch, int32_t nOri, int32_t regionStride) {
    rotate(region, regionStride, patch, nOri);
}

ORVIK_API void orvCopyRotated17x17u8(const uint8_t* region, uint8_t* patch, int32_t nOri) {
    static constexpr char kName[] = "orvCopyRotated17x17u8";
    ORV_LOG_RT(1, "%s:region=%p, patch=%p, nOri=%d", kName, static_cast<const void*>(region),
               static_cast<void*>(patch), (int)nOri);
    ORV_CHECK(region != nullptr, kName);
    ORV_CHECK(patch != nullptr, kName);
    CopyRotated17x17u8(region, patch, nOri);
}

ORVIK_API void crop25x25(const uint8_t* src, uint32_t srcStride, int32_t, int32_t x, int32_t y, uint8_t* dst) {
    for (int r = 0; r < kRegion; ++r)
        std::memcpy(dst + kRegion * r, src + (int64_t(y) - 12 + r) * int64_t(srcStride) + (int64_t(x) - 12), kRegion);
}

ORVIK_API int32_t nft4_CreateDescriptors(const uint8_t* patch, int8_t* descriptorChar, uint32_t* descriptorNormSq) {
    int32_t h[36], m;
    sums(patch, h);
    if (!clip(h, m)) return -1;
    // The table reciprocal of m: R ~ 2^(15 + L) / m.
    const int32_t L = 31 - __builtin_clz(uint32_t(m));
    const uint32_t M = uint32_t(m) << (30 - L);
    const uint32_t e = (M >> 27) & 7, f = (M >> 11) & 0xFFFF;
    const int64_t T0 = descriptorRecipTab[e], T1 = descriptorRecipTab[e + 1];
    const int64_t R = (T0 * 65536 + 32768 - int64_t(f) * (T0 - T1)) >> 16;
    int32_t v[36];
    for (int i = 0; i < 36; ++i) {
        const int64_t mag = (127 * R * std::abs(h[i])) >> (15 + L);
        v[i] = h[i] < 0 ? int32_t(-mag) : int32_t(mag);
    }
    store(v, descriptorChar, descriptorNormSq);
    return 0;
}

ORVIK_API int32_t orvDescriptor17x17u8To36s8(const uint8_t* patch, int8_t* descriptorChar, uint32_t* descriptorNormSq) {
    static constexpr char kName[] = "orvDescriptor17x17u8To36s8";
    ORV_LOG_RT(1, "%s:patch=%p, descriptorChar=%p, descriptorNormSq=%p", kName, static_cast<const void*>(patch),
               static_cast<void*>(descriptorChar), static_cast<void*>(descriptorNormSq));
    ORV_CHECK(patch != nullptr, kName, -1);
    ORV_CHECK(descriptorChar != nullptr, kName, -1);
    ORV_CHECK(descriptorNormSq != nullptr, kName, -1);
    if (!orv::aligned(descriptorChar, 8) || !orv::aligned(descriptorNormSq, 4))
        return plain(patch, descriptorChar, descriptorNormSq);
    auto* buf = static_cast<uint8_t*>(orv::_memAlign(309, 8));
    if (!buf) {
        orv_err_printf(kName, __LINE__);
        return -1;
    }
    uint8_t* copy = buf + ((4 - (reinterpret_cast<uintptr_t>(buf) & 3)) & 3);
    std::memcpy(copy, patch, kPatch * kPatch);
    const int32_t r = nft4_CreateDescriptors(copy, descriptorChar, descriptorNormSq);
    orv::_memAlignFree(buf);
    return r;
}

}  // extern "C"
