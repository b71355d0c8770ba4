/* The absolute difference of two small images, through the installed library. */
#include <stdio.h>
#include <string.h>

#include <orvik.h>

/* Fills two images with wrapping patterns, takes their absolute difference through the library,
   and checks each pixel against a plain calculation, returning 1 at the first mismatch. */
int main(void) {
    enum { W = 300, H = 40 };
    static uint8_t a[W * H], b[W * H], d[W * H];
    for (int i = 0; i < W * H; ++i) {
        a[i] = (uint8_t)(i * 7);
        b[i] = (uint8_t)(i * 13);
    }
    orvAbsDiffu8(a, b, W, H, W, d, W);
    for (int i = 0; i < W * H; ++i) {
        /* At i = 37, a is 3 and b is 225, so 222 is expected. */
        const int want = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d[i] != want) {
            printf("hello: pixel %d is %d, expected %d\n", i, d[i], want);
            return 1;
        }
    }
    char version[16];
    orvGetVersion(version, sizeof version);
    printf("hello: orvik %s, %dx%d absolute difference correct\n", version, W, H);
    return 0;
}
