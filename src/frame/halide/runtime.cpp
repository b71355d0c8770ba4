// Hooks of the Halide runtime that the pipelines run under.
//
// halide_do_par_for runs a pipeline's row strips one after another on the
// calling thread, each holding the WMU in 128-byte mode. halide_error sends
// the runtime's errors to the log; the errors come back to the caller as
// return codes, nothing aborts. The legacy-buffer conversions and the WMU
// lock entries complete the runtime.
//
// These strong definitions replace the runtime's weak ones. The pipeline
// entries report through halideFail, so every link that uses a pipeline
// also takes these hooks, before the runtime's archive is searched.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime_hooks.h"
#include "orv_log.h"
#include "ostrel.h"

ORV_LOG_FILE("orvikHalideRuntime");

namespace {

constexpr int kLockMode64 = 1;
constexpr int kLockMode128 = 2;

}  // namespace

int orv::halideFail(void* user_context, int code, const char* fmt, ...) {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    halide_error(user_context, text);
    return code;
}

extern "C" {

void halide_error(void* user_context, const char* msg) {
    // The runtime's messages end with a newline; the log adds its own.
    const size_t n = msg ? std::strlen(msg) : 0;
    const int len = int(n && msg[n - 1] == '\n' ? n - 1 : n);
    ORV_LOG(4, "Halide error: %.*s", len, msg ? msg : "");
}

int halide_ostrel_wmu_lock(void* user_context, int vlen) {
    const int mode = vlen == 128 ? kLockMode128 : vlen == 64 ? kLockMode64 : 0;
    if (!mode) return orv::halideFail(user_context, halide_error_code_generic_error, "No %d-byte WMU mode", vlen);
    const int granted = ostrel_wmu_lock(mode);
    if (granted <= 0)
        return orv::halideFail(user_context, granted < 0 ? granted : halide_error_code_generic_error,
                               "WMU could not be locked in %d-byte mode: %d", vlen, granted);
    return granted;
}

int halide_ostrel_wmu_unlock_as_destructor(void* user_context, void* obj) {
    ostrel_wmu_unlock_as_destructor();
    return 0;
}

// Strip i of size runs under its own WMU lock. A strip whose lock fails
// still runs (the pipeline code needs no WMU context on this host; the
// failure is logged by the lock); the first strip that fails ends the loop
// and its code is the result.
int halide_do_par_for(void* user_context, halide_task_t task, int min, int size, uint8_t* closure) {
    for (int i = min; i < min + size; ++i) {
        int held = halide_ostrel_wmu_lock(user_context, 128) > 0;
        const int result = task(user_context, i, closure);
        if (held) halide_ostrel_wmu_unlock_as_destructor(user_context, &held);
        if (result) return result;
    }
    return 0;
}

int halide_upgrade_buffer_t(void* user_context, const char* name, const buffer_t* old_buf, halide_buffer_t* new_buf,
                            int bits_override) {
    if (!old_buf || !new_buf) return halide_error_buffer_argument_is_null(user_context, name);
    if (old_buf->dev)
        return orv::halideFail(user_context, halide_error_code_no_device_interface, "Buffer %s has a device handle",
                               name ? name : "");
    if (new_buf->dimensions < 0 || new_buf->dimensions > 4 || (new_buf->dimensions && !new_buf->dim))
        return orv::halideFail(user_context, halide_error_code_bad_dimensions,
                               "Buffer %s: %d dimensions, a legacy buffer holds at most 4", name ? name : "",
                               new_buf->dimensions);
    if (bits_override) new_buf->type.bits = uint8_t(bits_override);
    if (old_buf->elem_size != int32_t(new_buf->type.bytes()))
        return orv::halideFail(user_context, halide_error_code_bad_type, "Buffer %s has %d-byte elements, not %d",
                               name ? name : "", old_buf->elem_size, int(new_buf->type.bytes()));
    new_buf->host = old_buf->host;
    new_buf->device = 0;
    new_buf->device_interface = nullptr;
    new_buf->flags = 0;
    new_buf->set_host_dirty(old_buf->host_dirty);
    new_buf->set_device_dirty(old_buf->dev_dirty);
    for (int i = 0; i < new_buf->dimensions; ++i)
        new_buf->dim[i] = halide_dimension_t(old_buf->min[i], old_buf->extent[i], old_buf->stride[i]);
    return 0;
}

int halide_downgrade_buffer_t(void* user_context, const char* name, const halide_buffer_t* new_buf, buffer_t* old_buf) {
    if (!old_buf || !new_buf) return halide_error_buffer_argument_is_null(user_context, name);
    if (new_buf->dimensions < 0 || new_buf->dimensions > 4)
        return orv::halideFail(user_context, halide_error_code_bad_dimensions,
                               "Buffer %s: %d dimensions, a legacy buffer holds at most 4", name ? name : "",
                               new_buf->dimensions);
    std::memset(old_buf, 0, sizeof *old_buf);
    old_buf->host = new_buf->host;
    for (int i = 0; i < new_buf->dimensions; ++i) {
        old_buf->min[i] = new_buf->dim[i].min;
        old_buf->extent[i] = new_buf->dim[i].extent;
        old_buf->stride[i] = new_buf->dim[i].stride;
    }
    old_buf->elem_size = int32_t(new_buf->type.bytes());
    return halide_downgrade_buffer_t_device_fields(user_context, name, new_buf, old_buf);
}

int halide_downgrade_buffer_t_device_fields(void* user_context, const char* name, const halide_buffer_t* new_buf,
                                            buffer_t* old_buf) {
    if (!old_buf || !new_buf) return halide_error_buffer_argument_is_null(user_context, name);
    old_buf->host_dirty = new_buf->host_dirty();
    old_buf->dev_dirty = new_buf->device_dirty();
    old_buf->dev = new_buf->device;
    return 0;
}

}  // extern "C"
