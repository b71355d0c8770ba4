// Hough lines: the block vote table and its peaks against a reference of
// their definition; the pool path (1..16 workers, refused submissions) equal
// to the caller's thread; synthetic scenes whose lines are all found; the
// line cap, thresholds, bad arguments, refused memory and guard records;
// OpenCV's HoughLinesP as a sanity check of what is found.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"
#include "shape/houghline/houghline.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;
namespace hl = orv::houghline;

// ---- reference of one block's votes and peaks ----

struct RefPeak {
    uint32_t angle, rho, votes;
};

// Votes of a block by angle k (0..63) and distance (0..45), and its best
// three local maxima, from the definition.
std::vector<RefPeak> referencePeaks(const uint8_t* src, uint32_t stride, uint32_t w, uint32_t h, int32_t thr,
                                    std::vector<uint32_t>* votesOut = nullptr) {
    float s[64], c[64];
    float a = 0.f;
    for (int k = 0; k < 64; ++k, a += 0.049087387f) s[k] = std::sin(a), c[k] = std::cos(a);
    std::vector<uint32_t> v(64 * 46, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (!src[size_t(y) * stride + x]) continue;
            for (int k = 0; k < 64; ++k) {
                const float rho = k < 32 ? c[k] * float(x) + s[k] * float(y) : s[k] * float(y) - c[k] * float(w - x);
                const long r = std::lround(double(rho));
                EXPECT_TRUE(r >= 0 && r < 46) << r;
                ++v[size_t(k) * 46 + size_t(r)];
            }
        }
    // Neighbours within a half only; outside cells count 0.
    auto at = [&](int k, int r) -> int64_t {
        if (r < 0 || r >= 46 || k < 0 || k >= 64) return 0;
        return v[size_t(k) * 46 + size_t(r)];
    };
    struct Cand {
        uint32_t v, cell;
        int k, r;
    };
    std::vector<Cand> cands;
    for (int k = 0; k < 64; ++k)
        for (int r = 0; r < 46; ++r) {
            const int64_t x = at(k, r);
            const bool firstRowOfHalf = k == 0 || k == 32, lastRowOfHalf = k == 31 || k == 63;
            const int64_t up = firstRowOfHalf ? 0 : at(k - 1, r), down = lastRowOfHalf ? 0 : at(k + 1, r);
            if (x > thr && x > up && x > at(k, r - 1) && x >= down && x >= at(k, r + 1))
                cands.push_back({uint32_t(x), uint32_t(hl::angleRow(uint32_t(k)) * 48 + uint32_t(r) + 1), k, r});
        }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const Cand& p, const Cand& q) { return p.v != q.v ? p.v > q.v : p.cell > q.cell; });
    std::vector<RefPeak> out;
    for (size_t i = 0; i < cands.size() && i < 3; ++i) out.push_back({uint32_t(cands[i].k), uint32_t(cands[i].r), cands[i].v});
    if (votesOut) *votesOut = v;
    return out;
}

std::vector<hl::Peak> blockPeaks(const uint8_t* src, uint32_t stride, uint32_t w, uint32_t h, int32_t thr,
                                 std::vector<uint16_t>& table) {
    float s[64], c[64];
    hl::angleTables(s, c);
    table.assign(hl::kTableCells, 0);
    hl::houghLineVoteBlock(src, stride, table.data(), w, h, c, s);
    hl::Peak p[3];
    const uint16_t n = hl::houghLinePeaks(table.data(), p, thr);
    return std::vector<hl::Peak>(p, p + n);
}

TEST(HoughLineTest, BlockVotesAndPeaksEqualTheDefinition) {
    Rng rng(110);
    for (int iter = 0; iter < 1500; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 32)), h = uint32_t(rng.range(1, 32)), stride = w + uint32_t(rng.range(0, 9));
        std::vector<uint8_t> img(size_t(stride) * h);
        const int kind = iter % 4;
        const uint32_t density = uint32_t(rng.range(1, 100));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < stride; ++x)
                img[size_t(y) * stride + x] = kind == 0 ? uint8_t(rng.u32() % 100 < density ? 1 + rng.u32() % 255 : 0) : 0;
        if (kind) {
            // A few lines through the block, some noise.
            for (int l = 0; l < kind; ++l) {
                const float th = rng.f32(0.f, 3.1415926f), r = rng.f32(0.f, 40.f);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        if (std::fabs(float(x) * std::cos(th) + float(y) * std::sin(th) - r) < 0.5f)
                            img[size_t(y) * stride + x] = 255;
            }
            for (int n = int(rng.range(0, 8)); n > 0; --n) img[size_t(rng.range(0, h - 1)) * stride + size_t(rng.range(0, w - 1))] = 7;
        }
        const int32_t thr = int32_t(rng.range(-2, 20));
        std::vector<uint32_t> refVotes;
        const auto ref = referencePeaks(img.data(), stride, w, h, thr, &refVotes);
        std::vector<uint16_t> table;
        const auto got = blockPeaks(img.data(), stride, w, h, thr, table);
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + " iter " + std::to_string(iter);
        for (uint32_t k = 0; k < 64; ++k)
            for (uint32_t r = 0; r < 46; ++r)
                ASSERT_EQ(table[hl::angleRow(k) * 48 + r + 1], refVotes[k * 46 + r]) << what << " k " << k << " rho " << r;
        for (uint32_t row : {0u, 33u, 66u})
            for (uint32_t col = 0; col < 48; ++col) ASSERT_EQ(table[row * 48 + col], 0) << what << " guard row " << row;
        for (uint32_t row = 0; row < 67; ++row)
            ASSERT_TRUE(table[row * 48] == 0 && table[row * 48 + 47] == 0) << what << " guard column, row " << row;
        ASSERT_EQ(got.size(), ref.size()) << what;
        for (size_t i = 0; i < ref.size(); ++i) {
            EXPECT_EQ(got[i].angle, ref[i].angle) << what << " peak " << i;
            EXPECT_EQ(got[i].rho, ref[i].rho) << what << " peak " << i;
            EXPECT_EQ(got[i].votes, ref[i].votes) << what << " peak " << i;
            EXPECT_EQ(got[i].used, 0) << what;
            EXPECT_EQ(got[i].rank, i) << what;
        }
        if (HasFailure()) return;
    }
}

// ---- scenes ----

struct TrueLine {
    float x0, y0, x1, y1;
};

void drawLine(std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t stride, const TrueLine& l) {
    const float len = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    for (float t = 0; t <= len; t += 0.25f) {
        const long x = std::lround(l.x0 + (l.x1 - l.x0) * t / len), y = std::lround(l.y0 + (l.y1 - l.y0) * t / len);
        if (x >= 0 && y >= 0 && x < long(w) && y < long(h)) img[size_t(y) * stride + size_t(x)] = 255;
    }
}

void addNoise(std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t stride, double fraction, Rng& rng) {
    const uint64_t n = uint64_t(double(w) * h * fraction);
    for (uint64_t i = 0; i < n; ++i) img[size_t(rng.range(0, h - 1)) * stride + size_t(rng.range(0, w - 1))] = 255;
}

std::vector<orvHoughLine> detect(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t stride, float t,
                                 int32_t maxLines = 4096) {
    std::vector<orvHoughLine> out(size_t(std::max(maxLines, 0)) + 4);
    // Guard records after the caller's capacity.
    for (auto& r : out) r = {-7.f, -7.f, -7.f, -7.f};
    uint32_t n = 12345;
    orvHoughLineu8(img.data(), w, h, stride, t, maxLines, &n, out.data());
    EXPECT_LE(int64_t(n), std::max<int64_t>(maxLines, 0));
    for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i].x1, -7.f) << "record " << i << " past the lines";
    out.resize(std::min<size_t>(n, out.size()));
    return out;
}

// The share of the visible true line covered by found segments lying along
// it (both ends within dTol of it, direction within aTol).
double coverage(const TrueLine& l, const std::vector<orvHoughLine>& found, float dTol, float aTol) {
    const float dx = l.x1 - l.x0, dy = l.y1 - l.y0, len = std::hypot(dx, dy);
    const float ux = dx / len, uy = dy / len;
    auto dist = [&](float x, float y) { return std::fabs((x - l.x0) * uy - (y - l.y0) * ux); };
    std::vector<std::pair<float, float>> spans;
    for (const auto& s : found) {
        if (dist(s.x1, s.y1) > dTol || dist(s.x2, s.y2) > dTol) continue;
        const float sl = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
        if (sl > 0.f) {
            const float cosA = std::fabs(((s.x2 - s.x1) * ux + (s.y2 - s.y1) * uy) / sl);
            if (cosA < std::cos(aTol)) continue;
        }
        float a = (s.x1 - l.x0) * ux + (s.y1 - l.y0) * uy, b = (s.x2 - l.x0) * ux + (s.y2 - l.y0) * uy;
        if (a > b) std::swap(a, b);
        spans.emplace_back(std::max(a, 0.f), std::min(b, len));
    }
    std::sort(spans.begin(), spans.end());
    double covered = 0, reach = 0;
    for (auto [a, b] : spans) {
        a = std::max<float>(a, float(reach));
        if (b > a) covered += b - a, reach = b;
    }
    return covered / len;
}

// ---- reference of the lines of a one-block image, in double precision ----

struct RefEnds {
    double ax, ay, bx, by;
};

// The chord of the line x cos t + y sin t = r (block-local, top-left origin)
// through the closed rectangle [0, w] x [0, h]; false when it misses.
bool chord(double t, double r, double w, double h, RefEnds& e) {
    const double c = std::cos(t), s = std::sin(t);
    std::vector<std::pair<double, double>> pts;
    auto add = [&](double x, double y) {
        if (x < -1e-9 || x > w + 1e-9 || y < -1e-9 || y > h + 1e-9) return;
        for (auto& q : pts)
            if (std::fabs(q.first - x) < 1e-9 && std::fabs(q.second - y) < 1e-9) return;
        pts.emplace_back(x, y);
    };
    if (std::fabs(c) > 1e-12) add(r / c, 0), add((r - h * s) / c, h);
    if (std::fabs(s) > 1e-12) add(0, r / s), add(w, (r - w * c) / s);
    if (pts.size() < 2) return false;
    e = {pts[0].first, pts[0].second, pts[1].first, pts[1].second};
    return true;
}

// Least squares through the points and the clip of steps 9 of the joining.
RefEnds refFit(const std::vector<double>& xs, const std::vector<double>& ys, double w, double h, double theta) {
    const bool flat = theta > M_PI / 4 && theta < 3 * M_PI / 4;
    const auto& us = flat ? xs : ys;
    const auto& vs = flat ? ys : xs;
    const double uMax = flat ? w : h, vMax = flat ? h : w;
    double su = 0, sv = 0, suu = 0, suv = 0;
    const double n = double(us.size());
    for (size_t i = 0; i < us.size(); ++i) su += us[i], sv += vs[i], suu += us[i] * us[i], suv += us[i] * vs[i];
    const double d = n * suu - su * su;
    double pu[2], pv[2];
    if (std::fabs(d) < 1e-9) {
        pu[0] = pu[1] = su / n, pv[0] = 0, pv[1] = vMax;
    } else {
        const double m = (n * suv - su * sv) / d, c = (sv - m * su) / n;
        for (int e = 0; e < 2; ++e) {
            pu[e] = e ? uMax : 0;
            pv[e] = m * pu[e] + c;
            if (pv[e] < 0 || pv[e] > vMax) {
                const double lim = pv[e] < 0 ? 0 : vMax;
                if (m != 0) pu[e] = (lim - c) / m;
                pv[e] = lim;
            }
        }
    }
    return flat ? RefEnds{pu[0], pv[0], pu[1], pv[1]} : RefEnds{pv[0], pu[0], pv[1], pu[1]};
}

double refAngle(const RefEnds& e) {
    if (e.ay == e.by) return M_PI / 2;
    double a = std::atan((e.ax - e.bx) / (e.by - e.ay));
    return a < 0 ? a + M_PI : a;
}

// The lines of an image of one block: each free peak with the free peaks of
// the block that agree with it, fitted twice (in the block, then in the box
// of its end blocks, the same here). Empty and `ambiguous` when an angle
// lies too near a decision boundary for a double-precision reference.
std::vector<RefEnds> referenceLines(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, float t, bool& ambiguous) {
    const int32_t thr = int32_t(t * 8.0f) + 8;
    const auto peaks = referencePeaks(img.data(), w, w, h, thr);
    std::vector<bool> used(peaks.size(), false);
    std::vector<RefEnds> out;
    ambiguous = false;
    auto nearBoundary = [](double th) {
        return std::fabs(th - M_PI / 4) < 1e-3 || std::fabs(th - 3 * M_PI / 4) < 1e-3;
    };
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (used[i]) continue;
        const double th = peaks[i].angle * M_PI / 64;
        const bool lineFirst = peaks[i].angle < 32;
        std::vector<double> xs, ys;
        std::vector<size_t> taken;
        for (size_t j = 0; j < peaks.size(); ++j) {
            if (used[j]) continue;
            const double tj = peaks[j].angle * M_PI / 64;
            // Peaks three steps apart sit on the tolerance: its decision is
            // that of the single-precision angles.
            auto th32 = [](uint32_t k) { return float(k) * 3.1415927f * 0.015625f; };
            const double dth = std::fabs(th32(peaks[i].angle) - th32(peaks[j].angle));
            if (!(dth < 3 * M_PI / 64 || dth > 61 * M_PI / 64)) continue;
            const bool first = peaks[j].angle < 32;
            double rj = peaks[j].rho;
            if (!first && lineFirst) rj = std::fabs(rj + w * std::cos(tj));
            if (first && !lineFirst) rj = std::fabs(rj - w * std::cos(tj));
            if (!(std::fabs(double(peaks[i].rho) - rj) < 4.0)) continue;
            // The peak's own line in the top-left convention.
            const double r = first ? peaks[j].rho : peaks[j].rho + w * std::cos(tj);
            RefEnds e{-1, -1, -1, -1};
            if (!chord(tj, r, w, h, e)) {
                ambiguous = true;  // a peak whose line misses its block
                return {};
            }
            xs.insert(xs.end(), {e.ax, e.bx});
            ys.insert(ys.end(), {e.ay, e.by});
            taken.push_back(j);
        }
        if (nearBoundary(th)) ambiguous = true;
        const RefEnds blockFit = refFit(xs, ys, w, h, th);
        const double th2 = refAngle(blockFit);
        if (nearBoundary(th2)) ambiguous = true;
        // The line keeps the block fit's two ends; the final fit runs over them.
        out.push_back(refFit({blockFit.ax, blockFit.bx}, {blockFit.ay, blockFit.by}, w, h, th2));
        for (size_t j : taken) used[j] = true;
    }
    return out;
}

TEST(HoughLineTest, OneBlockLinesEqualTheDefinition) {
    Rng rng(8112);
    int compared = 0;
    for (int iter = 0; iter < 400; ++iter) {
        const uint32_t w = uint32_t(rng.range(8, 32)), h = uint32_t(rng.range(8, 32));
        std::vector<uint8_t> img(size_t(w) * h, 0);
        for (int l = int(rng.range(1, 3)); l > 0; --l)
            drawLine(img, w, h, w, {rng.f32(-4, float(w) + 4), rng.f32(-4, float(h) + 4), rng.f32(-4, float(w) + 4),
                                    rng.f32(-4, float(h) + 4)});
        addNoise(img, w, h, w, iter % 2 * 0.02, rng);
        const float t = rng.f32(0.f, 1.5f);
        bool ambiguous = false;
        const auto ref = referenceLines(img, w, h, t, ambiguous);
        if (ambiguous) continue;
        const auto got = detect(img, w, h, 0, t);
        ASSERT_EQ(got.size(), ref.size()) << w << "x" << h << " iter " << iter;
        for (size_t i = 0; i < ref.size(); ++i) {
            const std::string what = std::to_string(w) + "x" + std::to_string(h) + " iter " + std::to_string(iter) +
                                     " line " + std::to_string(i);
            EXPECT_NEAR(got[i].x1, ref[i].ax, 2e-3) << what;
            EXPECT_NEAR(got[i].y1, ref[i].ay, 2e-3) << what;
            EXPECT_NEAR(got[i].x2, ref[i].bx, 2e-3) << what;
            EXPECT_NEAR(got[i].y2, ref[i].by, 2e-3) << what;
        }
        if (HasFailure()) return;
        compared += !ref.empty();
    }
    EXPECT_GE(compared, 150);
}

TEST(HoughLineTest, SceneLinesAreFound) {
    struct Scene {
        const char* what;
        uint32_t w, h;
        std::vector<TrueLine> lines;
    };
    const Scene scenes[] = {
        {"vertical and horizontal", 200, 150, {{50, 0, 50, 149}, {0, 100, 199, 100}}},
        {"diagonals", 256, 256, {{0, 0, 255, 255}, {0, 255, 255, 0}}},
        {"30 and 120 degrees", 300, 200, {{0, 20, 299, 193}, {180, 0, 65, 199}}},
        {"shallow and steep", 320, 240, {{0, 30, 319, 60}, {100, 0, 130, 239}}},
        {"near 0 and near 180", 200, 240, {{70, 0, 78, 239}, {150, 0, 142, 239}}},
        {"odd size", 211, 97, {{3, 90, 207, 7}, {0, 48, 210, 48}}},
    };
    Rng rng(4242);
    for (const Scene& sc : scenes)
        for (double noise : {0.0, 0.01, 0.03}) {
            std::vector<uint8_t> img(size_t(sc.w) * sc.h, 0);
            for (const auto& l : sc.lines) drawLine(img, sc.w, sc.h, sc.w, l);
            addNoise(img, sc.w, sc.h, sc.w, noise, rng);
            const auto found = detect(img, sc.w, sc.h, 0, 1.0f);
            for (size_t i = 0; i < sc.lines.size(); ++i) {
                // Fitted pieces of 32-pixel blocks: within 2 pixels of the
                // line and 3 angle steps (3 pi / 64) of its direction.
                const double cov = coverage(sc.lines[i], found, 2.0f, 0.1473f);
                EXPECT_GE(cov, 0.75) << sc.what << " line " << i << " noise " << noise << " found " << found.size();
            }
            // Clean scenes give few lines: pieces, not fragments per block.
            if (noise == 0.0) {
                EXPECT_LE(found.size(), 4 * sc.lines.size()) << sc.what;
            }
        }
}

// A line over several blocks comes out as one segment spanning the box of
// its end blocks.
TEST(HoughLineTest, EdgeAcrossBlocksIsOneLine) {
    for (const TrueLine& l : {TrueLine{40, 0, 40, 159}, TrueLine{0, 70, 191, 70}}) {
        const uint32_t w = 192, h = 160;
        std::vector<uint8_t> img(size_t(w) * h, 0);
        drawLine(img, w, h, w, l);
        const auto found = detect(img, w, h, 0, 1.0f);
        const bool vertical = l.x0 == l.x1;
        size_t spanning = 0;
        for (const auto& s : found) {
            const float len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
            if (len < 100.f) continue;
            ++spanning;
            if (vertical) {
                EXPECT_NEAR(s.x1, 40.f, 0.6f);
                EXPECT_NEAR(s.x2, 40.f, 0.6f);
                EXPECT_FLOAT_EQ(std::min(s.y1, s.y2), 0.f);
                EXPECT_FLOAT_EQ(std::max(s.y1, s.y2), float(h));
            } else {
                EXPECT_NEAR(s.y1, 70.f, 0.6f);
                EXPECT_NEAR(s.y2, 70.f, 0.6f);
                EXPECT_FLOAT_EQ(std::min(s.x1, s.x2), 0.f);
                EXPECT_FLOAT_EQ(std::max(s.x1, s.x2), float(w));
            }
        }
        EXPECT_EQ(spanning, 1u) << (vertical ? "vertical" : "horizontal") << " lines " << found.size();
    }
}

// Every pool path and worker count gives the lines of the caller's thread,
// bit for bit.
TEST(HoughLineTest, PoolPathsEqualOneWorker) {
    Rng rng(8110);
    for (int iter = 0; iter < 12; ++iter) {
        const uint32_t w = uint32_t(rng.range(33, 330)), h = uint32_t(rng.range(20, 260));
        const uint32_t stride = w + uint32_t(rng.range(0, 40));
        std::vector<uint8_t> img(size_t(stride) * h, 0);
        for (int l = int(rng.range(1, 8)); l > 0; --l)
            drawLine(img, w, h, stride,
                     {rng.f32(0, float(w)), rng.f32(0, float(h)), rng.f32(0, float(w)), rng.f32(0, float(h))});
        addNoise(img, w, h, stride, iter % 3 * 0.02, rng);
        if (iter == 11) std::fill(img.begin(), img.end(), 255);  // every pixel an edge
        const float t = rng.f32(0.f, 2.5f);
        platform_set_workers(1);
        const auto ref = detect(img, w, h, stride, t);
        for (const auto& path : orvt::pathsWithFailures({orvt::k2Workers, orvt::k4Workers, orvt::k7Workers,
                                                         orvt::k16Workers, orvt::kSecondSubmissionRefused})) {
            path.apply();
            const auto got = detect(img, w, h, stride, t);
            ASSERT_EQ(got.size(), ref.size()) << path.name << " " << w << "x" << h;
            EXPECT_EQ(std::memcmp(got.data(), ref.data(), ref.size() * sizeof(orvHoughLine)), 0)
                    << path.name << " " << w << "x" << h;
        }
    }
}

// Two blocks or fewer run on the caller's thread, more on the pool.
TEST(HoughLineTest, PoolAboveTwoBlocks) {
    for (auto [w, h, pooled] : {std::tuple{64u, 32u, false}, std::tuple{32u, 64u, false}, std::tuple{65u, 32u, true},
                                std::tuple{33u, 33u, true}}) {
        std::vector<uint8_t> img(size_t(w) * h, 0);
        drawLine(img, w, h, w, {0, 0, float(w - 1), float(h - 1)});
        const uint64_t before = orvt::counts().submits;
        detect(img, w, h, 0, 1.0f);
        EXPECT_EQ(orvt::counts().submits > before, pooled) << w << "x" << h;
    }
}

TEST(HoughLineTest, ThresholdsAndCaps) {
    // t = 1 needs more than 16 votes: 17 pixels in a column make a line, 16 do not.
    for (uint32_t n : {16u, 17u}) {
        std::vector<uint8_t> img(32 * 32, 0);
        for (uint32_t y = 0; y < n; ++y) img[y * 32 + 9] = 1;
        EXPECT_EQ(detect(img, 32, 32, 0, 1.0f).size(), n == 17 ? 1u : 0u) << n;
        // A vertical piece of the block: x = 9 across the block's height.
        if (n == 17) {
            const auto l = detect(img, 32, 32, 0, 1.0f)[0];
            EXPECT_FLOAT_EQ(l.x1, 9.f);
            EXPECT_FLOAT_EQ(l.x2, 9.f);
            EXPECT_FLOAT_EQ(std::min(l.y1, l.y2), 0.f);
            EXPECT_FLOAT_EQ(std::max(l.y1, l.y2), 32.f);
        }
    }
    // Thresholds whose eightfold is out of range or not a number: NaN
    // counts as 0 (more than 8 votes), +inf admits nothing, -inf everything
    // a local maximum reaches.
    {
        std::vector<uint8_t> img(64 * 64, 0);
        drawLine(img, 64, 64, 64, {0, 10, 63, 50});
        EXPECT_EQ(detect(img, 64, 64, 0, std::nanf("")).size(), detect(img, 64, 64, 0, 0.f).size());
        EXPECT_TRUE(detect(img, 64, 64, 0, INFINITY).empty());
        EXPECT_TRUE(detect(img, 64, 64, 0, 3e9f).empty());
        EXPECT_GE(detect(img, 64, 64, 0, -INFINITY).size(), detect(img, 64, 64, 0, 0.f).size());
    }
    // A flat image has no line.
    std::vector<uint8_t> flat(100 * 90, 0);
    EXPECT_TRUE(detect(flat, 100, 90, 0, 0.f).empty());
    // The first maxLines of the full list, the rest dropped.
    Rng rng(3);
    const uint32_t w = 257, h = 190;
    std::vector<uint8_t> img(size_t(w) * h, 0);
    for (int l = 0; l < 10; ++l)
        drawLine(img, w, h, w, {rng.f32(0, float(w)), rng.f32(0, float(h)), rng.f32(0, float(w)), rng.f32(0, float(h))});
    const auto all = detect(img, w, h, 0, 0.5f);
    ASSERT_GE(all.size(), 6u);
    for (int32_t cap : {-5, 0, 1, 2, int32_t(all.size()) - 1, int32_t(all.size())}) {
        const auto got = detect(img, w, h, 0, 0.5f, cap);
        ASSERT_EQ(got.size(), size_t(std::max(cap, 0))) << cap;
        EXPECT_EQ(std::memcmp(got.data(), all.data(), got.size() * sizeof(orvHoughLine)), 0) << cap;
    }
}

// More than 65535 blocks in a row (block numbers beyond 16 bits): a line
// along the row is joined from its first block on, and every segment lies in
// the image. (Far from the origin the single-precision fits lose their
// digits, so the row comes out in several segments.)
TEST(HoughLineTest, RowOfMoreThan65535Blocks) {
    ORVT_NOT_UNDER_TSAN("a 2-megapixel row voted on one thread");
    const uint32_t w = (1u << 21) + 96, h = 2;
    std::vector<uint8_t> img(size_t(w) * h, 0);
    std::fill(img.begin(), img.begin() + w, 1);
    const auto found = detect(img, w, h, 0, 1.f, 64);
    ASSERT_FALSE(found.empty());
    EXPECT_FLOAT_EQ(std::min(found[0].x1, found[0].x2), 0.f);
    EXPECT_GT(std::max(found[0].x1, found[0].x2), 4096.f) << "joined over many blocks";
    for (const auto& l : found)
        for (float x : {l.x1, l.x2}) EXPECT_TRUE(x >= 0.f && x <= float(w)) << x;
    for (const auto& l : found)
        for (float y : {l.y1, l.y2}) EXPECT_TRUE(y >= 0.f && y <= float(h)) << y;
}

TEST(HoughLineTest, BadArgumentsAndRefusedMemory) {
    std::vector<uint8_t> img(96 * 64, 0);
    drawLine(img, 96, 64, 96, {0, 5, 95, 50});
    drawLine(img, 96, 64, 96, {20, 0, 30, 63});
    orvHoughLine lines[8];
    uint32_t n = 77;
    struct Case {
        const char* what;
        const uint8_t* src;
        uint32_t w, h;
        uint32_t* pn;
        orvHoughLine* pl;
    };
    const Case cases[] = {{"src", nullptr, 96, 64, &n, lines}, {"width", img.data(), 0, 64, &n, lines},
                          {"height", img.data(), 96, 0, &n, lines}, {"count", img.data(), 96, 64, nullptr, lines},
                          {"lines", img.data(), 96, 64, &n, nullptr}};
    for (const Case& c : cases) {
        orvt::LogCapture log;
        orvHoughLineu8(c.src, c.w, c.h, 0, 1.f, 8, c.pn, c.pl);
        EXPECT_EQ(log.count("Assert failure encountered"), 1u) << c.what;
        EXPECT_TRUE(log.has("orvHoughLineu8")) << c.what;
        EXPECT_EQ(n, 77u) << c.what;
    }
    const auto all = detect(img, 96, 64, 0, 1.f);
    ASSERT_GE(all.size(), 2u);
    // The workspace, then the vote tables (caller's thread and pool), then
    // the line record, then one scratch per line.
    for (uint32_t workers : {1u, 4u}) {
        platform_set_workers(workers);
        for (uint32_t nth : {1u, 2u}) {
            orvt::LogCapture log;
            n = 77;
            platform_heap_refuse_nth(nth);
            orvHoughLineu8(img.data(), 96, 64, 0, 1.f, 8, &n, lines);
            platform_heap_refuse_all(0);
            EXPECT_EQ(n, 77u) << nth;
            EXPECT_TRUE(log.has("in: orvHoughLineu8")) << nth << log.dump();
        }
        orvt::LogCapture log;
        platform_heap_refuse_nth(3);
        orvHoughLineu8(img.data(), 96, 64, 0, 1.f, 8, &n, lines);
        platform_heap_refuse_all(0);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(log.has("in: mergeLineSegments")) << log.dump();
        log.clear();
        // The first line's scratch refused: joining goes on with the next
        // peak (the refused one stays free for the lines after it).
        platform_heap_refuse_nth(4);
        orvHoughLineu8(img.data(), 96, 64, 0, 1.f, 8, &n, lines);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("in: buildLineFromSegments"), 1u) << log.dump();
        EXPECT_GE(n, 1u);
    }
}

#if ORVIK_HAVE_OPENCV
// OpenCV's probabilistic transform finds the same lines of a clean scene
// (a sanity check of what is found: the methods differ).
TEST(HoughLineTest, OpenCvFindsTheSameLines) {
    // OpenCV on the test's thread (its thread pool is not ours to check).
    const int cvThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    const uint32_t w = 320, h = 240;
    const std::vector<TrueLine> truth = {{0, 30, 319, 200}, {200, 0, 120, 239}, {0, 120, 319, 120}};
    std::vector<uint8_t> img(size_t(w) * h, 0);
    for (const auto& l : truth) drawLine(img, w, h, w, l);
    const auto ours = detect(img, w, h, 0, 1.f);
    cv::Mat m(int(h), int(w), CV_8U, img.data());
    std::vector<cv::Vec4i> cvl;
    cv::HoughLinesP(m, cvl, 1, CV_PI / 180, 40, 30, 5);
    std::vector<orvHoughLine> theirs;
    for (const auto& v : cvl) theirs.push_back({float(v[0]), float(v[1]), float(v[2]), float(v[3])});
    for (size_t i = 0; i < truth.size(); ++i) {
        const double a = coverage(truth[i], ours, 2.f, 0.1473f), b = coverage(truth[i], theirs, 2.f, 0.1473f);
        EXPECT_GE(a, 0.75) << "line " << i;
        if (b > 0.5) {
            EXPECT_GE(a, b - 0.25) << "line " << i << " OpenCV " << b;
        }
    }
    cv::setNumThreads(cvThreads);
}
#endif

}  // namespace
