// The SE(2) Jacobian's pixel rows: the C form and the vector kernel
// dispatched per CPU target, both exact integer sums (the same results).
#pragma once

#include <cstdint>

namespace orv {

// The sums of one row's pixels xs .. xe-1 (1 <= xs < xe <= width - 1) added
// to a[0..9]: gx gx, gx gy, gx jt, gy gy, gy jt, jt jt, e gx, e gy, e jt,
// |e|. w, wu, wd: the warped row and the rows above and below; t the target
// row; dx, dy the gradient rows; half = width / 2; yc the centred row.
void se2PixelsC(const uint8_t* w, const uint8_t* wu, const uint8_t* wd, const uint8_t* t, const int16_t* dx,
                const int16_t* dy, int64_t xs, int64_t xe, int64_t half, int64_t yc, int64_t* a);
// The same with 32-bit lanes; for images of at most 65536 columns and rows
// (where jt fits 32 bits).
void se2Pixels(const uint8_t* w, const uint8_t* wu, const uint8_t* wd, const uint8_t* t, const int16_t* dx,
               const int16_t* dy, int64_t xs, int64_t xe, int64_t half, int64_t yc, int64_t* a);

}  // namespace orv
