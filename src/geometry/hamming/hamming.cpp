// Hamming distances of byte strings and of 32- and 64-byte descriptors, one
// pair or one against four: entries. The general form holds a WMU context
// on the caller's thread for strings of 257 bytes and more.
#include "geometry/hamming/hamming.h"
#include "karvo.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"
#include "orvik/geometry/hamming.h"

// Counts differing bits between byte strings. The exported functions fix a length and an alignment
// rule, then hand over to a shared helper for one pair or for one against four, which logs and
// checks the pointers before choosing a kernel. The general form takes strings of any length and
// tries the vector unit only for long ones, with the byte routine as its fallback at each step, so
// the path taken changes the speed and not the distance.
ORV_LOG_FILE("orvikBitCntZ");

namespace orv {
namespace {

uint32_t wmuDistance(const uint8_t* a, const uint8_t* b, uint32_t len) {
    ORV_LOG_RT(2, "orvHammingDistanceu8 using WMU implementation: length = %d", (int)len);
    int lock = karvo_wmu_lock(2, 0);
    // Only a negative answer is retried with the second mode; zero goes straight to the scalar
    // fallback below.
    if (lock < 0) lock = karvo_wmu_lock(1, 0);
    // A granted length of 0 is no context (nothing to release) and no
    // vector length to divide by.
    if (lock <= 0) {
        ORV_LOG(3, "orvHammingDistanceu8: WMU could not be locked:Running scalar version");
        return HammingDistanceu8(a, b, len);
    }
    const uint32_t V = uint32_t(lock);
    uint32_t d;
    // With V above len there is no whole vector to process. This branch still holds the lock, so
    // it must run on to the unlock rather than return.
    if (V > len || !allAligned(V, a, b)) {
        d = HammingDistanceu8(a, b, len);
    } else {
        dspcache_box_l2fetch(a, len, 1, len);
        dspcache_box_l2fetch(b, len, 1, len);
        d = HammingDistanceu8_WMU(a, b, len, V);
        // The bytes after the last whole vector are counted separately: for len = 300 and V = 128,
        // t is 44 and the tail starts at byte 256.
        const uint32_t t = len % V;
        if (t) d += HammingDistanceu8(a + (len - t), b + (len - t), t);
    }
    karvo_wmu_unlock();
    return d;
}

uint32_t onePair(const char* name, const uint8_t* a, const uint8_t* b, uint32_t bytes, bool words) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p", name, (const void*)a, (const void*)b);
    ORV_CHECK(a && b, name, 0u);
    if (!words) return HammingDistanceu8(a, b, bytes);
    // Misaligned pointers are not rejected here, unlike in fourPairs; they take the table path,
    // which works on bytes. The word kernel gets a count of words, 8 for 32 bytes.
    if (allAligned(4, a, b))
        return HammingDistanceu8a4(reinterpret_cast<const uint32_t*>(a), reinterpret_cast<const uint32_t*>(b),
                                   bytes / 4);
    return hammingTable(a, b, bytes);
}

void fourPairs(const char* name, const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
               const uint8_t* E, uint32_t* out, uint32_t bytes, bool words) {
    ORV_LOG_RT(1, "%s:A=%p, B=%p, C=%p, D=%p, E=%p, HamminDistances=%p", name, (const void*)A, (const void*)B,
               (const void*)C, (const void*)D, (const void*)E, (void*)out);
    ORV_CHECK(A && B && C && D && E && out, name);
    if (words) ORV_CHECK(allAligned(4, A, B, C, D, E), name);
    const uint8_t* bs[4] = {B, C, D, E};
    // Distances are collected locally, so out is not written until the kernel has finished reading
    // the inputs.
    uint32_t r[4] = {0, 0, 0, 0};
    hammingVectors4(A, bs, bytes, r);
    for (int k = 0; k < 4; ++k) out[k] = r[k];
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API uint32_t orvHammingDistanceu8(const uint8_t* a, const uint8_t* b, uint32_t len) {
    ORV_LOG_RT(1, "%s:a=%p, b=%p, len=%d", "orvHammingDistanceu8", (const void*)a, (const void*)b, (int)len);
    ORV_CHECK(a && b, "orvHammingDistanceu8", 0u);
    // Declared at function scope so that the reservation outlives the whole of wmuDistance,
    // including its unlock. Units are queried only once len reaches 257.
    WmuReservation res;
    if (len >= 257 && res.hasUnits()) return wmuDistance(a, b, len);
    return HammingDistanceu8(a, b, len);
}

ORVIK_API uint32_t orvHammingDistance32x1u8a4(const uint8_t* a, const uint8_t* b) {
    return onePair("orvHammingDistance32x1u8a4", a, b, 32, true);
}
ORVIK_API uint32_t orvHammingDistance64x1u8a4(const uint8_t* a, const uint8_t* b) {
    return onePair("orvHammingDistance64x1u8a4", a, b, 64, true);
}
ORVIK_API uint32_t orvHammingDistance32x1u8(const uint8_t* a, const uint8_t* b) {
    return onePair("orvHammingDistance32x1u8", a, b, 32, false);
}
ORVIK_API uint32_t orvHammingDistance64x1u8(const uint8_t* a, const uint8_t* b) {
    return onePair("orvHammingDistance64x1u8", a, b, 64, false);
}

ORVIK_API void orvHammingDistance32x4u8a4(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
                                          const uint8_t* E, uint32_t* HamminDistances) {
    fourPairs("orvHammingDistance32x4u8a4", A, B, C, D, E, HamminDistances, 32, true);
}
ORVIK_API void orvHammingDistance64x4u8a4(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
                                          const uint8_t* E, uint32_t* HamminDistances) {
    fourPairs("orvHammingDistance64x4u8a4", A, B, C, D, E, HamminDistances, 64, true);
}
ORVIK_API void orvHammingDistance64x4u8(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
                                        const uint8_t* E, uint32_t* HamminDistances) {
    fourPairs("orvHammingDistance64x4u8", A, B, C, D, E, HamminDistances, 64, false);
}

}  // extern "C"
