/*
 * Checks how a severity, class id, error code and detail become the caption, text and icon of a
 * report, and how an object's use count decides between silent destruction and a warning. The
 * headless platform records reports, and the tests read the records back. Those records and the
 * resourceModule pointer are global, so the fixture resets both before a test and clears the
 * pointer afterwards. A test that provokes a second report has to clear the first before it calls
 * OnlyReport again.
 */
#include "core/object.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"

namespace {

class ObjectTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        resourceModule = nullptr;
    }
    void TearDown() override { resourceModule = nullptr; }

    // The one report the call under test showed.
    static headless::ReportRecord OnlyReport() {
        const auto& reports = headless::Reports();
        // EXPECT is used because gtest's ASSERT macros need a void function. The test therefore
        // runs on after a wrong count, and the blank record below keeps back() from being called
        // on an empty list.
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? headless::ReportRecord{} : reports.back();
    }
};

struct ReportCase {
    const char* name;
    Severity severity;
    ClassId id;
    ErrorCode code;
    const char* detail;
    const char* caption;
    std::string text;
    uint32_t icon;
};

// Severities 0, 1 and 2 give the stop, question and exclamation icons; 7 and -1 both end at the
// information icon. A null detail adds nothing, while an empty one still adds the colon. The cut
// row passes 60 characters, of which the 40 digits remain and the 20 letters go.
const ReportCase kReportCases[] = {
    {"unknown_class", 0, 25, 1, nullptr, "Unknown Object", "Out of memory", platform::kIconStop},
    {"unknown_code", 7, 3, 99, nullptr, "mFile", "Unknown Error", platform::kIconInformation},
    {"detail_after_colon", 0, 13, 19, "POSX", "mSprite", "Missing parameter:POSX",
     platform::kIconStop},
    {"code_0_detail_alone", 2, 0, 0, "abc", "mObject", "abc", platform::kIconExclamation},
    {"question", 1, 19, 21, nullptr, "mSpriteGroup", "Bad ProgInst Value", platform::kIconQuestion},
    {"negative_ids", -1, -1, -1, "d", "Unknown Object", "Unknown Error:d",
     platform::kIconInformation},
    {"first_out_of_range", 0, 21, 22, nullptr, "Unknown Object", "Unknown Error",
     platform::kIconStop},
    {"detail_cut_to_40", 0, 3, 5, "0123456789012345678901234567890123456789ABCDEFGHIJKLMNOPQRST",
     "mFile", "File open error:0123456789012345678901234567890123456789", platform::kIconStop},
    {"empty_detail", 0, 3, 5, "", "mFile", "File open error:", platform::kIconStop},
};

class ReportTableTest : public ObjectTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTableTest, CaptionTextAndIcon) {
    const ReportCase& c = GetParam();
    mObject object;
    object.Report(c.severity, c.id, c.code, c.detail);
    headless::ReportRecord shown = OnlyReport();
    EXPECT_EQ(shown.caption, c.caption);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.icon, c.icon);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportTableTest, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& param) {
                             // gtest builds the test's name from this, so names in the table must
                             // be unique and hold just letters, digits and underscores.
                             return param.param.name;
                         });

TEST_F(ObjectTest, ErrorAndWarningPickTheirSeverity) {
    mObject object;
    // The answer is handed back through Error and Warning, so both calls must return this 7.
    headless::SetReportAnswer(7);
    EXPECT_EQ(object.Error(kClassBitmap, kErrorNoDC), 7);
    EXPECT_EQ(object.Warning(kClassImageFlic, kErrorBadChunkType, "a.flc"), 7);
    const auto& reports = headless::Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].caption, "mBitmap");
    EXPECT_EQ(reports[0].text, "Can't get a DC");
    EXPECT_EQ(reports[0].icon, platform::kIconStop);
    EXPECT_EQ(reports[1].caption, "mImageFlic");
    EXPECT_EQ(reports[1].text, "Bad chunk type:a.flc");
    EXPECT_EQ(reports[1].icon, platform::kIconExclamation);
}

TEST_F(ObjectTest, StringResourcesOverrideCaptionAndText) {
    headless::SetString(headless::TestModule(), stringIdBase + 1, "Eins");
    // Without the module assigned, the built-in tables speak.
    ReportFailure(0, 1, 1, nullptr);
    EXPECT_EQ(OnlyReport().caption, "mBitmap");
    headless::ClearReports();

    resourceModule = headless::TestModule();
    ReportFailure(0, 1, 1, "x");  // one resource: caption of class 1 and text of error 1
    headless::ReportRecord shown = OnlyReport();
    EXPECT_EQ(shown.caption, "Eins");
    EXPECT_EQ(shown.text, "Eins:x");
    headless::ClearReports();

    // Ids without a string fall back to the tables.
    ReportFailure(0, 3, 5, nullptr);
    shown = OnlyReport();
    EXPECT_EQ(shown.caption, "mFile");
    EXPECT_EQ(shown.text, "File open error");
}

TEST_F(ObjectTest, OverridesAreCutTo39Characters) {
    // The two limits differ: the override of 60 characters is cut to 39, the detail of 44 to 40.
    // With the colon the text is 39 + 1 + 40 = 80 characters long.
    const std::string longText(60, 'w');
    headless::SetString(headless::TestModule(), stringIdBase + 6, longText);
    resourceModule = headless::TestModule();
    ReportFailure(0, 6, 6, "0123456789012345678901234567890123456789tail");
    headless::ReportRecord shown = OnlyReport();
    EXPECT_EQ(shown.caption, std::string(39, 'w'));
    EXPECT_EQ(shown.text, std::string(39, 'w') + ":0123456789012345678901234567890123456789");
}

TEST_F(ObjectTest, OverrideOfCodeZeroStillTakesAColon) {
    // The built-in text of code 0 is empty, so there the detail stands without a colon. An
    // override gives the code a text, and the colon returns.
    headless::SetString(headless::TestModule(), stringIdBase + 0, "Zero");
    resourceModule = headless::TestModule();
    ReportFailure(2, 0, 0, "abc");
    EXPECT_EQ(OnlyReport().text, "Zero:abc");
}

// Counts its destruction, so a test can tell it really went.
struct Probe : mObject {
    explicit Probe(int* counter) : destroyed(counter) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
};

TEST_F(ObjectTest, DestroyingAnObjectInUseWarnsOnce) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    // Setting the count by hand stands for two holders that have not let go. The delete still goes
    // through; the count leads to a warning and does not stop it.
    probe->useCount = 2;
    delete probe;
    EXPECT_EQ(destroyed, 1);
    headless::ReportRecord shown = OnlyReport();
    EXPECT_EQ(shown.caption, "mObject");
    EXPECT_EQ(shown.text, "Still in use");
    EXPECT_EQ(shown.icon, platform::kIconExclamation);
}

TEST_F(ObjectTest, LastReleaseDestroysSilently) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    EXPECT_EQ(probe->useCount, 0);
    Use(probe);
    Use(probe);
    // The count goes 0, 1, 2, then 1 here and 0 at the next Release, which deletes the probe.
    // After that, only the counter outside the object may be read.
    Release(probe);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->useCount, 1);
    Release(probe);
    EXPECT_EQ(destroyed, 1);
    Use(nullptr);
    Release(nullptr);
    EXPECT_TRUE(headless::Reports().empty());
}

// Several framework bases share one root: one counter, one report on destruction.
struct FirstPart : virtual mObject {};
struct SecondPart : virtual mObject {};
struct Both : FirstPart, SecondPart {};

TEST_F(ObjectTest, SharedRootHasOneCounter) {
    auto* both = new Both;
    FirstPart& first = *both;
    SecondPart& second = *both;
    // Written through one base and read through the other: without virtual inheritance the second
    // part would have a root of its own and still read 0.
    first.useCount = 1;
    EXPECT_EQ(second.useCount, 1);
    delete both;
    EXPECT_EQ(headless::Reports().size(), 1u);
}

}  // namespace
