#include "base/string_table.h"

#include <gtest/gtest.h>

namespace {

// The texts the operator sees in the display's context menu and its messages.
TEST(StringTable, TheDisplayMenusTexts)
{
    EXPECT_STREQ(LoadSfpString(IDS_COPY_PICTURE), "&Copy Picture");
    EXPECT_STREQ(LoadSfpString(IDS_SAVE_PICTURE), "Save &Picture...");
    EXPECT_STREQ(LoadSfpString(IDS_SAVE_READING), "Save &Reading...");
    EXPECT_STREQ(LoadSfpString(IDS_PNG_FILES), "PNG pictures (*.png)|*.png");
    EXPECT_STREQ(LoadSfpString(IDS_CSV_FILES), "CSV files (*.csv)|*.csv");
    EXPECT_STREQ(LoadSfpString(IDS_SAVE_FAILED), "Could not save %s: %s.");
    EXPECT_STREQ(LoadSfpString(IDS_COPY_FAILED), "Could not put the picture on the clipboard.");
    EXPECT_STREQ(LoadSfpString(IDS_PERIOD_UNKNOWN),
                 "The sample period of the last reading is no longer known.  Take a reading again, "
                 "then save it.");
    EXPECT_STREQ(LoadSfpString(IDS_PNG_FAILED), "the picture could not be made into a PNG file");
    EXPECT_STREQ(LoadSfpString(4242), "");
}

TEST(StringTable, FormatsPutEachArgumentInTurnAndNeverReadThemAsFormats)
{
    EXPECT_EQ(FormatSfpString(IDS_SAVE_FAILED, {"/tmp/a%s.csv", "Permission denied"}),
              "Could not save /tmp/a%s.csv: Permission denied.");
    EXPECT_EQ(FormatSfpString(IDS_INSTR_REPORTS_ERROR, {"-222,\"Data out of range\"", "extra"}),
              "Instrument reports error: -222,\"Data out of range\"");
    EXPECT_EQ(FormatSfpString(IDS_SAVE_FAILED, {"x"}), "Could not save x: %s.");
}

} // namespace
