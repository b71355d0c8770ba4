// Colour conversions: the C forms of the rows, the image walkers and the
// scalar bodies of the entries, written pixel by pixel from the definitions.
// They are the reference of every other path.
#include <cstring>

#include "arith/interleave/interleave.h"
#include "color/convert/convert.h"
#include "color/convert/convert_list.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "resample/upsample/upsample.h"

namespace orv::color {

// ---- RGB and YCbCr rows ----

void rgbToYccRowC(const Packed& p, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep,
                  uint32_t w, ChromaPick pick) {
    // The test comes before the loop, so an odd width under Even leaves the luma of the row
    // unwritten as well as its chroma.
    if (pick == ChromaPick::Even && (w & 1)) return;
    for (uint32_t x = 0; x < w; ++x) {
        const Rgba c = readPixel(p, src + size_t(x) * p.bytes);
        y[x] = lumaOf(c.r, c.g, c.b);
        // Chroma comes from single pixels, with no averaging of neighbours. With None the pointers
        // are not touched, which is why rgbToYccRows may pass nullptr for them.
        if (pick == ChromaPick::All || (pick == ChromaPick::Even && !(x & 1))) {
            // The pixel index becomes a sample index before the step is applied. With Even and
            // pairs (cStep 2), x = 6 is sample 3 and k = 6, so Cb lands in byte 6 of the plane and
            // Cr, through cr = cb + 1, in byte 7.
            const size_t k = size_t(pick == ChromaPick::All ? x : x >> 1) * cStep;
            cb[k] = cbOf(c.r, c.g, c.b);
            cr[k] = crOf(c.r, c.g, c.b);
        }
    }
}

// Chroma is replicated, not interpolated. rgbOf returns alpha -1, so writePixel stores 255 in a
// four-byte output.
void yccToRgbRowC(const Packed& p, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                  uint32_t shift, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        // With shift 1 pixels 2k and 2k + 1 share sample k. An odd width needs the rounded-up
        // sample count: for w = 5 the last pixel, x = 4, reads sample 2, the third one.
        const size_t k = size_t(x >> shift) * cStep;
        writePixel(p, dst + size_t(x) * p.bytes, rgbOf(y[x], cb[k], cr[k]));
    }
}

// Both rows read the same chroma row, which gives 4:2:0 its vertical replication. With y1 null, d1
// is not touched and may be null too.
void yccToRgbPairC(const Packed& p, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                   uint32_t cStep, uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w) {
    yccToRgbRowC(p, y0, cb, cr, cStep, shift, d0, w);
    if (y1) yccToRgbRowC(p, y1, cb, cr, cStep, shift, d1, w);
}

// Each pixel passes through 8-bit channels. 565 to 565 loses nothing, since unpacking keeps the
// top bits in place and packing takes those same bits; going from 8 bits to 565 truncates without
// rounding. Alpha survives only between four-byte packings, and a source without alpha gives 255.
// A pixel is read whole before it is written, so equal pixel sizes also work in place.
void repackRowC(const Packed& s, const Packed& d, const uint8_t* src, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) writePixel(d, dst + size_t(x) * d.bytes, readPixel(s, src + size_t(x) * s.bytes));
}

// ---- LAB ----

// sRGB decoding in Q14: floor(16384 ((v / 255 + 0.055) / 1.055)^2.4).
const uint16_t kLabGamma[256] = {
    13, 16, 18, 21, 24, 28, 32, 36, 40, 44, 49, 54, 60, 65, 71, 78,
    84, 91, 99, 106, 114, 122, 131, 140, 149, 159, 169, 179, 190, 201, 212, 224,
    236, 249, 262, 275, 289, 303, 317, 332, 347, 363, 379, 395, 412, 429, 447, 465,
    484, 503, 522, 542, 562, 583, 604, 625, 647, 670, 693, 716, 740, 764, 789, 814,
    839, 866, 892, 919, 947, 975, 1003, 1032, 1061, 1091, 1121, 1152, 1184, 1215, 1248, 1281,
    1314, 1348, 1382, 1417, 1452, 1488, 1524, 1561, 1598, 1636, 1675, 1714, 1753, 1793, 1833, 1874,
    1916, 1958, 2001, 2044, 2087, 2132, 2176, 2222, 2268, 2314, 2361, 2408, 2456, 2505, 2554, 2604,
    2654, 2705, 2756, 2808, 2861, 2914, 2968, 3022, 3077, 3132, 3188, 3245, 3302, 3360, 3418, 3477,
    3536, 3596, 3657, 3718, 3780, 3842, 3905, 3969, 4033, 4098, 4164, 4230, 4296, 4363, 4431, 4500,
    4569, 4639, 4709, 4780, 4851, 4924, 4996, 5070, 5144, 5219, 5294, 5370, 5446, 5524, 5601, 5680,
    5759, 5839, 5919, 6000, 6082, 6164, 6247, 6331, 6415, 6500, 6586, 6672, 6759, 6846, 6934, 7023,
    7113, 7203, 7294, 7385, 7477, 7570, 7664, 7758, 7853, 7948, 8044, 8141, 8239, 8337, 8436, 8535,
    8636, 8737, 8838, 8941, 9044, 9147, 9252, 9357, 9463, 9569, 9676, 9784, 9893, 10002, 10112, 10222,
    10334, 10446, 10559, 10672, 10786, 10901, 11017, 11133, 11250, 11368, 11486, 11606, 11725, 11846, 11967, 12089,
    12212, 12336, 12460, 12585, 12711, 12837, 12964, 13092, 13221, 13350, 13480, 13611, 13742, 13875, 14008, 14141,
    14276, 14411, 14547, 14684, 14821, 14960, 15099, 15238, 15379, 15520, 15662, 15805, 15948, 16093, 16238, 16384
};
// 16384 (i / 256)^(1/3) to the nearest integer, and entry 256 once more for
// the interpolation at the top of the range.
const int16_t kLabCubeRoot[258] = {
    0, 2580, 3251, 3721, 4096, 4412, 4689, 4936, 5161, 5367, 5559, 5739, 5907, 6067, 6219, 6364,
    6502, 6635, 6762, 6885, 7004, 7119, 7230, 7338, 7443, 7545, 7644, 7741, 7835, 7928, 8018, 8106,
    8192, 8276, 8359, 8440, 8520, 8598, 8675, 8750, 8825, 8897, 8969, 9040, 9109, 9178, 9245, 9312,
    9377, 9442, 9506, 9569, 9631, 9692, 9753, 9813, 9872, 9930, 9988, 10045, 10102, 10157, 10213, 10267,
    10321, 10375, 10428, 10480, 10532, 10583, 10634, 10685, 10735, 10784, 10833, 10882, 10930, 10978, 11025, 11072,
    11118, 11164, 11210, 11256, 11301, 11345, 11390, 11434, 11477, 11520, 11563, 11606, 11648, 11691, 11732, 11774,
    11815, 11856, 11896, 11937, 11977, 12017, 12056, 12095, 12134, 12173, 12212, 12250, 12288, 12326, 12363, 12401,
    12438, 12475, 12511, 12548, 12584, 12620, 12656, 12692, 12727, 12762, 12798, 12832, 12867, 12902, 12936, 12970,
    13004, 13038, 13071, 13105, 13138, 13171, 13204, 13237, 13269, 13302, 13334, 13366, 13398, 13430, 13462, 13493,
    13525, 13556, 13587, 13618, 13649, 13679, 13710, 13740, 13771, 13801, 13831, 13861, 13890, 13920, 13950, 13979,
    14008, 14037, 14066, 14095, 14124, 14153, 14181, 14209, 14238, 14266, 14294, 14322, 14350, 14378, 14405, 14433,
    14460, 14488, 14515, 14542, 14569, 14596, 14623, 14650, 14676, 14703, 14729, 14755, 14782, 14808, 14834, 14860,
    14886, 14912, 14937, 14963, 14989, 15014, 15039, 15065, 15090, 15115, 15140, 15165, 15190, 15215, 15239, 15264,
    15288, 15313, 15337, 15362, 15386, 15410, 15434, 15458, 15482, 15506, 15530, 15553, 15577, 15600, 15624, 15647,
    15671, 15694, 15717, 15740, 15763, 15786, 15809, 15832, 15855, 15878, 15901, 15923, 15946, 15968, 15991, 16013,
    16035, 16058, 16080, 16102, 16124, 16146, 16168, 16190, 16212, 16233, 16255, 16277, 16298, 16320, 16341, 16363,
    16384, 16384
};

namespace {

// The sRGB curve is a straight line near black: 20369 / 4096 is 16384 / (255 * 12.92), the slope
// per 8-bit step in Q14. So v = 10 gives 205738 >> 12 = 50, and v = 11 takes 54 from the table.
// The table's first eleven entries follow the power formula and are not used here; replacing the
// line by a plain lookup would change dark colours (v = 1 gives 5, the table holds 16).
inline int labLinear(int v) { return v <= 10 ? (v * 20369 + 2048) >> 12 : kLabGamma[v]; }

}  // namespace

// The caller must keep t below kLabCompandEntries (257 * 128 = 32896). Above that, i + 1 would
// pass entry 257, the last of kLabCubeRoot.
int labCompand(uint16_t t) {
    // The linear piece of the LAB function: 31896 / 8192 is half of 7.787, because t is Q15 and
    // the result Q14, and 2260 is 16 / 116 in Q14. Zero therefore maps to 2260, not to 0, and
    // labRow's lightness offset cancels it.
    if (t < 146) return ((t * 31896 + 4096) >> 13) + 2260;
    // Table entries stand 128 apart in t, since 32768 is 256 << 7. The upper bits choose the entry
    // and the low seven bits are the weight of the next one.
    const int i = t >> 7, u = t & 127;
    const int s = (128 - u) * kLabCubeRoot[i] + u * kLabCubeRoot[i + 1];
    // The shift pair divides s by 128 with rounding. s is at most 128 * 16384 = 2^21, so s << 9
    // reaches 2^30 and still fits an int. For t = 32769, i is 256 and u is 1; both entries are
    // 16384, and so is the result.
    return int16_t(((s << 9) + 32768) >> 16);
}

// The table is filled by the constructor of a function-local static, so the first call pays for it
// and concurrent first calls wait until it is complete. The pointer stays valid for the rest of
// the program and is not the caller's to free. Its values are those of labCompand itself, so a
// lookup and a direct call agree for every index below kLabCompandEntries.
const uint16_t* labCompandTable() {
    static const struct Table {
        uint16_t v[kLabCompandEntries + 1] = {};  // one more: a 4-byte read at the last entry
        Table() {
            for (uint32_t t = 0; t < kLabCompandEntries; ++t) v[t] = uint16_t(labCompand(uint16_t(t)));
        }
    } table;
    return table.v;
}

// Each pixel goes from linear light in Q14 to X, Y, Z relative to white in Q15, then through
// labCompand to L, a and b. The constants and their rounding belong together: they keep white at
// 32769, 32768 and 32768, inside the range labCompand accepts, and make it come out as exactly
// 100, 0, 0.
void labRow(const uint8_t* src, uint8_t* dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += 4) {
        // Blue is byte 0 and red byte 2, the order of kRGBA8888. The source alpha is not read. All
        // reads of a pixel come before its writes, so a row may be converted onto itself.
        const int bl = labLinear(src[0]), gl = labLinear(src[1]), rl = labLinear(src[2]);
        // X is computed in two steps: the matrix row in Q14, then the division by the white point.
        // The weights add up to 31145, so white gives x0 = 15573.
        const uint16_t x0 = uint16_t((13515 * rl + 11717 * gl + 5913 * bl + 16384) >> 15);
        // 17238 / 8192 is about 2 / 0.9505: it divides by the white X and doubles, which turns Q14
        // into Q15. White: (15573 * 17238 + 4096) >> 13 = 32769.
        const uint16_t xn = uint16_t((x0 * 17238 + 4096) >> 13);
        // The Y weights add up to 32768, so no white-point division is needed. Shifting by 14 and
        // clearing the low bit equals rounding to Q14 and then doubling; white gives 32769, which
        // the mask makes 32768.
        const uint16_t yn = uint16_t(((6969 * rl + 23434 * gl + 2365 * bl + 16384) >> 14) & ~1);
        const uint16_t z0 = uint16_t((634 * rl + 3906 * gl + 31140 * bl + 16384) >> 15);
        // The same step for Z, whose white value is above one: z0 = 17840 for white, and 15047 /
        // 8192 brings it to 32768.
        const uint16_t zn = uint16_t((z0 * 15047 + 4096) >> 13);
        const int fx = labCompand(xn), fy = labCompand(yn), fz = labCompand(zn);
        // Adding 240 subtracts 16 modulo 256, the -16 of L = 116 f - 16. White has fy = 16384: 116
        // + 240 = 356, stored as 100. Black has fy = 2260: 16 + 240 = 256, stored as 0. L is thus
        // kept as 0 to 100, not stretched to 255.
        dst[0] = uint8_t(((116 * fy + 8192) >> 14) + 240);
        // a and b are signed and stored as the low byte in two's complement, without an offset of
        // 128: -5 becomes 251. Readers must take these bytes as int8_t.
        dst[1] = uint8_t((500 * (fx - fy) + 8192) >> 14);
        dst[2] = uint8_t((200 * (fy - fz) + 8192) >> 14);
        dst[3] = 0;
    }
}

// ---- layout rows ----

void downsampleRowHorizontalu8(const uint8_t* src, uint8_t* dst, uint32_t width) {
    // The count rounds up: a width of 5 gives three samples, from columns 0, 2 and 4. The last
    // index read is never beyond width - 1.
    const uint32_t n = chromaSamples(Sub::S422, width);
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[2 * size_t(i)];
}

// width counts pairs, not bytes. Source pair 2k starts at byte 4k, and its Cb and Cr move
// together.
void downsampleRowHorizontalInterleavedu8(const uint8_t* src, uint8_t* dst, uint32_t width) {
    const uint32_t n = chromaSamples(Sub::S422, width);
    for (size_t k = 0; k < n; ++k) {
        dst[2 * k] = src[4 * k];
        dst[2 * k + 1] = src[4 * k + 1];
    }
}

// Down-samples and interleaves in one pass: pair k is made from column 2k of both planes.
void interleaveRowEvenu8(const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dst, uint32_t width) {
    const uint32_t n = chromaSamples(Sub::S422, width);
    for (size_t k = 0; k < n; ++k) {
        dst[2 * k] = srcCb[2 * k];
        dst[2 * k + 1] = srcCr[2 * k];
    }
}

// n counts source samples, not pixels: n samples write 4n bytes, that is 2n equal-by-twos pairs.
// An odd last pixel is left to the caller, as chromaRow does.
void interleaveRowReplicateu8(const uint8_t* srcCb, const uint8_t* srcCr, uint8_t* dst, uint32_t n) {
    for (size_t i = 0; i < n; ++i) {
        dst[4 * i] = dst[4 * i + 2] = srcCb[i];
        dst[4 * i + 1] = dst[4 * i + 3] = srcCr[i];
    }
}

// Here width is the pixel width of the source row, and ceil(width / 2) samples go to each plane.
// The replicating form below takes a sample count instead.
void deinterleaveRowEvenu8(const uint8_t* src, uint8_t* dstCb, uint8_t* dstCr, uint32_t width) {
    const uint32_t n = chromaSamples(Sub::S422, width);
    for (size_t k = 0; k < n; ++k) {
        dstCb[k] = src[4 * k];
        dstCr[k] = src[4 * k + 1];
    }
}

// Reads n pairs and writes 2n samples to each plane; as with the interleaving form, the caller
// adds the last pixel of an odd width.
void deinterleaveRowReplicateu8(const uint8_t* src, uint8_t* dstCb, uint8_t* dstCr, uint32_t n) {
    for (size_t i = 0; i < n; ++i) {
        dstCb[2 * i] = dstCb[2 * i + 1] = src[2 * i];
        dstCr[2 * i] = dstCr[2 * i + 1] = src[2 * i + 1];
    }
}

// ---- RGB repacking by number ----

namespace {

// A source and a destination packing; the position in the tables below is the public number, so
// the entries must not be reordered.
struct Repack {
    Packed s, d;
};
// colorRGBConvertRows' conversion numbers, and colorRGBSwapRows' swaps.
constexpr Repack kConvertNumbers[12] = {
    {kRGB565, kRGB888},   {kRGB565, kBGR888},   {kRGBA8888, kBGR888}, {kRGBA8888, kRGB888},
    {kRGB565, kBGRA8888}, {kRGB565, kRGBA8888}, {kRGBA8888, kBGR565}, {kRGBA8888, kRGB565},
    {kRGB888, kBGRA8888}, {kRGB888, kBGR565},   {kRGB888, kRGBA8888}, {kRGB888, kRGB565},
};
// The two packings of a swap have the same pixel size and differ only in where red and blue sit,
// so one number serves both directions and applying it twice restores the pixels.
constexpr Repack kSwapNumbers[3] = {{kRGB565, kBGR565}, {kRGBA8888, kBGRA8888}, {kRGB888, kBGR888}};

void numberedRows(const Repack& r, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                  uint8_t* dst, uint32_t dstStride) {
    // Each default uses its own side's pixel size, as the two rows differ in length for the
    // conversions. It must be set here, because repackRows uses the strides as they come.
    if (!srcStride) srcStride = rowBytes(width, r.s.bytes);
    if (!dstStride) dstStride = rowBytes(width, r.d.bytes);
    repackRows(repackRowC, r.s, r.d, src, srcStride, dst, dstStride, width, 0, height);
}

}  // namespace

void colorRGBConvertRows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                         uint32_t dstStride, uint32_t conversion) {
    // A number of 12 or more writes nothing and reports nothing. As an example, 7 is kRGBA8888 to
    // kRGB565.
    if (conversion < 12) numberedRows(kConvertNumbers[conversion], src, width, height, srcStride, dst, dstStride);
}

void colorRGBSwapRows(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t swap) {
    if (swap < 3) numberedRows(kSwapNumbers[swap], src, width, height, srcStride, dst, dstStride);
}

// ---- walkers ----

uint32_t rowUnits(bool pairs, uint32_t h) { return pairs ? (h >> 1) + (h & 1) : h; }

// Each unit writes its own chroma row and its own luma row or rows, so separate ranges of units do
// not write the same rows and can be converted independently.
void rgbToYccRows(RgbToYccRowFn row, const Packed& p, Ycc l, const uint8_t* src, uint32_t srcStride,
                  const YccPlanes<uint8_t>& d, uint32_t w, uint32_t h, uint32_t first, uint32_t count) {
    const uint32_t cStep = l.pseudo ? 2 : 1;
    for (uint32_t u = first; u < first + count; ++u) {
        // For 4:2:0 the unit number is the chroma row and 2u the first luma row: unit 3 covers
        // rows 6 and 7 and fills chroma row 3.
        const uint32_t r = l.sub == Sub::S420 ? 2 * u : u;
        uint8_t* cb = rowAt(d.cb, u, d.cbStride);
        // In the pair plane Cr is the byte after Cb, so d.cr and its stride are not used and may
        // be null and zero.
        uint8_t* cr = l.pseudo ? cb + 1 : rowAt(d.cr, u, d.crStride);
        const ChromaPick pick = l.sub == Sub::S444 ? ChromaPick::All : ChromaPick::Even;
        row(p, rowAt(src, r, srcStride), rowAt(d.y, r, d.yStride), cb, cr, cStep, w, pick);
        // The second row of a pair gives luma only. The test drops it for the last unit of an odd
        // height: with h = 5, unit 2 has r = 4 and row 5 does not exist.
        if (l.sub == Sub::S420 && r + 1 < h)
            row(p, rowAt(src, r + 1, srcStride), rowAt(d.y, r + 1, d.yStride), nullptr, nullptr, cStep, w,
                ChromaPick::None);
    }
}

void yccToRgbRows(YccToRgbPairFn row, const Packed& p, Ycc l, const YccPlanes<const uint8_t>& s, uint8_t* dst,
                  uint32_t dstStride, uint32_t w, uint32_t h, uint32_t first, uint32_t count, const char* rowName) {
    const uint32_t cStep = l.pseudo ? 2 : 1, shift = l.sub == Sub::S444 ? 0 : 1;
    for (uint32_t u = first; u < first + count; ++u) {
        const uint32_t r = l.sub == Sub::S420 ? 2 * u : u;
        // False for the last unit of an odd height, and then the row function gets null for its
        // second luma and output rows.
        const bool two = l.sub == Sub::S420 && r + 1 < h;
        // Checked inside the loop so that there is one report for each output row: a 4:2:0 unit of
        // two rows reports twice. 4:4:4 has shift 0 and accepts a width of 1.
        if (shift && w < 2) {
            for (uint32_t i = 0; i < (two ? 2u : 1u); ++i) orv_err_printf(rowName, __LINE__);
            continue;
        }
        const uint8_t* cb = rowAt(s.cb, u, s.cbStride);
        const uint8_t* cr = l.pseudo ? cb + 1 : rowAt(s.cr, u, s.crStride);
        row(p, rowAt(s.y, r, s.yStride), two ? rowAt(s.y, r + 1, s.yStride) : nullptr, cb, cr, cStep, shift,
            rowAt(dst, r, dstStride), two ? rowAt(dst, r + 1, dstStride) : nullptr, w);
    }
}

void repackRows(RepackRowFn row, const Packed& s, const Packed& d, const uint8_t* src, uint32_t srcStride,
                uint8_t* dst, uint32_t dstStride, uint32_t w, uint32_t first, uint32_t count) {
    for (uint32_t r = first; r < first + count; ++r) row(s, d, rowAt(src, r, srcStride), rowAt(dst, r, dstStride), w);
}

void labRows(LabRowFn row, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t w,
             uint32_t first, uint32_t count) {
    for (uint32_t r = first; r < first + count; ++r) row(rowAt(src, r, srcStride), rowAt(dst, r, dstStride), w);
}

namespace {

// The chroma of one destination row from one source row. Sub-sampled rows
// carry ceil(w / 2) samples, every one of which is written: the operations
// that take floor(w / 2) samples are followed by the last one for an odd w.
void chromaRow(Ycc sl, Ycc dl, const uint8_t* sCb, const uint8_t* sCr, uint8_t* dCb, uint8_t* dCr, uint32_t w) {
    // For w = 5, half is 2 and n is 3. half counts the samples that serve two full pixels, n all
    // the samples of a sub-sampled row.
    const uint32_t half = w >> 1, n = chromaSamples(Sub::S422, w);
    const bool odd = w & 1;
    // Only dl.pseudo is tested, so this branch relies on the two layouts differing in pseudo.
    // Equal 4:4:4 layouts must not be passed.
    if (sl.sub == Sub::S444 && dl.sub == Sub::S444) {  // the layout alone changes
        if (dl.pseudo)
            interleaveRowu8(dCb, w, sCb, sCr);
        else
            deinterleaveRowu8(sCb, w, dCb, dCr);
    } else if (sl.sub == Sub::S444) {  // down-sampling: the even columns
        // These operations take the pixel width and round the sample count up themselves, so an
        // odd width needs no extra step here.
        if (sl.pseudo && dl.pseudo)
            downsampleRowHorizontalInterleavedu8(sCb, dCb, w);
        else if (sl.pseudo)
            deinterleaveRowEvenu8(sCb, dCb, dCr, w);
        else if (dl.pseudo)
            interleaveRowEvenu8(sCb, sCr, dCb, w);
        else {
            downsampleRowHorizontalu8(sCb, dCb, w);
            downsampleRowHorizontalu8(sCr, dCr, w);
        }
    } else if (dl.sub != Sub::S444) {  // 4:2:2 and 4:2:0 rows: the samples as they are
        // No horizontal work is needed between 4:2:2 and 4:2:0; layoutRows has already chosen
        // which source row goes to which destination row. A row is n samples, or n pairs of two
        // bytes.
        if (sl.pseudo == dl.pseudo) {
            const size_t bytes = size_t(n) * (sl.pseudo ? 2 : 1);
            std::memcpy(dCb, sCb, bytes);
            if (!sl.pseudo) std::memcpy(dCr, sCr, bytes);
        } else if (dl.pseudo) {
            // The count is n, not w, because both sides hold sub-sampled rows.
            interleaveRowu8(dCb, n, sCb, sCr);
        } else {
            deinterleaveRowu8(sCb, n, dCb, dCr);
        }
    } else if (sl.pseudo == dl.pseudo) {  // up to 4:4:4 within a layout: bilinear
        if (sl.pseudo) {
            // The interleaved operation gets the full pixel width and covers an odd last pixel
            // itself, while the planar one below gets the number of whole sample pairs. Widths 1
            // and 2 have a single source pair, with no neighbour to interpolate from.
            if (w >= 3) {
                upsampleRowHorizontalInterleavedu8(sCb, dCb, w);
            } else {  // one source pair serves the one or two destination pairs
                for (uint32_t i = 0; i < w; ++i) std::memcpy(dCb + 2 * i, sCb, 2);
            }
        } else {
            // A width of 1 has no full pixel pair, and only the odd step below writes.
            if (half) {
                upsampleRowHorizontalu8(sCb, dCb, half);
                upsampleRowHorizontalu8(sCr, dCr, half);
            }
            // The last pixel of an odd width takes the last sample unchanged: for w = 5, sample 2
            // goes to column 4.
            if (odd) {
                dCb[w - 1] = sCb[half];
                dCr[w - 1] = sCr[half];
            }
        }
    } else if (dl.pseudo) {  // up to 4:4:4 across layouts: replication
        // half samples fill 2 * half pairs. For w = 5 that is pairs 0 to 3, and pair 4, bytes 8
        // and 9, comes from sample 2 below.
        interleaveRowReplicateu8(sCb, sCr, dCb, half);
        if (odd) {
            dCb[2 * size_t(w - 1)] = sCb[half];
            dCb[2 * size_t(w - 1) + 1] = sCr[half];
        }
    } else {
        deinterleaveRowReplicateu8(sCb, dCb, dCr, half);
        if (odd) {
            // The source is a plane of pairs, so its last sample starts at byte 2 * half: for w =
            // 5, bytes 4 and 5 give column 4 of the two planes.
            dCb[w - 1] = sCb[2 * size_t(half)];
            dCr[w - 1] = sCb[2 * size_t(half) + 1];
        }
    }
}

}  // namespace

void layoutRows(Ycc sl, Ycc dl, const YccPlanes<const uint8_t>& s, const YccPlanes<uint8_t>& d, uint32_t w,
                uint32_t h, uint32_t first, uint32_t count) {
    // One 4:2:0 side is enough to walk in pairs of rows. The caller's first and count must be in
    // the same units, as rowUnits gives them for this condition.
    const bool pairs = sl.sub == Sub::S420 || dl.sub == Sub::S420;
    // A caller may share one luma plane between source and destination. The copy is then skipped,
    // as memcpy must not be given overlapping memory. Only the base addresses are compared, so the
    // two strides are taken to be equal.
    const bool copyLuma = d.y != s.y;
    const size_t dupBytes = chromaRowBytes(dl, w);
    // The planes of pairs have no separate Cr, so a null pointer is passed on for it and chromaRow
    // reaches Cr through the Cb pointer.
    auto chroma = [&](uint32_t srcRow, uint32_t dstRow) {
        const uint8_t* sCb = rowAt(s.cb, srcRow, s.cbStride);
        const uint8_t* sCr = sl.pseudo ? nullptr : rowAt(s.cr, srcRow, s.crStride);
        uint8_t* dCb = rowAt(d.cb, dstRow, d.cbStride);
        uint8_t* dCr = dl.pseudo ? nullptr : rowAt(d.cr, dstRow, d.crStride);
        chromaRow(sl, dl, sCb, sCr, dCb, dCr, w);
    };
    auto luma = [&](uint32_t r) {
        if (copyLuma) std::memcpy(rowAt(d.y, r, d.yStride), rowAt(s.y, r, s.yStride), w);
    };
    for (uint32_t u = first; u < first + count; ++u) {
        // Without a 4:2:0 side a unit is one row, and luma and chroma rows have the same number.
        if (!pairs) {
            luma(u);
            chroma(u, u);
            continue;
        }
        const uint32_t r = 2 * u;
        luma(r);
        // A 4:2:0 destination takes the even source rows; a 4:2:0 source
        // gives its row u to destination row r (or u when both are 4:2:0).
        const uint32_t srcRow = sl.sub == Sub::S420 ? u : r;
        // Unit 3 as an example: 4:2:0 to 4:4:4 takes chroma row 3 to row 6, 4:2:2 to 4:2:0 takes
        // row 6 to row 3 and drops the chroma of row 7, and 4:2:0 to 4:2:0 takes row 3 to row 3.
        const uint32_t dstRow = dl.sub == Sub::S420 ? u : r;
        chroma(srcRow, dstRow);
        // The last unit of an odd height has no second row, and neither its luma nor a repeated
        // chroma row may be written.
        if (r + 1 >= h) continue;
        luma(r + 1);
        // Going up from 4:2:0, the second row repeats the chroma just written for row r, which
        // avoids converting it again. So this has to follow the chroma call. A plane of pairs
        // holds both channels, and one copy is enough.
        if (sl.sub == Sub::S420 && dl.sub != Sub::S420) {
            std::memcpy(rowAt(d.cb, r + 1, d.cbStride), rowAt(d.cb, r, d.cbStride), dupBytes);
            if (!dl.pseudo) std::memcpy(rowAt(d.cr, r + 1, d.crStride), rowAt(d.cr, r, d.crStride), dupBytes);
        }
    }
}

}  // namespace orv::color

// ---- the scalar bodies of the entries ----
// Strides reach them with their defaults applied.

using namespace orv::color;

// Each body runs a walker over the whole image, from unit 0 to rowUnits. src is a Packed constant
// and smp the bare name of a Sub enumerator.
#define ORV_BODY_RGB_TO_PLANAR(name, src, smp)                                                                  \
    void name##C(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* y, uint8_t* cb, uint8_t* cr,     \
                 uint32_t ys, uint32_t cbs, uint32_t crs) {                                                        \
        const Ycc l{Sub::smp, false};                                                                              \
        rgbToYccRows(rgbToYccRowC, src, l, s, ss, {y, cb, cr, ys, cbs, crs}, w, h, 0, rowUnits(l.sub == Sub::S420, h)); \
    }
// The plane of pairs travels as cb, with a null cr of stride 0. That is correct only together with
// pseudo = true, which makes the walker take Cr from cb + 1.
#define ORV_BODY_RGB_TO_PSEUDO(name, src, smp)                                                                  \
    void name##C(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* y, uint8_t* c, uint32_t ys,      \
                 uint32_t cs) {                                                                                    \
        const Ycc l{Sub::smp, true};                                                                               \
        rgbToYccRows(rgbToYccRowC, src, l, s, ss, {y, c, nullptr, ys, cs, 0}, w, h, 0, rowUnits(l.sub == Sub::S420, h)); \
    }
// rowName is the name under which yccToRgbRows reports widths too small for sub-sampled chroma. A
// zero destination stride is replaced here from the output's pixel size.
#define ORV_BODY_PLANAR_TO_RGB(name, smp, out, rowName)                                                          \
    void name##C(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h, uint32_t ys,     \
                 uint32_t cbs, uint32_t crs, uint8_t* d, uint32_t ds) {                                            \
        const Ycc l{Sub::smp, false};                                                                              \
        if (!ds) ds = orv::rowBytes(w, out.bytes);                                                                 \
        yccToRgbRows(yccToRgbPairC, out, l, {y, cb, cr, ys, cbs, crs}, d, ds, w, h, 0,                              \
                     rowUnits(l.sub == Sub::S420, h), rowName);                                                    \
    }
#define ORV_BODY_PSEUDO_TO_RGB(name, smp, out, rowName)                                                          \
    void name##C(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs, uint8_t* d, \
                 uint32_t ds) {                                                                                    \
        const Ycc l{Sub::smp, true};                                                                               \
        yccToRgbRows(yccToRgbPairC, out, l, {y, c, nullptr, ys, cs, 0}, d, ds, w, h, 0,                             \
                     rowUnits(l.sub == Sub::S420, h), rowName);                                                    \
    }
#define ORV_BODY_REPACK(name, src, dst)                                                                          \
    void name##C(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {                \
        repackRows(repackRowC, src, dst, s, ss, d, ds, w, 0, h);                                                   \
    }
// Uses w, h, srcPseudo and dstPseudo from the function it expands in. ss and ds are Sub enumerator
// names here, not strides. The unit count must follow the same 4:2:0 test as layoutRows, or rows
// would be missed or overrun.
#define ORV_LAYOUT_BODY(name, ss, ds, srcPlanes, dstPlanes)                                                      \
    {                                                                                                              \
        const Ycc sl{Sub::ss, srcPseudo}, dl{Sub::ds, dstPseudo};                                                  \
        layoutRows(sl, dl, srcPlanes, dstPlanes, w, h, 0, rowUnits(sl.sub == Sub::S420 || dl.sub == Sub::S420, h));\
    }
// The plane arguments are wrapped in parentheses because the preprocessor would split them at the
// commas inside the braces.
#define ORV_BODY_PLANAR_TO_PLANAR(name, ss, ds)                                                                  \
    void name##C(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h, uint32_t ys,     \
                 uint32_t cbs, uint32_t crs, uint8_t* dy, uint8_t* dcb, uint8_t* dcr, uint32_t dys, uint32_t dcbs,  \
                 uint32_t dcrs) {                                                                                  \
        constexpr bool srcPseudo = false, dstPseudo = false;                                                       \
        ORV_LAYOUT_BODY(name, ss, ds, (YccPlanes<const uint8_t>{y, cb, cr, ys, cbs, crs}),                        \
                        (YccPlanes<uint8_t>{dy, dcb, dcr, dys, dcbs, dcrs}))                                       \
    }
#define ORV_BODY_PLANAR_TO_PSEUDO(name, ss, ds)                                                                  \
    void name##C(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h, uint32_t ys,     \
                 uint32_t cbs, uint32_t crs, uint8_t* dy, uint8_t* dc, uint32_t dys, uint32_t dcs) {               \
        constexpr bool srcPseudo = false, dstPseudo = true;                                                        \
        ORV_LAYOUT_BODY(name, ss, ds, (YccPlanes<const uint8_t>{y, cb, cr, ys, cbs, crs}),                        \
                        (YccPlanes<uint8_t>{dy, dc, nullptr, dys, dcs, 0}))                                        \
    }
#define ORV_BODY_PSEUDO_TO_PSEUDO(name, ss, ds)                                                                  \
    void name##C(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs, uint8_t* dy,\
                 uint8_t* dc, uint32_t dys, uint32_t dcs) {                                                        \
        constexpr bool srcPseudo = true, dstPseudo = true;                                                         \
        ORV_LAYOUT_BODY(name, ss, ds, (YccPlanes<const uint8_t>{y, c, nullptr, ys, cs, 0}),                       \
                        (YccPlanes<uint8_t>{dy, dc, nullptr, dys, dcs, 0}))                                        \
    }
#define ORV_BODY_PSEUDO_TO_PLANAR(name, ss, ds)                                                                  \
    void name##C(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs, uint8_t* dy,\
                 uint8_t* dcb, uint8_t* dcr, uint32_t dys, uint32_t dcbs, uint32_t dcrs) {                         \
        constexpr bool srcPseudo = true, dstPseudo = false;                                                        \
        ORV_LAYOUT_BODY(name, ss, ds, (YccPlanes<const uint8_t>{y, c, nullptr, ys, cs, 0}),                       \
                        (YccPlanes<uint8_t>{dy, dcb, dcr, dys, dcbs, dcrs}))                                       \
    }

// The header declares the entries from these same lists, so a list entry yields both a declaration
// and a body, and their parameter types must stay in step.
ORV_COLOR_RGB_TO_PLANAR(ORV_BODY_RGB_TO_PLANAR)
ORV_COLOR_RGB_TO_PSEUDO(ORV_BODY_RGB_TO_PSEUDO)
ORV_COLOR_PLANAR_TO_RGB(ORV_BODY_PLANAR_TO_RGB)
ORV_COLOR_PSEUDO_TO_RGB(ORV_BODY_PSEUDO_TO_RGB)
ORV_COLOR_REPACK(ORV_BODY_REPACK)
ORV_COLOR_PLANAR_TO_PLANAR(ORV_BODY_PLANAR_TO_PLANAR)
ORV_COLOR_PLANAR_TO_PSEUDO(ORV_BODY_PLANAR_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PSEUDO(ORV_BODY_PSEUDO_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PLANAR(ORV_BODY_PSEUDO_TO_PLANAR)

void orvColorRGBA8888ToLABu8C(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
    // LAB has no sub-sampled side, so a unit is one row and the count is simply h.
    labRows(labRow, s, ss, d, ds, w, 0, h);
}
