/*
 * Sends failed checks and the version to the log; setting the mode or cleaning up only logs the
 * call and changes no state here.
 */
#include <cstring>

#include "orv_log.h"
#include "orvik/frame/control.h"

ORV_LOG_FILE("orvikUtilsZ");

namespace {
constexpr char kVersion[] = "1.7.1";
}

extern "C" {

ORVIK_API void orv_err_printf(const char* functionName, int line) {
    ORV_LOG(2, "Assert failure encountered at line no. %d in: %s", line, functionName);
}

ORVIK_API void orvGetVersion(char* buffer, uint32_t length) {
    ORV_LOG(2, "Orvik Version: %s\n", kVersion);
    if (!buffer) return;
    // The size counts the terminator: "1.7.1" needs 6 bytes, and a length of 5 yields five zeros.
    if (length < sizeof kVersion) {
        std::memset(buffer, 0, length);
        return;
    }
    std::memcpy(buffer, kVersion, sizeof kVersion);
}

ORVIK_API orvStatus orvSetOperationMode(uint32_t mode) {
    ORV_LOG_RT(1, "%s:mode=%d", "orvSetOperationMode", (int)mode);
    return ORV_SUCCESS;
}

ORVIK_API void orvCleanUp(void) { ORV_LOG_RT(1, "%s:", "orvCleanUp"); }

}
