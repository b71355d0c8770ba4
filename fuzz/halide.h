// What the targets with Halide pipelines share: the legacy descriptor the
// _old_buffer_t forms take and the three forms of a pipeline's entry.
#pragma once

#include <cstdint>

#include "HalideRuntime.h"

// The legacy Halide descriptor the _old_buffer_t entries take (the
// interface declares it without its fields): a device handle, the host
// pointer, extent, stride and min of up to four dimensions, the element size
// and two dirty flags.
struct buffer_t {
    uint64_t dev;
    uint8_t* host;
    int32_t extent[4], stride[4], min[4], elem_size;
    bool host_dirty, dev_dirty;
    uint8_t pad[2];
};
static_assert(sizeof(buffer_t) == 72, "legacy descriptor layout");

namespace fz {

// P(buffers..., scalars...), P_argv(args) or P_old_buffer_t(legacy buffers...).
enum class Form { Plain, Argv, Legacy };

// The legacy form of b, whose first n (at most 4) dimensions are dim; of
// those beyond the first two, the ones b does not have get extent 0.
inline void toLegacy(buffer_t& l, const halide_buffer_t& b, const halide_dimension_t* dim, int n,
                     int32_t elemBytes) {
    l.host = b.host;
    for (int i = 0; i < n; ++i) {
        l.extent[i] = dim[i].extent;
        l.stride[i] = dim[i].stride;
        l.min[i] = dim[i].min;
    }
    for (int i = b.dimensions > 2 ? b.dimensions : 2; i < n; ++i) l.extent[i] = 0;
    l.elem_size = elemBytes;
}

}  // namespace fz
