// The kernel harness: every family registers its row kernels once, and one
// suite, one test case per Highway target, compares each with its reference
// over widths 1..300 and around every multiple of 128 up to 1024, at every
// offset the kernel accepts, with rows against inaccessible pages on both
// sides, canaries around the destination and edge values as well as random
// ones. Run a test binary with --kernel-bench to time each kernel on each
// target against its reference instead (bytes counted as sources read plus
// destination written).
//
//     static const orvt::KernelRegistrar kKernels({
//         {"AbsDiffu8ZAligned_wmu_asm", {1, 1}, 1, ref, impl},
//         ...
//     });
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace orvt {

// One row: src[i] holds width * srcBytes[i] bytes, dst width * dstBytes.
// A kernel that reads several rows of a source (KernelEntry::rows) gets its
// first row; the others follow at kernelRowStride.
using KernelRow = std::function<void(const uint8_t* const* src, uint8_t* dst, uint32_t width)>;

struct KernelEntry {
    std::string name;
    std::vector<uint32_t> srcBytes;  // bytes per width unit of each source
    uint32_t dstBytes = 1;           // bytes per width unit of the destination
    KernelRow ref;                   // the C form
    KernelRow impl;                  // the kernel under test
    uint32_t minWidth = 1;           // smallest width the kernel takes
    uint32_t widthStep = 1;          // widths are multiples of this
    uint32_t align = 1;              // every row's address a multiple of this (at most 128)
    bool inPlace = false;            // also run with the destination on the first source
    uint32_t rows = 1;               // rows of every source (the window of a neighbourhood kernel)
};

// The stride between the rows of a source of a multi-row kernel: the row's
// bytes rounded up to the kernel's alignment.
inline uint32_t kernelRowStride(uint32_t rowBytes, uint32_t align) { return (rowBytes + align - 1) / align * align; }

void registerKernels(std::initializer_list<KernelEntry> entries);
const std::vector<KernelEntry>& registeredKernels();

struct KernelRegistrar {
    explicit KernelRegistrar(std::initializer_list<KernelEntry> entries) { registerKernels(entries); }
};

// The benchmark mode of the test main.
int runKernelBench();

}  // namespace orvt
