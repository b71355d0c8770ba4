// Multiple maxima along a line: edges crossed by normals, capacities,
// borders, refusals, and random lines against a model written here.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/maxima.h"
#include "orvt.h"

namespace {

using orvt::Rng;

// The image is stored row by row without padding, so its width is also the stride passed to the
// search. p() does no bounds check: column -1 would read the last pixel of the row above, so
// callers must keep the neighbours they read inside.
struct Img {
    uint32_t w, h;
    std::vector<uint8_t> px;
    int p(int64_t x, int64_t y) const { return px[size_t(y) * w + size_t(x)]; }
};

// A vertical step: dark left of column `edge`, bright from it on.
Img stepImage(uint32_t w, uint32_t h, uint32_t edge) {
    Img im{w, h, std::vector<uint8_t>(size_t(w) * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) im.px[size_t(y) * w + x] = x >= edge ? 200 : 20;
    return im;
}

struct Result {
    int32_t status;
    std::vector<float> maxima;
};

// The output gets cap + 4 slots filled with -999, and the scan from the returned count to the end
// catches stray writes both within the capacity and just beyond it. The count starts at 77, so a
// call that never stores one cannot pass for an empty result.
Result run(const Img& im, float px, float py, float nx, float ny, uint32_t D, uint32_t cap, int32_t minGrad,
           float angle) {
    const float pos[2] = {px, py}, normal[2] = {nx, ny};
    std::vector<float> out(cap + 4, -999.f);
    uint32_t n = 77;
    const int32_t s = orvFindMultipleMaximau8(im.px.data(), im.w, im.h, im.w, pos, normal, D, cap, minGrad, angle,
                                              out.data(), &n);
    for (uint32_t i = n; i < cap + 4; ++i) EXPECT_EQ(out[i], -999.f) << "written past the count at " << i;
    out.resize(n);
    return {s, out};
}

// The search as its definition reads, on an image wholly inside the bounds.
std::vector<float> model(const Img& im, float x, float y, float nx, float ny, uint32_t D, uint32_t cap, int32_t minGrad,
                         float angle) {
    // One sample per step from -D to +D along the normal, so index k stands for the offset k - D.
    const uint32_t n = 2 * D + 1;
    std::vector<int> prof(n), d(n);
    const float sx = x - nx * float(D), sy = y - ny * float(D);
    // Adding 0.5 before truncation rounds positive coordinates to the nearest pixel. The position
    // is accumulated rather than computed from i: results are compared exactly, and another order
    // of float additions could pick a neighbouring pixel.
    float X = sx + 0.5f, Y = sy + 0.5f;
    for (uint32_t i = 0; i < n; ++i, X += nx, Y += ny) {
        const int c = int(X), r = int(Y);
        // Five pixels divided by four can reach 318, so the profile needs more than a byte.
        prof[i] = (im.p(c - 1, r) + im.p(c, r) + im.p(c + 1, r) + im.p(c, r - 1) + im.p(c, r + 1)) >> 2;
    }
    std::vector<float> out;
    // With one sample there is no difference to take, and d[1] below would lie outside the vector.
    if (D == 0) return out;
    for (uint32_t i = 1; i + 1 < n; ++i) d[i] = prof[i + 1] - prof[i - 1];
    // The ends repeat their neighbours so that k - 1 and k + 1 are valid. The effect is uneven: k
    // = 1 can still be a maximum, but k = n - 2 cannot, because it never exceeds its own copy.
    d[0] = d[1];
    d[n - 1] = d[n - 2];
    float U = (sx + nx) + 0.5f, V = (sy + ny) + 0.5f;
    for (uint32_t k = 1; k + 1 < n && out.size() < cap; ++k, U += nx, V += ny) {
        // "<=" before and ">" after keep the last sample of a plateau. With the step at column 33,
        // the profile over columns 31 to 34 is 25, 70, 205, 250 and the differences are 45, 180,
        // 180, 45, so column 33 wins. From x = 30 with D = 8 that is k = 11, offset 3.
        if (!(d[k] >= minGrad && d[k - 1] <= d[k] && d[k] > d[k + 1])) continue;
        const int c = int(U), r = int(V);
        const int gx = im.p(c + 1, r - 1) - im.p(c - 1, r - 1) + 2 * (im.p(c + 1, r) - im.p(c - 1, r)) +
                       im.p(c + 1, r + 1) - im.p(c - 1, r + 1);
        const int gy = im.p(c - 1, r + 1) - im.p(c - 1, r - 1) + 2 * (im.p(c, r + 1) - im.p(c, r - 1)) +
                       im.p(c + 1, r + 1) - im.p(c + 1, r - 1);
        // A zero gradient would make the ratio below 0/0, and a comparison with NaN is false, so
        // the sample would be accepted instead of skipped.
        if (gx * gx + gy * gy == 0) continue;
        const float t = std::fma(ny, float(gy), nx * float(gx));
        // For a unit normal the ratio is the squared cosine between normal and gradient, so the
        // sign of t plays no part. Rejected samples do not use up capacity.
        if (angle > t * t / float(gx * gx + gy * gy)) continue;
        out.push_back(float(int(k) - int(D)));
    }
    return out;
}

TEST(MultipleMaxima, StepEdgesAndNormals) {
    const Img im = stepImage(64, 40, 33);  // the edge 3 columns right of x = 30
    struct Case {
        float nx, ny, angle;
        std::vector<float> want;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {1, 0, 1.f, {3}},        // across the edge: one maximum at +3 (the last of its plateau)
        {-1, 0, 0.f, {}},        // the other way: the differences fall
        {r, r, 0.5f, {}},        // 45 degrees to the gradient: q = 0.5 is accepted only below
        {r, r, 0.49f, {}},
    };
    for (const Case& c : cases) {
        const Result got = run(im, 30, 20, c.nx, c.ny, 8, 10, 10, c.angle);
        // The line is accepted because both of its ends stay D + 2 = 10 pixels from the borders: x
        // runs at most from 22 to 38 in a width of 64, and y stays near 20 in a height of 40.
        EXPECT_EQ(got.status, 0);
        const auto want = model(im, 30, 20, c.nx, c.ny, 8, 10, 10, c.angle);
        EXPECT_EQ(got.maxima, want) << c.nx << " " << c.ny << " " << c.angle;
        if (c.ny == 0 && c.nx > 0) {
            ASSERT_EQ(got.maxima.size(), 1u);
            EXPECT_NEAR(got.maxima[0], 3, 1);
        }
    }
}

TEST(MultipleMaxima, CapacityBordersAndRefusals) {
    // Several rising edges on the line: capacity 0 stores nothing, 1 the first.
    Img im{80, 30, std::vector<uint8_t>(80 * 30)};
    // Stripes four columns wide rise at columns 28, 36, 44 and 52. The line covers 28 to 52, and
    // by the model only the inner two count, giving -4 and 4.
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 80; ++x) im.px[y * 80 + x] = uint8_t(((x / 4) % 2) ? 250 : 10);
    const Result all = run(im, 40, 15, 1, 0, 12, 10, 20, 0.5f);
    ASSERT_GE(all.maxima.size(), 2u);
    const Result none = run(im, 40, 15, 1, 0, 12, 0, 20, 0.5f);
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.maxima.empty());
    const Result one = run(im, 40, 15, 1, 0, 12, 1, 20, 0.5f);
    ASSERT_EQ(one.maxima.size(), 1u);
    // Capacity cuts the list in order along the line, so the one kept is the first found, not the
    // strongest.
    EXPECT_EQ(one.maxima[0], all.maxima[0]);
    // maxDistance 0 at a valid point.
    EXPECT_EQ(run(im, 40, 15, 1, 0, 0, 4, 20, 0.5f).status, 0);
    EXPECT_TRUE(run(im, 40, 15, 1, 0, 0, 4, 20, 0.5f).maxima.empty());
    // Closer than maxDistance + 2 to a border along the line; an image narrower than the window; NaN positions.
    EXPECT_EQ(run(im, 40, 15, 1, 0, 38, 4, 20, 0.5f).status, 1);
    EXPECT_EQ(run(im, 40, 15, 1, 0, 39, 4, 20, 0.5f).status, 1);
    // Here D + 2 = 15 fits y = 15 exactly, but the start of the line is at y = 2.
    EXPECT_EQ(run(im, 40, 15, 0, 1, 13, 4, 20, 0.5f).status, 1);
    // In 32-bit unsigned arithmetic 80 - 2 - D would wrap to 94 and look like a usable upper
    // bound.
    EXPECT_EQ(run(im, 40, 15, 1, 0, 0xFFFFFFF0u, 4, 20, 0.5f).status, 1);
    // Comparisons with NaN are false, so the bounds have to be tested as conditions for
    // acceptance.
    EXPECT_EQ(run(im, NAN, 15, 1, 0, 3, 4, 20, 0.5f).status, 1);
    EXPECT_EQ(run(im, 40, 15, NAN, 0, 3, 4, 20, 0.5f).status, 1);
    // The work area refused.
    platform_heap_refuse_nth(1);
    // The same arguments succeeded above, so status 1 can only come from the refused allocation.
    EXPECT_EQ(run(im, 40, 15, 1, 0, 12, 10, 20, 0.5f).status, 1);
    platform_heap_refuse_nth(0);
    // Bad arguments: reported, 1, nothing written.
    orvt::LogCapture log;
    const float pos[2] = {40, 15}, normal[2] = {1, 0};
    float out[4] = {-1, -1, -1, -1};
    uint32_t n = 9;
    EXPECT_EQ(orvFindMultipleMaximau8(nullptr, 80, 30, 80, pos, normal, 5, 4, 20, 0.5f, out, &n), 1);
    EXPECT_EQ(n, 9u);
    // A stride of 79 is shorter than the row of 80 pixels.
    EXPECT_EQ(orvFindMultipleMaximau8(im.px.data(), 80, 30, 79, pos, normal, 5, 4, 20, 0.5f, out, &n), 1);
    EXPECT_EQ(orvFindMultipleMaximau8(im.px.data(), 80, 30, 80, pos, nullptr, 5, 4, 20, 0.5f, out, &n), 1);
    EXPECT_EQ(orvFindMultipleMaximau8(im.px.data(), 80, 30, 80, pos, normal, 5, 4, 20, 0.5f, nullptr, &n), 1);
    EXPECT_EQ(orvFindMultipleMaximau8(im.px.data(), 80, 30, 80, pos, normal, 5, 4, 20, 0.5f, out, nullptr), 1);
    // The capture starts after the refusals above, so the count covers just these five calls.
    EXPECT_EQ(log.count("Assert failure"), 5u);
    for (float v : out) EXPECT_EQ(v, -1.f);
}

TEST(MultipleMaxima, RandomLinesMatchTheModel) {
    Rng rng(13);
    int inside = 0, found = 0;
    for (int it = 0; it < 600; ++it) {
        const uint32_t w = uint32_t(rng.range(8, 120)), h = uint32_t(rng.range(8, 90));
        Img im{w, h, std::vector<uint8_t>(size_t(w) * h)};
        // Smooth ramps and noise: many maxima of both signs.
        const float fx = rng.f32(0.05f, 0.6f), fy = rng.f32(0.05f, 0.6f);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                im.px[size_t(y) * w + x] =
                    uint8_t(std::clamp(128.0 + 100.0 * std::sin(fx * x) * std::cos(fy * y) + double(rng.range(-8, 8)), 0.0, 255.0));
        const float a = rng.f32(0, 6.2832f);
        const float nx = std::cos(a), ny = std::sin(a);
        const uint32_t D = uint32_t(rng.range(0, std::min(w, h) / 5));
        // The point may fall anywhere in the image, so both accepted and refused lines occur.
        const float px = rng.f32(0, float(w)), py = rng.f32(0, float(h));
        const uint32_t cap = uint32_t(rng.range(0, 6));
        const int32_t minGrad = int32_t(rng.range(-5, 30));
        const float angle = rng.f32(0, 1);
        const Result got = run(im, px, py, nx, ny, D, cap, minGrad, angle);
        // The bounds, as the definition gives them.
        const float sx = px - nx * float(D), sy = py - ny * float(D), ex = px + nx * float(D), ey = py + ny * float(D);
        const double lo = D + 2.0, hx = double(w) - 2 - D, hy = double(h) - 2 - D;
        // These limits also keep the model's unchecked reads inside: a coordinate of at most w - 2
        // rounds to column w - 2, whose right neighbour is the last column.
        const bool in = hx >= lo && hy >= lo && sx >= lo && sx <= hx && ex >= lo && ex <= hx && sy >= lo && sy <= hy &&
                        ey >= lo && ey <= hy;
        ASSERT_EQ(got.status, in ? 0 : 1) << it;
        if (in) {
            ASSERT_EQ(got.maxima, model(im, px, py, nx, ny, D, cap, minGrad, angle)) << it;
            ++inside;
            found += !got.maxima.empty();
        }
    }
    // Without these floors the loop could pass while comparing nothing, or only empty lists.
    EXPECT_GT(inside, 100);
    EXPECT_GT(found, 30);
}

}  // namespace
