// Scalar math routines: float helpers and fixed-point approximations.
//
// Table-driven approximations evaluate near-minimax polynomials (Chebyshev
// interpolation on each segment) with Q30 coefficients, in t = the position
// inside the segment, Q30.

#include <bit>
#include <cmath>
#include <cstdint>

#include "orv_numeric.h"
#include "orvik/frame/numeric.h"

namespace orv {

// 1024 * (30 + log2(1 + i/32)), rounded.
const int16_t log2table[33] = {
    30720, 30765, 30810, 30852, 30894, 30934, 30974, 31012, 31050, 31086, 31122,
    31156, 31190, 31224, 31256, 31288, 31319, 31349, 31379, 31409, 31437, 31465,
    31493, 31520, 31547, 31573, 31599, 31624, 31649, 31673, 31697, 31721, 31744,
};

// 32768 / (1 + i/8), rounded (Q15).
const uint16_t invTable[9] = {32768, 29127, 26214, 23831, 21845, 20165, 18725, 17476, 16384};

// invTable[i] << 16 | (invTable[i] - invTable[i + 1]): value and slope.
const uint32_t invTable1[8] = {
    0x80000E39, 0x71C70B61, 0x6666094F, 0x5D1707C2, 0x55550690, 0x4EC505A0, 0x492504E1, 0x44440444,
};

// 16384 * sqrt(1 + j/8), rounded.
const uint16_t sqRootLut[25] = {
    16384, 17378, 18318, 19212, 20066, 20886, 21674, 22435, 23170, 23884, 24576, 25249, 25905,
    26545, 27170, 27780, 28378, 28963, 29537, 30099, 30652, 31194, 31727, 32252, 32768,
};

// 32768 / sqrt(1 + j/8), rounded.
const uint16_t invSqRootLut[25] = {
    32768, 30894, 29309, 27945, 26755, 25705, 24770, 23930, 23170, 22479, 21845, 21263, 20724,
    20225, 19760, 19326, 18919, 18536, 18176, 17837, 17515, 17211, 16921, 16646, 16384,
};

// (cos, sin) of k * pi / 256 in Q15, rounded, held at 32767.
const int16_t cosSinTable[256][2] = {
    {32767, 0}, {32766, 402}, {32758, 804}, {32746, 1206}, {32729, 1608}, {32706, 2009}, {32679, 2411}, {32647, 2811},
    {32610, 3212}, {32568, 3612}, {32522, 4011}, {32470, 4410}, {32413, 4808}, {32352, 5205}, {32286, 5602}, {32214, 5998},
    {32138, 6393}, {32058, 6787}, {31972, 7180}, {31881, 7571}, {31786, 7962}, {31686, 8351}, {31581, 8740}, {31471, 9127},
    {31357, 9512}, {31238, 9896}, {31114, 10279}, {30986, 10660}, {30853, 11039}, {30715, 11417}, {30572, 11793}, {30425, 12167},
    {30274, 12540}, {30118, 12910}, {29957, 13279}, {29792, 13646}, {29622, 14010}, {29448, 14373}, {29269, 14733}, {29086, 15091},
    {28899, 15447}, {28707, 15800}, {28511, 16151}, {28311, 16500}, {28106, 16846}, {27897, 17190}, {27684, 17531}, {27467, 17869},
    {27246, 18205}, {27020, 18538}, {26791, 18868}, {26557, 19195}, {26320, 19520}, {26078, 19841}, {25833, 20160}, {25583, 20475},
    {25330, 20788}, {25073, 21097}, {24812, 21403}, {24548, 21706}, {24279, 22006}, {24008, 22302}, {23732, 22595}, {23453, 22884},
    {23170, 23170}, {22884, 23453}, {22595, 23732}, {22302, 24008}, {22006, 24279}, {21706, 24548}, {21403, 24812}, {21097, 25073},
    {20788, 25330}, {20475, 25583}, {20160, 25833}, {19841, 26078}, {19520, 26320}, {19195, 26557}, {18868, 26791}, {18538, 27020},
    {18205, 27246}, {17869, 27467}, {17531, 27684}, {17190, 27897}, {16846, 28106}, {16500, 28311}, {16151, 28511}, {15800, 28707},
    {15447, 28899}, {15091, 29086}, {14733, 29269}, {14373, 29448}, {14010, 29622}, {13646, 29792}, {13279, 29957}, {12910, 30118},
    {12540, 30274}, {12167, 30425}, {11793, 30572}, {11417, 30715}, {11039, 30853}, {10660, 30986}, {10279, 31114}, {9896, 31238},
    {9512, 31357}, {9127, 31471}, {8740, 31581}, {8351, 31686}, {7962, 31786}, {7571, 31881}, {7180, 31972}, {6787, 32058},
    {6393, 32138}, {5998, 32214}, {5602, 32286}, {5205, 32352}, {4808, 32413}, {4410, 32470}, {4011, 32522}, {3612, 32568},
    {3212, 32610}, {2811, 32647}, {2411, 32679}, {2009, 32706}, {1608, 32729}, {1206, 32746}, {804, 32758}, {402, 32766},
    {0, 32767}, {-402, 32766}, {-804, 32758}, {-1206, 32746}, {-1608, 32729}, {-2009, 32706}, {-2411, 32679}, {-2811, 32647},
    {-3212, 32610}, {-3612, 32568}, {-4011, 32522}, {-4410, 32470}, {-4808, 32413}, {-5205, 32352}, {-5602, 32286}, {-5998, 32214},
    {-6393, 32138}, {-6787, 32058}, {-7180, 31972}, {-7571, 31881}, {-7962, 31786}, {-8351, 31686}, {-8740, 31581}, {-9127, 31471},
    {-9512, 31357}, {-9896, 31238}, {-10279, 31114}, {-10660, 30986}, {-11039, 30853}, {-11417, 30715}, {-11793, 30572}, {-12167, 30425},
    {-12540, 30274}, {-12910, 30118}, {-13279, 29957}, {-13646, 29792}, {-14010, 29622}, {-14373, 29448}, {-14733, 29269}, {-15091, 29086},
    {-15447, 28899}, {-15800, 28707}, {-16151, 28511}, {-16500, 28311}, {-16846, 28106}, {-17190, 27897}, {-17531, 27684}, {-17869, 27467},
    {-18205, 27246}, {-18538, 27020}, {-18868, 26791}, {-19195, 26557}, {-19520, 26320}, {-19841, 26078}, {-20160, 25833}, {-20475, 25583},
    {-20788, 25330}, {-21097, 25073}, {-21403, 24812}, {-21706, 24548}, {-22006, 24279}, {-22302, 24008}, {-22595, 23732}, {-22884, 23453},
    {-23170, 23170}, {-23453, 22884}, {-23732, 22595}, {-24008, 22302}, {-24279, 22006}, {-24548, 21706}, {-24812, 21403}, {-25073, 21097},
    {-25330, 20788}, {-25583, 20475}, {-25833, 20160}, {-26078, 19841}, {-26320, 19520}, {-26557, 19195}, {-26791, 18868}, {-27020, 18538},
    {-27246, 18205}, {-27467, 17869}, {-27684, 17531}, {-27897, 17190}, {-28106, 16846}, {-28311, 16500}, {-28511, 16151}, {-28707, 15800},
    {-28899, 15447}, {-29086, 15091}, {-29269, 14733}, {-29448, 14373}, {-29622, 14010}, {-29792, 13646}, {-29957, 13279}, {-30118, 12910},
    {-30274, 12540}, {-30425, 12167}, {-30572, 11793}, {-30715, 11417}, {-30853, 11039}, {-30986, 10660}, {-31114, 10279}, {-31238, 9896},
    {-31357, 9512}, {-31471, 9127}, {-31581, 8740}, {-31686, 8351}, {-31786, 7962}, {-31881, 7571}, {-31972, 7180}, {-32058, 6787},
    {-32138, 6393}, {-32214, 5998}, {-32286, 5602}, {-32352, 5205}, {-32413, 4808}, {-32470, 4410}, {-32522, 4011}, {-32568, 3612},
    {-32610, 3212}, {-32647, 2811}, {-32679, 2411}, {-32706, 2009}, {-32729, 1608}, {-32746, 1206}, {-32758, 804}, {-32766, 402},
};

namespace {

// ---- polynomial tables (Q30 coefficients of t in [0, 1)) ----

// 1/X on the eight segments of X in [0.5, 1).
constexpr int64_t kUinvLin[8][2] = {
    {2143761839, -238195760}, {1906226817, -190622682}, {1716036876, -156003352}, {1560328705, -130027392},
    {1430509524, -110039194}, {1320621379, -94330098},  {1226403511, -81760234},  {1144728400, -71545525},
};
constexpr int64_t kUinvCube[8][4] = {
    {2147480423, -268331848, 33025458, -3302546}, {1908872518, -212038194, 23266036, -2115094},
    {1717985812, -171763166, 16999241, -1416603}, {1561805591, -141959960, 12793619, -984125},
    {1431655306, -119289925, 9867409, -704815},   {1321528088, -101646046, 7769125, -517942},
    {1227133296, -87645430, 6225647, -389103},    {1145324457, -76349998, 5065171, -297951},
};
// 2^F on the eight segments of F in [0, 1), and on the whole of it.
constexpr int64_t kExp2Lin[8][2] = {
    {1073223203, 97166742},  {1170358201, 105961083}, {1276284668, 115551380}, {1391798300, 126009674},
    {1517766808, 137414524}, {1655136441, 149851601}, {1804939088, 163414329}, {1968300032, 178204590},
};
constexpr int64_t kExp2Quad[8][3] = {
    {1073745582, 92965076, 4209264},  {1170927860, 101379134, 4590235}, {1276905886, 110554730, 5005686},
    {1392475742, 120560788, 5458740}, {1518505565, 131472471, 5952798}, {1655942060, 143371746, 6491572},
    {1805817622, 156347998, 7079110}, {1969258080, 170498701, 7719824},
};
constexpr int64_t kExp2Cube[4] = {1073634759, 747673030, 241262439, 84790447};
constexpr int64_t kExp2Quadratic[3] = {1076173645, 700887854, 367530709};
// log2(M) on the eight segments of M in [1, 2).
constexpr int64_t kLog2Lin[8][2] = {
    {1396238, 182350152},   {183568321, 163136608}, {346575256, 147587414}, {494065320, 134745247},
    {628735627, 123959623}, {752636336, 114773060}, {867362243, 106854421}, {974178339, 99958113},
};
constexpr int64_t kLog2Cube[8][4] = {
    {610, 193615680, -12002710, 842557},         {182455970, 172107755, -9498968, 603260},
    {345667919, 154899886, -7703280, 446659},    {493311124, 140819881, -6372036, 339901},
    {628098831, 129086057, -5357978, 264631},    {752091515, 119157142, -4567865, 210044},
    {866890817, 110646456, -3940340, 169496},    {973766416, 103270408, -3433698, 138749},
};
// atan(r) / (2 pi) = r * (a0 + a1 r^2 + a2 r^4 + a3 r^6), Q32 of a turn.
constexpr int64_t kAtan7[4] = {683028163, -219547188, 99989069, -26655113};
// atan(x) = x * (c1 + c3 x^2 + c5 x^4), Q15.
constexpr int32_t kAtan5[3] = {32616, -9460, 2600};

constexpr uint32_t kNoReciprocal = 0xFFFFFFFFu;
constexpr uint32_t kMantissaMax = 0x7FFFFFFFu;
constexpr int64_t kOneQ30 = int64_t(1) << 30;

// The normalised argument of the unsigned reciprocals: x << clz(x).
struct Normalised {
    uint32_t xn;
    int32_t exponent;  // 30 - clz(x)
    int segment;       // bits 28..30 of xn
    int64_t t;         // bits 0..27 of xn as Q30
};
Normalised normaliseU(uint32_t x) {
    const int c = clz32(x);
    const uint32_t xn = x << c;
    return {xn, 30 - c, int(xn >> 28 & 7), int64_t(xn & 0x0FFFFFFFu) << 2};
}

uint32_t clampMantissa(int64_t m) {
    return uint32_t(m < kOneQ30 ? kOneQ30 : m > int64_t(kMantissaMax) ? int64_t(kMantissaMax) : m);
}

template <int N>
orvUMantExp uinvTable(uint32_t x, const int64_t (&table)[8][N]) {
    if (x == 0) return {kNoReciprocal, 0};
    const Normalised n = normaliseU(x);
    return {clampMantissa(polyQ<30>(table[n.segment], n.t)), n.exponent};
}

// log2 of the gain 10^(dB/10), dB in Q24: integer part and Q30 fraction.
void dBToLog2(int32_t dB, int32_t& whole, int64_t& fraction) {
    constexpr int64_t kLog2Of10Over10 = 1426757253;  // log2(10) / 10, Q32
    const int64_t l = int64_t(dB) * kLog2Of10Over10;   // Q56
    whole = int32_t(l >> 56);
    fraction = (l >> 26) & (kOneQ30 - 1);
}

template <int N>
orvUMantExp dBToUlinTable(int32_t dB, const int64_t (&table)[8][N]) {
    int32_t whole;
    int64_t f;
    dBToLog2(dB, whole, f);
    const int64_t m = polyQ<30>(table[f >> 27], (f & ((int64_t(1) << 27) - 1)) << 3);
    return {clampMantissa(m), whole};
}

template <int N>
int32_t ulinToDBTable(uint32_t x, int32_t q, const int64_t (&table)[8][N]) {
    if (x == 0) return INT32_MIN;
    const int c = clz32(x);
    const uint32_t xn = x << c;  // M = xn / 2^31 in [1, 2)
    const int64_t frac = polyQ<30>(table[xn >> 28 & 7], int64_t(xn & 0x0FFFFFFFu) << 2);
    int64_t whole = int64_t(31 - c) - q;
    whole = whole > 64 ? 64 : whole < -64 ? -64 : whole;  // far beyond the Q24 range either way
    const int64_t log2Q24 = whole * (int64_t(1) << 24) + roundShift(frac, 6);
    constexpr int64_t kTenLog10Of2 = 1616142483;  // 10 log10(2), Q29
    return sat32(roundShift(log2Q24 * kTenLog10Of2, 29));
}

// One segment of a table read by linear interpolation, Q16 weight.
inline int32_t interpolate(int32_t value, int32_t slope, uint32_t w16) {
    return value - int32_t((int64_t(slope) * w16 + (1 << 15)) >> 16);
}

// 1/x from the reciprocal table; value(i) and slope(i) read one segment.
template <class Segment>
orvSMantExp approxInvert(int32_t x, Segment segment) {
    if (x <= 0) return {-1, -1};
    const int c = clz32(uint32_t(x));
    const uint32_t xn = uint32_t(x) << c;  // 1 + f, top bit set
    int32_t value, slope;
    segment(int(xn >> 28 & 7), value, slope);
    return {interpolate(value, slope, xn >> 12 & 0xFFFF), c - 31};
}

orvSMantExp invertFromTable(int32_t x) {
    return approxInvert(x, [](int i, int32_t& v, int32_t& s) {
        v = invTable[i];
        s = int32_t(invTable[i]) - invTable[i + 1];
    });
}

// The argument of the square-root tables: x << s in [2^30, 2^32) with s
// even; j = segment of M = (x << s) / 2^30 in [1, 4), the lookup
// interpolated to Q30.
int64_t sqrtTableQ30(int32_t x, const uint16_t (&table)[25], int& s) {
    s = clz32(uint32_t(x)) & ~1;
    const uint32_t d = (uint32_t(x) << s) - (1u << 30);
    const int j = int(d >> 27);
    const int64_t w = d >> 11 & 0xFFFF;
    return (int64_t(table[j]) << 16) + (int64_t(table[j + 1]) - table[j]) * w;
}

int32_t accumulate(int32_t acc, int64_t v) { return sat32(int64_t(acc) + v); }

int32_t mulQ15(int32_t a, int32_t b) { return sat32((int64_t(a) * b + (1 << 14)) >> 15); }

// Q15 (cos, sin) of x, one turn = 2^24.
void cosSin(int32_t x, int32_t& c, int32_t& s) {
    const uint32_t ax = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    const int k = int(ax >> 15 & 0xFF);
    const int32_t w = int32_t(ax & 0x7FFF);
    const int32_t c0 = cosSinTable[k][0], s0 = cosSinTable[k][1];
    // Past the last entry: the first one of the next half turn.
    const int32_t c1 = k < 255 ? cosSinTable[k + 1][0] : -cosSinTable[0][0];
    const int32_t s1 = k < 255 ? cosSinTable[k + 1][1] : -cosSinTable[0][1];
    c = c0 + (((c1 - c0) * w + (1 << 14)) >> 15);
    s = s0 + (((s1 - s0) * w + (1 << 14)) >> 15);
    if (ax >> 23 & 1) {
        c = -c;
        s = -s;
    }
    if (x < 0) s = -s;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API float fastInvSqrtf32(float x) {
    const float h = 0.5f * x;
    float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    for (int step = 0; step < 2; ++step) y = std::fma(-(h * y), y, 1.5f) * y;
    return y;
}

ORVIK_API float powiFloat(float x, int32_t n) {
    uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    float r = bits & 1 ? x : 1.0f;
    while (bits >>= 1) {
        x *= x;
        if (bits & 1) r *= x;
    }
    if (n >= 0) return r;
    return r == 0.0f ? INFINITY : 1.0f / r;
}

// Newton's iteration y <- y (2 - X y) on X = xn / 2^32. The accumulator
// holds y with one fraction bit fewer after each iteration (its value
// doubles), so 2y is free and only X y^2 is subtracted: after k iterations
// the upper word is y in Q(31 - k).
ORVIK_API orvUMantExp approx_uinv_newt(uint32_t x, uint32_t iterations) {
    if (x == 0) return {kNoReciprocal, 0};
    const Normalised n = normaliseU(x);
    const uint32_t steps = iterations < 31 ? iterations : 31;
    uint64_t acc = uint64_t(0x7504816Fu - n.xn) << 32;  // seed, Q31: 2.914 - 2X
    for (uint32_t k = 0; k < steps; ++k) {
        const uint64_t y = acc >> 32;
        const uint64_t xy = (uint64_t(n.xn) * y) >> 32;  // X y, Q(31 - k)
        acc -= (y * xy) << k;
    }
    const uint64_t y = acc >> 32;
    const uint64_t m = steps ? y << (steps - 1) : y >> 1;
    return {uint32_t(m > kMantissaMax ? kMantissaMax : m), n.exponent};
}

ORVIK_API orvUMantExp approx_uinv_linlut8(uint32_t x) { return uinvTable(x, kUinvLin); }

ORVIK_API orvUMantExp approx_uinv_cubelut8(uint32_t x) { return uinvTable(x, kUinvCube); }

// Seed: the tangent of 1/X at X = 3/4, y0 = 8/3 - 16/9 X (Q29), so that
// e = 1 - X y0 lies in [0, 1/9]; then 1/X = y0 (1 + e + e^2 + ...), eleven
// terms.
ORVIK_API orvUMantExp approx_uinv_tylr(uint32_t x) {
    if (x == 0) return {kNoReciprocal, 0};
    const Normalised n = normaliseU(x);
    const int64_t u = n.xn >> 2;                                   // X, Q30
    const int64_t y0 = 0x553F7CEE - ((0xE396 * u) >> 16);          // Q29
    const int64_t e = ((int64_t(1) << 61) - int64_t(n.xn) * y0) >> 29;  // Q32
    int64_t series = int64_t(1) << 32;
    for (int k = 0; k < 10; ++k) series = (int64_t(1) << 32) + ((e * series) >> 32);
    return {clampMantissa((y0 * series) >> 31), n.exponent};
}

ORVIK_API orvUMantExp approx_dB_to_ulin_linlut8(int32_t dB) { return dBToUlinTable(dB, kExp2Lin); }

ORVIK_API orvUMantExp approx_dB_to_ulin_quadlut8(int32_t dB) { return dBToUlinTable(dB, kExp2Quad); }

ORVIK_API orvUMantExp approx_dB_to_ulin_cubefit(int32_t dB) {
    int32_t whole;
    int64_t f;
    dBToLog2(dB, whole, f);
    return {clampMantissa(polyQ<30>(kExp2Cube, f)), whole};
}

ORVIK_API int32_t approx_ulin_to_dB_linlut8(uint32_t x, int32_t q) { return ulinToDBTable(x, q, kLog2Lin); }

ORVIK_API int32_t approx_ulin_to_dB_cubelut8(uint32_t x, int32_t q) { return ulinToDBTable(x, q, kLog2Cube); }

ORVIK_API uint32_t approx_atan2_poly7(int32_t y, int32_t x) {
    const uint32_t ax = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    const uint32_t ay = y < 0 ? 0u - uint32_t(y) : uint32_t(y);
    if ((ax | ay) == 0) return 0;
    const uint32_t mx = ax > ay ? ax : ay;
    const uint32_t mn = ax > ay ? ay : ax;
    // min / max in Q31 from the reciprocal of max.
    const orvUMantExp inv = approx_uinv_newt(mx, 2);
    int64_t r = int64_t((uint64_t(mn) * inv.mantissa) >> (inv.exponent + 1));
    if (r > (int64_t(1) << 31)) r = int64_t(1) << 31;
    const int64_t r2 = (r * r) >> 31;
    const uint32_t octant = uint32_t((polyQ<31>(kAtan7, r2) * r) >> 31);  // [0, 1/8 turn]
    const uint32_t a = ay > ax ? (1u << 30) - octant : octant;
    if (x >= 0) return y >= 0 ? a : 0u - a;
    return y >= 0 ? (1u << 31) - a : (1u << 31) + a;
}

ORVIK_API int32_t dsplib_sin(int32_t x) {
    int32_t c, s;
    cosSin(x, c, s);
    return s;
}

ORVIK_API int32_t dsplib_cos(int32_t x) {
    int32_t c, s;
    cosSin(x, c, s);
    return c;
}

ORVIK_API int32_t dsplib_atan(int32_t x) {
    const int32_t v = satS16(x);
    const int32_t v2 = satS16(mulQ15(v, v));
    const int32_t inner = satS16(kAtan5[1] + mulQ15(kAtan5[2], v2));
    return satS16(mulQ15(v, satS16(kAtan5[0] + mulQ15(v2, inner))));
}

// 10 log10(x) = 10 log10(2) log2(x): log2 in Q10 from the table, times 24660
// (10 log10(2), Q13).
ORVIK_API int32_t dsplib_log10(int32_t x) {
    if (x <= 0) return -1;
    const int n = clrsb32(x);
    const uint32_t xn = uint32_t(x) << n;  // [2^30, 2^31)
    const int i = int(xn >> 25 & 31);
    const int32_t low = int32_t(xn & 0x01FFFFFF);
    const int32_t l2 = log2table[i] + int32_t(((int64_t(log2table[i + 1]) - log2table[i]) * low + (1 << 24)) >> 25);
    return (l2 - n * 1024) * 24660;
}

ORVIK_API orvSMantExp dsplib_approx_invert(int32_t x) { return invertFromTable(x); }

ORVIK_API orvSMantExp dsplib_approx_invert_simple(int32_t x) {
    return approxInvert(x, [](int i, int32_t& v, int32_t& s) {
        v = int32_t(invTable1[i] >> 16);
        s = int32_t(invTable1[i] & 0xFFFF);
    });
}

ORVIK_API orvSMantExp dsplib_approx_divide(int32_t num, int32_t den) {
    if (den <= 0) return {-1, -1};
    if (num == 0) return {0, 0};
    const orvSMantExp r = invertFromTable(den);
    const int n = clrsb32(num);
    const int32_t numQ15 = satS16(int32_t((int64_t(int32_t(uint32_t(num) << n)) + (1 << 15)) >> 16));
    return {satS16(mulQ15(numQ15, r.mantissa)), 31 - n + r.exponent};
}

// Restoring division of 2^30 by x normalised to [2^30, 2^31), 15 bits.
ORVIK_API orvSMantExp dsplib_invert(int32_t x) {
    if (x <= 0) return {-1, -1};
    const int n = clrsb32(x);
    const uint64_t den = uint64_t(x) << n;
    uint64_t rem = uint64_t(1) << 30;
    int32_t q = 0;
    for (int bit = 0; bit < 15; ++bit) {
        rem <<= 1;
        q <<= 1;
        if (rem >= den) {
            rem -= den;
            q |= 1;
        }
    }
    return {q, n - 15};
}

ORVIK_API orvShiftMant dsplib_newtons_invert(int32_t x) {
    if (x <= 0) return {-1, -1};
    const int n = clrsb32(x);
    const int64_t v = int64_t(x) << n;  // [1, 2), Q30
    int64_t y = int64_t(0x5555) << 15;  // 2/3, Q30
    for (int k = 0; k < 5; ++k) y = (y * ((int64_t(1) << 31) - ((v * y) >> 30))) >> 30;
    return {n, int32_t(roundShift(y, 15))};
}

ORVIK_API int32_t dsplib_sqrt_lut(int32_t x, int32_t acc) {
    if (x < 0) return -1;
    if (x == 0) return 0;
    int s;
    const int64_t root = sqrtTableQ30(x, sqRootLut, s);  // sqrt(M), Q30
    return accumulate(acc, roundShift(root, 7 + s / 2));
}

ORVIK_API int32_t dsplib_inv_sqrt_lut(int32_t x, int32_t acc) {
    if (x <= 0) return -1;
    int s;
    const int64_t inv = sqrtTableQ30(x, invSqRootLut, s);  // 1 / sqrt(M), Q31
    return accumulate(acc, roundShift(inv, 16 - s / 2));
}

// log2 of the result: x * log2(10) / 2^26 (27213 = log2(10) in Q13), its
// fraction raised by a quadratic.
ORVIK_API int64_t dsplib_exp10(int32_t x) {
    const int64_t l = int64_t(x) * 27213;  // Q39
    const int64_t whole = l >> 39;
    const int64_t p = polyQ<30>(kExp2Quadratic, (l >> 9) & (kOneQ30 - 1));  // 2^fraction, Q30
    const int64_t s = whole - 15;                                           // result = p * 2^s
    if (s > 32) return INT64_MAX;
    if (s >= 0) return p << s;
    return -s > 62 ? 0 : roundShift(p, int(-s));
}

}  // extern "C"
