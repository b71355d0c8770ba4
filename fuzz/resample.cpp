// Fuzz target of the resample area: each input is one call of one exported
// function of include/orvik/resample/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index. While the area grows the table keeps a section per
// family, and an entry added inside it moves the later ones: the seed corpus
// is then written again (fuzz/make-corpus).
#include <cstdlib>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;

// ---- shapes shared by the families ----

const std::vector<Entry> kEntries = {
    // ---- scaling by two and four, Gaussian scaling ----

    // ---- pyramids ----

    // ---- up-sampling ----

    // ---- general and arbitrary scaling ----

    // ---- remapping ----

    // ---- area and polyphase scaling ----

    // ---- warps ----

    // ---- affine 8x8 patches ----

    // ---- rotation ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries.data(), kEntries.size(), kKnown, std::size(kKnown), data, size);
}
