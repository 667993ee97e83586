/*
 * Checks the local date helpers: parse_date accepts only real calendar days written exactly as
 * YYYY-MM-DD. Day arithmetic crosses month and year ends, and the weekday and month-day texts come
 * out as expected. local_midnight and local_date_of map a day and its first second back and forth.
 */
#include "api/local_time.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api {
namespace {

using namespace std::chrono;

TEST(LocalDatesTest, OnlyRealDaysInTheFixedFormatAreRead) {
  EXPECT_EQ(parse_date("2024-02-29"), (Date{year(2024), February, day(29)}));
  // Every case is refused: a non-leap 29 February, month 13 or 0, an unpadded month, other
  // separators or none, a trailing space, letters, empty text, and day 32.
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-05", "2024/01/05",
                          "20240105", "2024-01-05 ", "abcd-ef-gh", "", "2024-01-32"}) {
    EXPECT_EQ(parse_date(bad), std::nullopt) << bad;
  }
}

TEST(LocalDatesTest, DayArithmeticAndTexts) {
  const Date new_year{year(2024), January, day(1)};
  EXPECT_EQ(format_date(add_days(new_year, -1)), "2023-12-31");
  EXPECT_EQ(format_date(add_days(Date{year(2024), February, day(28)}, 1)), "2024-02-29");
  // From 25 December 2023 to 1 January 2024 is 7 days.
  EXPECT_EQ(days_between(Date{year(2023), December, day(25)}, new_year), 7);
  EXPECT_EQ(week_text(new_year), "周一");
  EXPECT_EQ(week_text(Date{year(2024), January, day(7)}), "周日");
  EXPECT_EQ(month_day_text(Date{year(2024), March, day(7)}, Date{year(2024), March, day(9)}),
            "3月7日");
  // The year is written only when the date's year differs from the second argument's. Compare the
  // same-year case above.
  EXPECT_EQ(month_day_text(Date{year(2023), December, day(30)}, new_year), "2023年12月30日");
  // Local midnight maps back to the same local day, and the moment before it to the day before.
  const std::int64_t midnight = local_midnight(new_year);
  EXPECT_EQ(local_date_of(midnight), new_year);
  EXPECT_EQ(local_date_of(midnight - 1), add_days(new_year, -1));
  EXPECT_EQ(local_time_text(midnight + 9 * 3600 + 5 * 60), "2024-01-01 09:05");
}

}  // namespace
}  // namespace kestrix::server::api
