/* Shapes and segmentation. */
#ifndef ORVIK_SHAPE_H
#define ORVIK_SHAPE_H

#include "types.h"

#endif
