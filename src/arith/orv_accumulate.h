// The accumulation family's private header at its former place, for the
// Halide launcher that still includes it by this name.
#pragma once

#include "accumulate/accumulate.h"
