/*
 * Maps option 0 or 1 to a mode word and passes it to orvSetOperationMode; another option is logged
 * and refused without that call.
 */
#include "orv_log.h"
#include "orvik/frame/control.h"

ORV_LOG_FILE("orvikExt");

extern "C" ORVIK_API orvStatus orvSetOperationModeExt(uint32_t option) {
    static constexpr char kName[] = "orvSetOperationModeExt";
    if (option == 0 || option == 1) {
        const uint32_t mode = option == 0 ? 0x80000400u : 0x80000020u;
        // Folds the result to two values: whatever is not ORV_SUCCESS reaches the caller as
        // ORV_FAILURE.
        return orvSetOperationMode(mode) == ORV_SUCCESS ? ORV_SUCCESS : ORV_FAILURE;
    }
    ORV_LOG(2, "Failed in %s. Please select appropriate option for mode to %s based on the target of interest", kName, kName);
    ORV_LOG(2, "For mobile targets, %s supports only ORVIK_OP_EXT_ZDSP and ORVIK_OP_EXT_GPU options", kName);
    ORV_LOG(2,
            "For non mobile targets(IOT or TKR), %s supports ORVIK_OP_EXT_ZDSP, ORVIK_OP_EXT_GPU, ORVIK_OP_EXT_PDSP, "
            "ORVIK_OP_EXT_KDSP and ORVIK_OP_EXT_RDSP  options",
            kName);
    return ORV_FAILURE;
}
