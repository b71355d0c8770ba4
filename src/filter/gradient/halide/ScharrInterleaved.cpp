// The 3x3 Scharr derivatives of an 8-bit image as interleaved s16 pairs:
// output row y holds the pairs of the interior pixels (p, y + 1), dx at
// element 2 (p - 1) and dy at 2 (p - 1) + 1, with
//   dx = 10 (P(p+1, m) - P(p-1, m)) + 3 ((P(p+1, t) - P(p-1, t)) + (P(p+1, b) - P(p-1, b)))
//   dy = 10 (P(p, b) - P(p, t)) + 3 ((P(p-1, b) - P(p-1, t)) + (P(p+1, b) - P(p+1, t)))
// for the rows t = y, m = y + 1, b = y + 2. Every sum fits 16 bits exactly
// (at most 16 x 255).
#include "frame/halide/pipeline_common.h"
#include "pipelines.def"

namespace orvgen {

template <>
void PipelineGenerator<FilterScharrInterleaved>::generate() {
    Var c("c"), r("r");
    auto px = [&](Expr xx, Expr yy) { return cast<int16_t>(im(xx, yy)); };
    // Per source column: the rows weighted 3, 10, 3 and the difference of
    // the rows below and above, for the middle row r.
    Func weighted("weighted"), diff("diff");
    weighted(c, r) = px(c, r - 1) * 3 + px(c, r) * 10 + px(c, r + 1) * 3;
    diff(c, r) = px(c, r + 1) - px(c, r - 1);
    // The pair of output element x: pixel p = x / 2 + 1 of row y + 1.
    Func gx("gx"), gy("gy");
    gx(c, r) = weighted(c + 1, r) - weighted(c - 1, r);
    gy(c, r) = (diff(c - 1, r) + diff(c + 1, r)) * 3 + diff(c, r) * 10;
    const Expr p = x / 2 + 1, m = y + 1;
    output(x, y) = select(x % 2 == 0, gx(p, m), gy(p, m));

    declareLayout(im, aligned, 1);
    declareLayout(output, aligned, 2);

    // Strips of floor(H / 2) rows, rows in groups of 4 whose column stages
    // live in a temporary of the group, 128 pixels (256 elements) a vector
    // group; rows of fewer elements (images of 128 and 129 columns) in
    // groups of 64 pixels.
    Var yo("yo"), yi("yi"), yg("yg"), yr("yr"), xo("xo"), xi("xi");
    auto schedule = [&](Stage s, int group) {
        s.split(y, yo, yi, output.dim(1).extent() / 2, TailStrategy::ShiftInwards)
            .split(yi, yg, yr, 4, TailStrategy::ShiftInwards)
            .split(x, xo, xi, group, TailStrategy::ShiftInwards)
            .reorder(xi, xo, yr, yg, yo)
            .vectorize(xi)
            .parallel(yo);
        s.prefetch(im, yg, yg, 1);
    };
    schedule(output.specialize(output.dim(0).extent() >= 2 * kGroup), 2 * kGroup);
    schedule(output, kGroup);
    weighted.compute_at(output, yg).vectorize(c, kGroup / 2);
    diff.compute_at(output, yg).vectorize(c, kGroup / 2);
}

}  // namespace orvgen

HALIDE_REGISTER_GENERATOR(orvgen::PipelineGenerator<orvgen::FilterScharrInterleaved>, orvikFilterScharrInterleaved)
