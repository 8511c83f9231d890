/*
 * Tests conversion between calendar times and OLE dates, which count days as a double with the
 * time of day as the fraction, along with their text forms and the year range 100 to 9999. Values
 * outside that range are refused when read from text, but clamped to the range's ends when shown.
 */
#include "utilities/ole_date.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(OleDate, CalendarRoundTrips) {
    struct Case {
        CivilTime time;
        double ole;
    };
    // Day 0 is 1899-12-30. For -1.25 the whole part gives 1899-12-29, and the .25 fraction then
    // counts forward six hours, to 06:00.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // the fraction counts forward before day 0
        {{2000, 2, 29, 12, 0, 0, 0}, 36585.5}, {{2024, 1, 2, 3, 4, 5, 0}, 45293.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ole);
        const auto ole = CivilToOleDate(c.time);
        ASSERT_TRUE(ole.has_value());
        EXPECT_NEAR(*ole, c.ole, 1e-9);
        const CivilTime back = OleDateToCivil(c.ole);
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
    }
}

TEST(OleDate, RejectsImpossibleDates) {
    // 2023 is not a leap year, and hour 24 is out of range even though 24:00 would name a real
    // moment.
    EXPECT_FALSE(CivilToOleDate({2023, 2, 29}));
    EXPECT_FALSE(CivilToOleDate({2024, 13, 1}));
    EXPECT_FALSE(CivilToOleDate({2024, 1, 1, 24}));
}

TEST(OleDate, TextForms) {
    const double ole = *CivilToOleDate({2024, 1, 2, 3, 4, 5, 250});
    EXPECT_EQ(OleDateToText(ole), "2024-01-02 03:04:05.250");
    EXPECT_NEAR(*TextToOleDate("2024-01-02 03:04:05.250"), ole, 1e-9);
    // The Chinese year-month-day form is read as well, and a bare number is taken as an OLE value.
    EXPECT_NEAR(*TextToOleDate("2024年1月2日3时4分5秒"), *CivilToOleDate({2024, 1, 2, 3, 4, 5}), 1e-9);
    EXPECT_NEAR(*TextToOleDate("45000.5"), 45000.5, 1e-12);
    EXPECT_FALSE(TextToOleDate("not a date"));
    EXPECT_FALSE(TextToOleDate("2023-02-30"));
}

TEST(OleDate, TextOutsideTheYearRangeIsRefused) {
    // 0100-01-01 is day -657434, so -657435 is the day before the range. 2958466 is the first day
    // after 9999-12-31.
    const char* refused[] = {"1e19",
                             "-1e19",
                             "1e999",
                             "-1e999",
                             "nan",
                             "inf",
                             "2958466",
                             "-657435",
                             "0099-12-31 23:59:59",
                             "10000-01-01",
                             "2147483647-1-1",
                             "9999999999-1-1"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TextToOleDate(text));
    }
    EXPECT_NEAR(*TextToOleDate("0100-01-01"), -657434.0, 1e-9);
    EXPECT_NEAR(*TextToOleDate("9999-12-31 23:59:59"), *CivilToOleDate({9999, 12, 31, 23, 59, 59}), 1e-9);
    EXPECT_NEAR(*TextToOleDate("2958465.5"), 2958465.5, 1e-9);
}

TEST(OleDate, ShownValuesOutsideTheRangeAreClampedToItsEnds) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double ole;
        const char* text;
    };
    // Values past the end show as the range's last millisecond, values before the start as its
    // first second, and NaN as day 0.
    const Case cases[] = {
        {1e19, "9999-12-31 23:59:59.999"},
        {kInf, "9999-12-31 23:59:59.999"},
        {2958466.0, "9999-12-31 23:59:59.999"},
        {2958466.0 - 1e-10, "9999-12-31 23:59:59.999"},  // would round up to the year 10000
        {-1e19, "0100-01-01 00:00:00"},
        {-kInf, "0100-01-01 00:00:00"},
        {-657435.0, "0100-01-01 00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "1899-12-30 00:00:00"},
        {-657434.5, "0100-01-01 12:00:00"},  // inside the range: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ole);
        EXPECT_EQ(OleDateToText(c.ole), c.text);
    }
    // Rounding to whole seconds just below the end stays within 9999 at second 59 instead of
    // carrying into the year 10000.
    const CivilTime last = OleDateToCivil(2958466.0 - 1e-9, CivilRounding::Second);
    EXPECT_EQ(last.year, 9999);
    EXPECT_EQ(last.second, 59);
    EXPECT_FALSE(IsOleDateInRange(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace varnel
