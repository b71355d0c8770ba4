// The Halide launchers' header, reached from the channel entries by its
// name until it moves beside the frame's Halide machinery.
#pragma once

#include "../orv_halide.h"
