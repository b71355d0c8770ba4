// Contrast-normalised (adaptive) Harris corners: the padded copy, the
// 5-tap derivative products, the two Gaussian scales through the filter
// family's separable correlation, the normalised response, the 5 x 5
// maximum mask, the column-order scan and the parabolic refinement.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/features/harris.h"
#include "orvik/filter/corr.h"

ORV_LOG_FILE("orvikCornerHarrisZ");

namespace orv {
namespace {

constexpr uint32_t kPad = 12;
constexpr float kSigma = 2.0f;
constexpr uint32_t kChunkRows = 60;

inline int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A Q15 Gaussian of n taps, exp(-(i - c)^2 s) normalised to 32768.
void gaussianQ15(int16_t* taps, uint32_t n, float s) {
    std::vector<float> w(n);
    const int c = int(n / 2);
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float d = float(int(i) - c);
        w[i] = std::exp(-(d * d) * s);
        sum += w[i];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float v = (32768.0f / sum) * w[i];
        taps[i] = int16_t(int32_t(double(v) + 0.5));
    }
}

template <class F>
void poolRows(uint32_t rows, F f) {
    runBands(BandPlan::pool(kOrvLogFile, rows, kChunkRows), [&](const Band& b) {
        for (uint32_t y = b.first; y < b.first + b.count; ++y) f(y);
    });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvCornerHarrisAdaptiveu8(const uint8_t* src, uint32_t imgWd, uint32_t imgHt, uint32_t stride,
                                         uint32_t, float* xy, uint32_t maxnumcorners, uint32_t* numcorners,
                                         int32_t threshold) {
    static const char kName[] = "orvCornerHarrisAdaptiveu8";
    ORV_LOG_RT(1, "%s:src=%p, imgWd=%d, imgHt=%d, stride=%d, xy=%p, maxnumcorners=%d, numcorners=%p, threshold=%d", kName,
               src, imgWd, imgHt, stride, xy, maxnumcorners, numcorners, threshold);
    ORV_CHECK(imgHt, kName);
    ORV_CHECK(imgWd, kName);
    ORV_CHECK(src, kName);
    ORV_CHECK(xy, kName);
    ORV_CHECK(numcorners, kName);
    ORV_CHECK(imgHt >= 5, kName);
    ORV_CHECK(imgWd >= 5, kName);
    if (stride == 0) stride = imgWd;
    ORV_CHECK(imgWd <= stride, kName);
    // Planes of the padded width at a pitch of whole 8-byte words (s16), so
    // the correlations take their vector path at any width; the columns
    // past the width are never read.
    const uint64_t Wpad = uint64_t(imgWd) + 2 * kPad, Wp = (Wpad + 3) & ~uint64_t(3);
    const uint64_t Hp = uint64_t(imgHt) + 2 * kPad, P = Wp * Hp;
    // The s32 response, eight s16 planes (Pxx, Pyy, Pxy, A, B, C, c, d), the
    // correlation's intermediate, the u8 copy and the u8 mask, each at the
    // alignment of its elements.
    const uint64_t bytes = 4 * P + 9 * 2 * P + P + P;
    if (bytes > UINT32_MAX || Wp > UINT32_MAX / 2) {
        orv_err_printf(kName, __LINE__);
        return;
    }
    ScopedBlock block(uint32_t(bytes), 16);
    if (!block) return;
    auto* R = reinterpret_cast<int32_t*>(block.get());
    auto* planes = reinterpret_cast<int16_t*>(R + P);
    int16_t *pxx = planes, *pyy = pxx + P, *pxy = pyy + P, *A = pxy + P, *B = A + P, *C = B + P, *c = C + P, *d = c + P;
    int16_t* tmp = d + P;
    auto* img = reinterpret_cast<uint8_t*>(tmp + P);
    uint8_t* mask = img + P;
    const uint32_t wp = uint32_t(Wpad), hp = uint32_t(Hp);
    std::memset(img, 0, P);
    for (uint32_t y = 0; y < imgHt; ++y) std::memcpy(img + (y + kPad) * Wp + kPad, src + size_t(y) * stride, imgWd);
    // Products of rows and columns 2 .. size - 3 (the rest 0: their windows
    // reach only the zero padding).
    std::memset(pxx, 0, 3 * 2 * P);
    static constexpr int kD[5] = {112, 283, 0, -283, -112}, kS[5] = {39, 255, 437, 255, 39};
    poolRows(hp - 4, [&](uint32_t r) {
        const uint32_t y = r + 2;
        for (uint32_t x = 2; x + 2 < wp; ++x) {
            int64_t ix = 0, iy = 0;
            for (int j = 0; j < 5; ++j) {
                const uint8_t* row = img + (y - 2 + j) * Wp + x - 2;
                int64_t dsum = 0, ssum = 0;
                for (int i = 0; i < 5; ++i) {
                    dsum += kD[i] * row[i];
                    ssum += kS[i] * row[i];
                }
                ix += kS[j] * dsum;
                iy += kD[j] * ssum;
            }
            const int64_t gx = (ix + 2048) >> 12, gy = (iy + 2048) >> 12;
            const size_t e = size_t(y) * Wp + x;
            pxy[e] = int16_t(uint16_t(uint64_t((gx * gy + 4096) >> 13)));
            pxx[e] = int16_t(uint16_t(uint64_t((gx * gx + 4096) >> 13)));
            pyy[e] = int16_t(uint16_t(uint64_t((gy * gy + 4096) >> 13)));
        }
    });
    int16_t g13[13], g25[25];
    gaussianQ15(g13, 13, 1.0f / (kSigma * 2 * kSigma));
    gaussianQ15(g25, 25, 1.0f / (2 * kSigma * 4 * kSigma));
    const uint32_t pitch = uint32_t(2 * Wp);
    orvFilterCorrSepNxNs16(g13, 13, pxy, wp, hp, pitch, tmp, C, pitch);
    orvFilterCorrSepNxNs16(g13, 13, pxx, wp, hp, pitch, tmp, A, pitch);
    orvFilterCorrSepNxNs16(g13, 13, pyy, wp, hp, pitch, tmp, B, pitch);
    orvFilterCorrSepNxNs16(g25, 25, pxx, wp, hp, pitch, tmp, c, pitch);
    orvFilterCorrSepNxNs16(g25, 25, pyy, wp, hp, pitch, tmp, d, pitch);
    // The normalised response of the image rows, all columns; 0 on the
    // padding.
    std::memset(R, 0, 4 * P);
    poolRows(imgHt, [&](uint32_t r) {
        const size_t base = size_t(r + kPad) * Wp;
        for (uint32_t x = kPad; x + kPad < wp; ++x) {
            const size_t e = base + x;
            const int32_t a = A[e], b = B[e], cc = C[e];
            const int32_t s = a + b, q = c[e] + d[e];
            const int32_t s2 = int32_t(uint32_t(s) * uint32_t(s)), q2 = int32_t(uint32_t(q) * uint32_t(q));
            const int32_t r0 = int32_t(uint32_t(a * b) - uint32_t(cc * cc));
            const int32_t rv = int32_t(uint32_t(r0) - uint32_t(int32_t(floorDiv(s2, 25))));
            const int64_t n = std::max<int64_t>(floorDiv(q2, 40000), 1);
            R[e] = int32_t(int64_t(rv) / n);
        }
    });
    // The mask: equal to the maximum of its 5 x 5 window and above the
    // threshold (as f32), on rows and columns 14 .. size - 15.
    std::memset(mask, 0, P);
    const float thr = float(threshold);
    poolRows(hp > 28 ? hp - 28 : 0, [&](uint32_t r) {
        const uint32_t y = r + 14;
        for (uint32_t x = 14; x + 14 < wp; ++x) {
            const int32_t v = R[size_t(y) * Wp + x];
            int32_t m = v;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) m = std::max(m, R[size_t(int64_t(y) + j) * Wp + size_t(int64_t(x) + i)]);
            mask[size_t(y) * Wp + x] = uint8_t(v == m && float(v) > thr);
        }
    });
    // Column order; each corner refined along x and y.
    uint32_t n = 0;
    const auto refine = [](int64_t f0, int64_t fm, int64_t fp, uint32_t pos) {
        const int64_t h = std::clamp<int64_t>((fp - fm) >> 1, -4194304, 4194304);
        const int64_t q = ((fp + fm) >> 1) - f0;
        const int64_t delta = -(h << 7) / (q ? 2 * q : 2);
        return float(128 * int64_t(pos) + delta) * (1.0f / 128) - 12.0f;
    };
    for (uint32_t x = kPad; x + kPad < wp && n < maxnumcorners; ++x)
        for (uint32_t y = kPad; y + kPad < hp && n < maxnumcorners; ++y) {
            const size_t e = size_t(y) * Wp + x;
            if (!mask[e]) continue;
            xy[2 * size_t(n)] = refine(R[e], R[e - 1], R[e + 1], x);
            xy[2 * size_t(n) + 1] = refine(R[e], R[e - Wp], R[e + Wp], y);
            ++n;
        }
    *numcorners = n;
}

}  // extern "C"
