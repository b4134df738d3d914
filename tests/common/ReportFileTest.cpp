// The report file's rules, without a window.
#include <gtest/gtest.h>

#include "common/ReportFile.h"

namespace {

// The flag decides only whether letter case counts; a different extension makes a different name
// under the case-insensitive rule too.
TEST(ReportFileNames, CompareAsTheFileSystemDoes) {
    EXPECT_TRUE(ReportFile::SameName("C:/r/Report.TXT", "C:/r/Report.txt", Qt::CaseInsensitive));
    EXPECT_FALSE(ReportFile::SameName("/r/Report.TXT", "/r/Report.txt", Qt::CaseSensitive));
    EXPECT_FALSE(ReportFile::SameName("C:/r/report.log", "C:/r/report.txt", Qt::CaseInsensitive));
}

} // namespace
