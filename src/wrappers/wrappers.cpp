/*
 * Compares a value with its minimum and logs the failed expression at the caller's line; nothing
 * is returned, so the caller carries on regardless.
 */
#include "wrappers.h"

#include "orv_log.h"

ORV_LOG_FILE("wrappers");

namespace orv {

void wrappersAssertAtLeast(uint32_t value, uint32_t minimum, int line, const char* expression) {
    if (value < minimum) ORV_LOG_AT(kOrvLogFile, line, 2, "%s@%d: %s\n", __FILE__, line, expression);
}

void wrappersAssertStride(uint32_t value, uint32_t minimum, int line, const char* expression) {
    if (value != 0) wrappersAssertAtLeast(value, minimum, line, expression);
}

}  // namespace orv
