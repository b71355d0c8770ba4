// The block search of a band of grid rows, over a set of kernels: included
// inside a namespace (the C forms' and each Highway target's), so that the
// kernels inline into it on every target. No include guard, no includes
// (<algorithm>, <cstdint> and bmflow.h come first).

// The grid rows first .. first + rows - 1 (row r at y = yStart + r shift),
// with the kernels of K: K::sum(block, stride), K::zeroMeanSad(a, b, stride,
// m), K::sad(a, b, strideA, strideB).
template <class K>
void bmBlocks(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out) {
    const uint32_t maxX = a.width - 16, maxY = a.height - 16;
    const size_t st = a.stride;
    for (uint32_t r = first; r < first + rows; ++r) {
        const uint32_t y = a.yStart + r * a.shift;
        for (uint64_t x64 = a.xStart; x64 <= a.xEnd; x64 += a.shift) {
            const uint32_t x = uint32_t(x64);
            const uint8_t* b1 = a.src1 + size_t(y) * st + x;
            const uint32_t s1 = K::sum(b1, a.stride);
            if ((s1 >> 10) < 5) continue;  // mean below 20: too dark
            const uint8_t* b2 = a.src2 + size_t(y) * st + x;
            const uint32_t s2 = K::sum(b2, a.stride);
            const int32_t m = int32_t(s1 >> 8) - int32_t(s2 >> 8);
            if (K::zeroMeanSad(b1, b2, a.stride, m) < s1 * 8 / 100 + 1280) continue;  // unchanged
            uint32_t bx = x, by = y;
            uint32_t minSad = K::sad(b1, b2, a.stride, a.stride), maxSad = 0;
            auto scan = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t step, uint32_t skipX,
                            uint32_t skipY) {
                for (uint64_t yy = y0; yy <= y1; yy += step)
                    for (uint64_t xx = x0; xx <= x1; xx += step) {
                        if (xx == skipX && yy == skipY) continue;
                        const uint32_t d = K::sad(b1, a.src2 + size_t(yy) * st + size_t(xx), a.stride, a.stride);
                        maxSad = std::max(maxSad, d);
                        if (d < minSad) minSad = d, bx = uint32_t(xx), by = uint32_t(yy);
                    }
            };
            const uint32_t sx0 = uint32_t(std::max<int64_t>(int64_t(x) - a.searchWidth, 0));
            const uint32_t sx1 = uint32_t(std::min<uint64_t>(uint64_t(x) + a.searchWidth, maxX));
            const uint32_t sy0 = uint32_t(std::max<int64_t>(int64_t(y) - a.searchHeight, 0));
            const uint32_t sy1 = uint32_t(std::min<uint64_t>(uint64_t(y) + a.searchHeight, maxY));
            scan(sx0, sx1, sy0, sy1, a.searchStep, UINT32_MAX, UINT32_MAX);
            if (a.searchStep >= 2) {
                const uint32_t cx = bx, cy = by;
                scan(cx ? cx - 1 : 0, std::min(cx + 1, maxX), cy ? cy - 1 : 0, std::min(cy + 1, maxY), 1, cx, cy);
            }
            if ((maxSad >> 1) > minSad && (s1 >> 1) > minSad && (bx != x || by != y)) {
                out.mvX[out.count] = bx;
                out.mvY[out.count] = by;
                out.locX[out.count] = x;
                out.locY[out.count] = y;
                ++out.count;
            }
        }
    }
}

