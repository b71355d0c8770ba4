// What the library adds to the Halide runtime (runtime.cpp): the
// legacy buffer descriptor and its conversions, which the pipelines'
// _old_buffer_t entries use and Halide 14 no longer provides; the WMU lock
// entries that the strips run under; and the error report of the entries.
#pragma once

#include <cstdint>

#include "HalideRuntime.h"

extern "C" {

// Up to four dimensions; elem_size bytes per element; dev a device handle
// (none here).
typedef struct buffer_t {
    uint64_t dev;
    uint8_t* host;
    int32_t extent[4];
    int32_t stride[4];
    int32_t min[4];
    int32_t elem_size;
    bool host_dirty;
    bool dev_dirty;
    uint8_t _padding[10 - sizeof(void*)];
} buffer_t;

// Fills new_buf from old_buf. The caller has set new_buf's type, dimension
// count and dim array to what the pipeline expects; bits_override, when not
// 0, is the element width the pipeline expects. Fails (halide_error and a
// negative code) when old_buf is null, has a device handle, more than four
// dimensions are expected, or its element size differs.
int halide_upgrade_buffer_t(void* user_context, const char* name, const buffer_t* old_buf, halide_buffer_t* new_buf,
                            int bits_override);
// Writes the whole of new_buf back into old_buf.
int halide_downgrade_buffer_t(void* user_context, const char* name, const halide_buffer_t* new_buf, buffer_t* old_buf);
// Writes back only the device handle and the dirty flags.
int halide_downgrade_buffer_t_device_fields(void* user_context, const char* name, const halide_buffer_t* new_buf,
                                            buffer_t* old_buf);

// The WMU lock of the calling thread: vector length 128 or 64. Returns the
// granted length, or a negative value after reporting through halide_error.
int halide_ostrel_wmu_lock(void* user_context, int vlen);
// Releases the lock; obj is any non-null object.
int halide_ostrel_wmu_unlock_as_destructor(void* user_context, void* obj);

}  // extern "C"

namespace orv {

// Formats the message, reports it through halide_error and returns code.
int halideFail(void* user_context, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace orv
