// Until the Halide headers move beside the frame, the depth entries reach
// them here.
#include "../orv_halide.h"
