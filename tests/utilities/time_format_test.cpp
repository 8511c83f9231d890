/*
 * Tests formatting a date-time by a pattern of # symbols, writing whole numbers and money amounts
 * in Chinese numerals, and the OLE date day count. Dates are built with At, a day count from
 * 1899-12-30 with the time of day as the fraction. Each symbol is replaced by its value, padded
 * with zeros unless zeroPad is off; further TimeFormat switches run the result through the Chinese
 * numeral conversion.
 */
#include "utilities/time_format.h"

#include <gtest/gtest.h>

#include "utilities/chinese_numerals.h"
#include "utilities/ole_date.h"

namespace varnel {
namespace {

// All test dates lie in the range, so the optional result always holds a value.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *CivilToOleDate({y, mo, d, h, mi, s, 0}); }

// Every other TimeFormat field keeps its default; zeroPad pads the year to four digits and the
// other fields to two.
TimeFormat Pattern(const char* pattern, bool zeroPad = true) {
    TimeFormat format;
    format.pattern = pattern;
    format.zeroPad = zeroPad;
    return format;
}

TEST(TimeFormat, FillsEverySymbol) {
    struct Case {
        double when;
        const char* pattern;
        bool pad;
        const char* expected;
    };
    // #星 is the ISO weekday with Sunday as 7; #英星 and #简星 give the lowercase English name and its
    // short form. #周 is (day - 1) / 7 + 1 within the month: day 7 gives 1, day 8 gives 2, days 29
    // and 31 give 5.
    const Case cases[] = {
        {At(2024, 3, 5, 9, 7, 2), kDefaultTimePattern, true, "2024/03/05 09:07:02"},
        {At(2024, 3, 5, 9, 7, 2), kDefaultTimePattern, false, "2024/3/5 9:7:2"},
        {At(987, 3, 5), "#年", true, "0987"},
        {At(987, 3, 5), "#年", false, "987"},
        {At(2024, 3, 10), "#星 #中星 #英星 #简星", true, "7 日 sunday sun"},  // a Sunday
        {At(2024, 3, 11), "星期#中星/#星/#简星", true, "星期一/1/mon"},       // a Monday
        {At(2024, 3, 7), "#周", true, "1"},
        {At(2024, 3, 8), "#周", true, "2"},
        {At(2024, 3, 29), "#周", true, "5"},
        {At(2024, 3, 31), "#周", true, "5"},
        {At(2024, 12, 1), "#季", true, "4"},
        {At(2024, 1, 1), "#季", true, "1"},
        {At(2024, 3, 5), "#日-#日", true, "05-05"},  // a symbol used twice
        {At(2024, 3, 5), "no symbols 123", true, "no symbols 123"},
        {0.0, "#年-#月-#日 #星", true, "1899-12-30 6"},  // day 0 was a Saturday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTimeByRule(c.when, Pattern(c.pattern, c.pad)), c.expected);
    }
}

TEST(TimeFormat, RoundsToTheNearestSecond) {
    // 10:00:01 stored a hair below itself must not show as 10:00:00.
    const double stored = At(2024, 1, 1, 10, 0, 1) - 1e-10;
    EXPECT_EQ(FormatDateTimeByRule(stored, Pattern("#时:#分:#秒")), "10:00:01");
    // 0.9 seconds past 23:59:59 rounds up, and the carry runs through minute, hour and day to
    // 2024/01/02 00:00:00.
    const double almostMidnight = At(2024, 1, 1, 23, 59, 59) + 0.9 / 86400;
    EXPECT_EQ(FormatDateTimeByRule(almostMidnight, Pattern(kDefaultTimePattern)), "2024/01/02 00:00:00");
}

TEST(TimeFormat, ChineseNumeralSteps) {
    struct Case {
        const char* pattern;
        bool single;
        bool traditional;
        bool zero;
        const char* expected;
    };
    const double when = At(2006, 10, 5, 9, 0, 0);
    // With singleCharMode each digit maps alone, zero as 〇 unless zeroHandling picks 零; without it
    // the run is read as a number, so 2006 becomes 二千零六. traditional picks the capital forms, and
    // literal digits in the pattern convert too.
    const Case cases[] = {
        {"#年", true, false, false, "二〇〇六"},
        {"#年", true, false, true, "二零零六"},
        {"#年", true, true, false, "贰零零陆"},
        {"#时", false, false, false, "九"},  // "09" converts as the number 9
        {"#年年#月月", false, false, false, "二千零六年十月"},
        {"#年", false, true, false, "贰仟零陆"},
        {"第3版#日", false, false, false, "第三版五"},  // literal digits convert too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TimeFormat format = Pattern(c.pattern);
        format.toChineseNumerals = true;
        format.singleCharMode = c.single;
        format.traditional = c.traditional;
        format.zeroHandling = c.zero;
        EXPECT_EQ(FormatDateTimeByRule(when, format), c.expected);
    }
    // A digit run beyond 64 bits is written digit by digit.
    EXPECT_EQ(ConvertDigitsToChinese("a99999999999999999999b", false, false, false),
              "a九九九九九九九九九九九九九九九九九九九九b");
}

TEST(ChineseNumerals, WholeNumbers) {
    struct Case {
        long long value;
        const char* plain;
        const char* capital;
    };
    // A run of zero digits shows as one 零, 10 is 十 but 壹拾 in capitals, and from 10^12 up the 万
    // counts units of 亿.
    const Case cases[] = {
        {0, "零", "零"},
        {5, "五", "伍"},
        {10, "十", "壹拾"},
        {12, "十二", "壹拾贰"},
        {20, "二十", "贰拾"},
        {105, "一百零五", "壹佰零伍"},
        {1010, "一千零一十", "壹仟零壹拾"},
        {10005, "一万零五", "壹万零伍"},
        {100000, "十万", "壹拾万"},
        {120034, "十二万零三十四", "壹拾贰万零叁拾肆"},
        {100000000, "一亿", "壹亿"},
        {100010000, "一亿零一万", "壹亿零壹万"},
        {100000001, "一亿零一", "壹亿零壹"},
        {110000000, "一亿一千万", "壹亿壹仟万"},
        {10001000, "一千万一千", "壹仟万壹仟"},
        {100000000000, "一千亿", "壹仟亿"},
        // Above 亿 the 万 belongs to the count of 亿, never "万亿" followed by more 亿.
        {1000000000000, "一万亿", "壹万亿"},
        {1000100000000, "一万零一亿", "壹万零壹亿"},
        {2300000000000, "二万三千亿", "贰万叁仟亿"},
        {1000000010000, "一万亿零一万", "壹万亿零壹万"},
        {1000000000001, "一万亿零一", "壹万亿零壹"},
        // Millisecond time stamps, as photo names carry them.
        {1700000000123, "一万七千亿零一百二十三", "壹万柒仟亿零壹佰贰拾叁"},
        {1718000123456, "一万七千一百八十亿零一十二万三千四百五十六", "壹万柒仟壹佰捌拾亿零壹拾贰万叁仟肆佰伍拾陆"},
        {9999999999999999, "九千九百九十九万九千九百九十九亿九千九百九十九万九千九百九十九",
         "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖"},
        {10000000000000000, "一亿亿", "壹亿亿"},
        {-23, "负二十三", "负贰拾叁"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NumberToChineseNumerals(c.value, true), c.plain);
        EXPECT_EQ(NumberToChineseNumerals(c.value, false), c.capital);
    }
    // The magnitude of INT64_MIN does not fit in int64, so only a non-empty result is required.
    EXPECT_FALSE(NumberToChineseNumerals(INT64_MIN).empty());
}

TEST(ChineseNumerals, Amounts) {
    struct Case {
        double value;
        const char* capital;
    };
    // The whole part ends in 元, then 角 and 分 follow; 整 closes an amount with no fraction, a 零
    // stands for a missing 角 before 分, and a zero whole part drops 元.
    const Case cases[] = {
        {0, "零元整"},
        {123, "壹佰贰拾叁元整"},
        {1.05, "壹元零伍分"},
        {1.5, "壹元伍角"},
        {0.5, "伍角"},
        {0.05, "伍分"},
        {10, "壹拾元整"},
        {-2.25, "负贰元贰角伍分"},
        {1000100000000, "壹万零壹亿元整"},
        {2300000000000.5, "贰万叁仟亿元伍角"},
        {100000001.01, "壹亿零壹元零壹分"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NumberToChineseAmount(c.value, false), c.capital);
    }
    // The second argument true switches to plain numerals.
    EXPECT_EQ(NumberToChineseAmount(123, true), "一百二十三元整");
}

TEST(OleDate, DayCountsAndEverySecondOfADay) {
    // Day 2958465 is 9999-12-31 and day 36526 is 2000-01-01.
    const CivilTime last = OleDateToCivil(2958465);
    EXPECT_EQ(last.year, 9999);
    EXPECT_EQ(last.month, 12);
    EXPECT_EQ(last.day, 31);
    const CivilTime y2k = OleDateToCivil(36526);
    EXPECT_EQ(y2k.year, 2000);
    // Day 0, 1899-12-30, is a Saturday, ISO weekday 6.
    EXPECT_EQ(IsoWeekday(OleDateToCivil(0)), 6);
    const double base = At(2024, 2, 29);
    // For each of the 86400 seconds of the leap day, rounding to the second must give exactly that
    // second, stay on the 29th, and convert back within 1e-9 of the input.
    for (int second = 0; second < 86400; ++second) {
        const double when = base + second / 86400.0;
        const CivilTime t = OleDateToCivil(when, CivilRounding::Second);
        ASSERT_EQ(t.hour * 3600 + t.minute * 60 + t.second, second);
        ASSERT_EQ(t.day, 29);
        ASSERT_NEAR(*CivilToOleDate(t), when, 1e-9);
    }
}

}  // namespace
}  // namespace varnel
