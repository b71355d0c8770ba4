// Log routing, shared by the three test binaries that run against the full
// platform, the platform without MUV_debug_runtime and the platform without
// both formatted loggers.
#include <string>

#include "orvik.h"
#include "orvt.h"
#include "wrappers/wrappers.h"

namespace {

// Makes library calls while a LogCapture records, then compares the level, logger, text and file
// of what arrived. The tests ask the platform at run time which formatted loggers it has and
// choose their expectations from that: runtime traces and notes are dropped when the v2 logger
// exists without the runtime one, while reports get through in each configuration. The Via numbers
// have to match the via field of a captured record.
enum Via { kPlain = 0, kV2 = 1, kRuntime = 2 };

class LogRouting : public orvt::PlatformTest {};

// An entry trace (runtime 1), a note (runtime 2) and a plain report (2).
TEST_F(LogRouting, TracesNotesAndReports) {
    float a[16 * 16] = {}, d[16 * 16];
    orvt::LogCapture log;
    orvAbsDifff32(a, a, 16, 16, 0, d, 0);
    orv_err_printf("someFunction", 77);
    const auto recs = log.records();
    const bool v2 = platform_has_debug_v2(), rt = platform_has_debug_runtime();
    if (v2 && rt) {
        ASSERT_EQ(recs.size(), 3u) << log.dump();
        EXPECT_EQ(recs[0].level, 1);
        EXPECT_EQ(recs[0].via, kRuntime);
        EXPECT_EQ(recs[1].level, 2);
        EXPECT_EQ(recs[1].via, kRuntime);
        EXPECT_STREQ(recs[1].text, "orvAbsDifff32 Multi threaded implemenation ");
    } else if (v2) {
        // Without the runtime logger, traces and notes are dropped; reports still appear.
        ASSERT_EQ(recs.size(), 1u) << log.dump();
    } else {
        // Without the formatted loggers everything reaches MUV_debug formatted,
        // runtime messages with their level plus 32.
        ASSERT_EQ(recs.size(), 3u) << log.dump();
        EXPECT_EQ(recs[0].level, 33);
        EXPECT_EQ(recs[0].via, kPlain);
        // rfind from position 0 can match only at the start, so this is a prefix test and what
        // follows src1= is left unchecked.
        EXPECT_EQ(std::string(recs[0].text).rfind("orvAbsDifff32:src1=", 0), 0u) << recs[0].text;
        EXPECT_EQ(recs[1].level, 34);
        EXPECT_STREQ(recs[1].text, "orvAbsDifff32 Multi threaded implemenation ");
        EXPECT_STREQ(recs[1].file, "orvikAbsDiffZ.cpp");
    }
    // The report is logged last, so it is the last record in all three branches, and the size
    // asserts above end the test before back() could meet an empty list.
    const auto& report = recs.back();
    EXPECT_EQ(report.level, 2);
    EXPECT_EQ(report.via, v2 ? kV2 : kPlain);
    EXPECT_STREQ(report.text, "Assert failure encountered at line no. 77 in: someFunction");
    EXPECT_STREQ(report.file, "orvikUtilsZ.cpp");
}

// A long message is cut to 255 characters by the fallback formatter.
TEST_F(LogRouting, LongMessages) {
    // The fixed text before the name takes 45 characters, so the full message has 345 and the cut
    // to 255 keeps 210 of the name.
    const std::string name(300, 'n');
    orvt::LogCapture log;
    orv_err_printf(name.c_str(), 1);
    ASSERT_EQ(log.count(""), 1u);
    const std::string text = log.records()[0].text;
    if (platform_has_debug_v2())
        EXPECT_EQ(text, "Assert failure encountered at line no. 1 in: " + name);
    else
        EXPECT_EQ(text, ("Assert failure encountered at line no. 1 in: " + name).substr(0, 255));
}

TEST_F(LogRouting, WrappersAssertions) {
    orvt::LogCapture log;
    orv::wrappersAssertStride(0, 16, 10, "stride >= 16");
    EXPECT_EQ(log.count(""), 0u);
    orv::wrappersAssertStride(10, 16, 11, "stride >= 16");
    orv::wrappersAssertAtLeast(0, 16, 12, "width >= 16");
    orv::wrappersAssertAtLeast(16, 16, 13, "width >= 16");
    const auto recs = log.records();
    ASSERT_EQ(recs.size(), 2u) << log.dump();
    EXPECT_EQ(recs[0].level, 2);
    EXPECT_EQ(recs[0].line, 11);
    EXPECT_STREQ(recs[0].file, "wrappers.cpp");
    const std::string t = recs[0].text;
    EXPECT_NE(t.find("src/wrappers/wrappers.cpp@11: stride >= 16\n"), std::string::npos) << t;
    EXPECT_NE(std::string(recs[1].text).find("@12: width >= 16\n"), std::string::npos);
}

TEST_F(LogRouting, ControlCallsAndTheirTexts) {
    orvt::LogCapture log;
    EXPECT_EQ(orvSetOperationModeExt(0), 0);
    EXPECT_EQ(orvSetOperationModeExt(1), 0);
    EXPECT_EQ(orvSetOperationModeExt(2), 1);
    orvCleanUp();
    // Traces go missing only with v2 present and runtime absent; without v2 they fall back to the
    // plain logger and still count.
    const bool traces = !platform_has_debug_v2() || platform_has_debug_runtime();
    EXPECT_EQ(log.count("orvSetOperationMode:mode=-2147482624"), traces ? 1u : 0u) << log.dump();
    EXPECT_EQ(log.count("orvSetOperationMode:mode=-2147483616"), traces ? 1u : 0u);
    EXPECT_EQ(log.count("orvCleanUp:"), traces ? 1u : 0u);
    // These three reports come from the rejected mode 2 and do not depend on traces, since reports
    // are level 2 on either logger.
    EXPECT_EQ(log.count("Failed in orvSetOperationModeExt. Please select appropriate option for mode to "
                        "orvSetOperationModeExt based on the target of interest", 2), 1u);
    EXPECT_EQ(log.count("For mobile targets, orvSetOperationModeExt supports only ORVIK_OP_EXT_ZDSP and "
                        "ORVIK_OP_EXT_GPU options", 2), 1u);
    EXPECT_EQ(log.count("For non mobile targets(IOT or TKR), orvSetOperationModeExt supports ORVIK_OP_EXT_ZDSP, "
                        "ORVIK_OP_EXT_GPU, ORVIK_OP_EXT_PDSP, ORVIK_OP_EXT_KDSP and ORVIK_OP_EXT_RDSP  options", 2), 1u);
}

}  // namespace
