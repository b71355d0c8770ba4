/* Pixel arithmetic, statistics and transforms. */
#ifndef ORVIK_ARITH_H
#define ORVIK_ARITH_H

#include "types.h"
#include "arith/absdiff.h"
#include "arith/addsub.h"
#include "arith/accumulate.h"
#include "arith/multiply.h"
#include "arith/halide.h"
#include "arith/transpose.h"
#include "arith/flip.h"
#include "arith/minmax.h"
#include "arith/interleave.h"
#include "arith/average.h"
#include "arith/imagediff.h"
#include "arith/channel.h"
#include "arith/bitcount.h"
#include "arith/bitwise.h"
#include "arith/depth.h"
#include "arith/magphase.h"
#include "arith/integral.h"
#include "arith/stats.h"
#include "arith/histogram.h"
#include "arith/setelements.h"
#include "arith/wavelet.h"
#include "arith/dct.h"
#include "arith/fft.h"

#endif
