/*
 * Checks the version text the library writes into a caller's buffer.
 */
#include "orvik.h"
#include "orvt.h"

TEST(Smoke, Version) {
    char buf[16];
    orvGetVersion(buf, sizeof buf);
    EXPECT_STREQ(buf, "1.7.1");
}
