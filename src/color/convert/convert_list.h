// The lists of the colour conversions: one line per exported function, its
// name and its layouts. The entries, the C forms and the tests expand them.
#pragma once

// X(name, packed source, sampling) with a planar / pseudo-planar destination.
#define ORV_COLOR_RGB_TO_PLANAR(X) \
    X(orvColorRGB565ToYCbCr444Planaru8, kRGB565, S444) \
    X(orvColorRGB565ToYCbCr422Planaru8, kRGB565, S422) \
    X(orvColorRGB565ToYCbCr420Planaru8, kRGB565, S420) \
    X(orvColorRGB888ToYCbCr444Planaru8, kRGB888, S444) \
    X(orvColorRGB888ToYCbCr422Planaru8, kRGB888, S422) \
    X(orvColorRGB888ToYCbCr420Planaru8, kRGB888, S420) \
    X(orvColorRGBA8888ToYCbCr444Planaru8, kRGBA8888, S444) \
    X(orvColorRGBA8888ToYCbCr422Planaru8, kRGBA8888, S422) \
    X(orvColorRGBA8888ToYCbCr420Planaru8, kRGBA8888, S420)
#define ORV_COLOR_RGB_TO_PSEUDO(X) \
    X(orvColorRGB565ToYCbCr444PseudoPlanaru8, kRGB565, S444) \
    X(orvColorRGB565ToYCbCr422PseudoPlanaru8, kRGB565, S422) \
    X(orvColorRGB565ToYCbCr420PseudoPlanaru8, kRGB565, S420) \
    X(orvColorRGB888ToYCbCr444PseudoPlanaru8, kRGB888, S444) \
    X(orvColorRGB888ToYCbCr422PseudoPlanaru8, kRGB888, S422) \
    X(orvColorRGB888ToYCbCr420PseudoPlanaru8, kRGB888, S420) \
    X(orvColorRGBA8888ToYCbCr444PseudoPlanaru8, kRGBA8888, S444) \
    X(orvColorRGBA8888ToYCbCr422PseudoPlanaru8, kRGBA8888, S422) \
    X(orvColorRGBA8888ToYCbCr420PseudoPlanaru8, kRGBA8888, S420)

// X(name, sampling, red-first output) from a planar / pseudo-planar source; the
// output's packing is the blue-first BGR form, and `row` names its 4:2:x row.
#define ORV_COLOR_PLANAR_TO_RGB(X) \
    X(orvColorYCbCr444PlanarToRGB565u8, S444, kBGR565, "yyuvp2bgr565") \
    X(orvColorYCbCr444PlanarToRGB888u8, S444, kBGR888, "yyuvp2bgr888") \
    X(orvColorYCbCr444PlanarToRGBA8888u8, S444, kBGRA8888, "yyuvp2bgra") \
    X(orvColorYCbCr422PlanarToRGB565u8, S422, kBGR565, "yyuvp2bgr565") \
    X(orvColorYCbCr422PlanarToRGB888u8, S422, kBGR888, "yyuvp2bgr888") \
    X(orvColorYCbCr422PlanarToRGBA8888u8, S422, kBGRA8888, "yyuvp2bgra") \
    X(orvColorYCbCr420PlanarToRGB565u8, S420, kBGR565, "yyuvp2bgr565") \
    X(orvColorYCbCr420PlanarToRGB888u8, S420, kBGR888, "yyuvp2bgr888") \
    X(orvColorYCbCr420PlanarToRGBA8888u8, S420, kBGRA8888, "yyuvp2bgra")
#define ORV_COLOR_PSEUDO_TO_RGB(X) \
    X(orvColorYCbCr444PseudoPlanarToRGB565u8, S444, kBGR565, "yyuv2bgr565") \
    X(orvColorYCbCr444PseudoPlanarToRGB888u8, S444, kBGR888, "yyuv2bgr888") \
    X(orvColorYCbCr444PseudoPlanarToRGBA8888u8, S444, kBGRA8888, "yyuv2bgra") \
    X(orvColorYCbCr422PseudoPlanarToRGB565u8, S422, kBGR565, "yyuv2bgr565") \
    X(orvColorYCbCr422PseudoPlanarToRGB888u8, S422, kBGR888, "yyuv2bgr888") \
    X(orvColorYCbCr422PseudoPlanarToRGBA8888u8, S422, kBGRA8888, "yyuv2bgra") \
    X(orvColorYCbCr420PseudoPlanarToRGB565u8, S420, kBGR565, "yyuv2bgr565") \
    X(orvColorYCbCr420PseudoPlanarToRGB888u8, S420, kBGR888, "yyuv2bgr888") \
    X(orvColorYCbCr420PseudoPlanarToRGBA8888u8, S420, kBGRA8888, "yyuv2bgra")

// X(name, source packing, destination packing): both blue-first.
#define ORV_COLOR_REPACK(X) \
    X(orvColorRGB565ToRGB888u8, kRGB565, kRGB888) \
    X(orvColorRGB565ToBGR888u8, kRGB565, kBGR888) \
    X(orvColorRGB565ToRGBA8888u8, kRGB565, kRGBA8888) \
    X(orvColorRGB565ToBGRA8888u8, kRGB565, kBGRA8888) \
    X(orvColorRGB565ToBGR565u8, kRGB565, kBGR565) \
    X(orvColorRGB888ToRGB565u8, kRGB888, kRGB565) \
    X(orvColorRGB888ToBGR565u8, kRGB888, kBGR565) \
    X(orvColorRGB888ToRGBA8888u8, kRGB888, kRGBA8888) \
    X(orvColorRGB888ToBGRA8888u8, kRGB888, kBGRA8888) \
    X(orvColorRGB888ToBGR888u8, kRGB888, kBGR888) \
    X(orvColorRGBA8888ToRGB565u8, kRGBA8888, kRGB565) \
    X(orvColorRGBA8888ToBGR565u8, kRGBA8888, kBGR565) \
    X(orvColorRGBA8888ToRGB888u8, kRGBA8888, kRGB888) \
    X(orvColorRGBA8888ToBGR888u8, kRGBA8888, kBGR888) \
    X(orvColorRGBA8888ToBGRA8888u8, kRGBA8888, kBGRA8888)

// X(name, source sampling, destination sampling) by the two layouts' kinds.
#define ORV_COLOR_PLANAR_TO_PLANAR(X) \
    X(orvColorYCbCr444PlanarToYCbCr422Planaru8, S444, S422) \
    X(orvColorYCbCr444PlanarToYCbCr420Planaru8, S444, S420) \
    X(orvColorYCbCr422PlanarToYCbCr444Planaru8, S422, S444) \
    X(orvColorYCbCr422PlanarToYCbCr420Planaru8, S422, S420) \
    X(orvColorYCbCr420PlanarToYCbCr444Planaru8, S420, S444) \
    X(orvColorYCbCr420PlanarToYCbCr422Planaru8, S420, S422)
#define ORV_COLOR_PLANAR_TO_PSEUDO(X) \
    X(orvColorYCbCr444PlanarToYCbCr444PseudoPlanaru8, S444, S444) \
    X(orvColorYCbCr444PlanarToYCbCr422PseudoPlanaru8, S444, S422) \
    X(orvColorYCbCr444PlanarToYCbCr420PseudoPlanaru8, S444, S420) \
    X(orvColorYCbCr422PlanarToYCbCr444PseudoPlanaru8, S422, S444) \
    X(orvColorYCbCr422PlanarToYCbCr422PseudoPlanaru8, S422, S422) \
    X(orvColorYCbCr422PlanarToYCbCr420PseudoPlanaru8, S422, S420) \
    X(orvColorYCbCr420PlanarToYCbCr444PseudoPlanaru8, S420, S444) \
    X(orvColorYCbCr420PlanarToYCbCr422PseudoPlanaru8, S420, S422) \
    X(orvColorYCbCr420PlanarToYCbCr420PseudoPlanaru8, S420, S420)
#define ORV_COLOR_PSEUDO_TO_PSEUDO(X) \
    X(orvColorYCbCr444PseudoPlanarToYCbCr422PseudoPlanaru8, S444, S422) \
    X(orvColorYCbCr444PseudoPlanarToYCbCr420PseudoPlanaru8, S444, S420) \
    X(orvColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8, S422, S444) \
    X(orvColorYCbCr422PseudoPlanarToYCbCr420PseudoPlanaru8, S422, S420) \
    X(orvColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8, S420, S444) \
    X(orvColorYCbCr420PseudoPlanarToYCbCr422PseudoPlanaru8, S420, S422)
#define ORV_COLOR_PSEUDO_TO_PLANAR(X) \
    X(orvColorYCbCr444PseudoPlanarToYCbCr444Planaru8, S444, S444) \
    X(orvColorYCbCr444PseudoPlanarToYCbCr422Planaru8, S444, S422) \
    X(orvColorYCbCr444PseudoPlanarToYCbCr420Planaru8, S444, S420) \
    X(orvColorYCbCr422PseudoPlanarToYCbCr444Planaru8, S422, S444) \
    X(orvColorYCbCr422PseudoPlanarToYCbCr422Planaru8, S422, S422) \
    X(orvColorYCbCr422PseudoPlanarToYCbCr420Planaru8, S422, S420) \
    X(orvColorYCbCr420PseudoPlanarToYCbCr444Planaru8, S420, S444) \
    X(orvColorYCbCr420PseudoPlanarToYCbCr422Planaru8, S420, S422) \
    X(orvColorYCbCr420PseudoPlanarToYCbCr420Planaru8, S420, S420)
