// The add-trigger menu: the ten example texts of a day in a language, and the menu entry's label
// with its dash and separator.
#include <gtest/gtest.h>

#include <array>

#include "engine/trigger_examples.hpp"

using namespace ksv;

namespace {

const std::array<std::string, 7> kEnglishWeekdays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
const std::array<std::string, 12> kEnglishMonths{"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
const std::array<std::string, 7> kJapaneseWeekdays{"月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日", "日曜日"};
const std::array<std::string, 12> kJapaneseMonths{"1月", "2月", "3月", "4月",  "5月",  "6月",
                                                  "7月", "8月", "9月", "10月", "11月", "12月"};

}  // namespace

// Catches an example built for the wrong day or weekday, a start suffix on an example, the wrong
// second rule of a pattern, and fields out of order.
TEST(TriggerExamplesTest, TenExamplesOfADay) {
    struct Case {
        const char* what;
        CivilDate today;
        Language language;
        TriggerDateNames names;
        TriggerExample expected;
    };
    const TriggerDateNames en{kEnglishWeekdays, kEnglishMonths};
    const TriggerDateNames ja{kJapaneseWeekdays, kJapaneseMonths};
    const Case cases[] = {
        {"English on a Saturday", {2026, 3, 7}, Language::en, en,
         {"every day", "every 3 days", "every week on Saturday", "every 2 weeks on Saturday", "every month on day 7",
          "every month last Saturday", "every year 3-7", "every year last 10 day", "when ", "3 day before "}},
        {"English on 5 March", {2026, 3, 5}, Language::en, en,
         {"every day", "every 3 days", "every week on Thursday", "every 2 weeks on Thursday", "every month on day 5",
          "every month last Thursday", "every year 3-5", "every year last 10 day", "when ", "3 day before "}},
        {"Japanese on a Saturday", {2026, 3, 7}, Language::ja, ja,
         {"1日ごと", "3日ごと", "1週間ごとの土曜日", "2週間ごとの土曜日", "1ヶ月ごとの7日", "1ヶ月ごとの倒数1番目の土曜日",
          "1年ごとの3-7", "1年ごとの倒数10番目の日", "の場合", "の前3日"}},
        {"Japanese on 5 March", {2026, 3, 5}, Language::ja, ja,
         {"1日ごと", "3日ごと", "1週間ごとの木曜日", "2週間ごとの木曜日", "1ヶ月ごとの5日", "1ヶ月ごとの倒数1番目の木曜日",
          "1年ごとの3-5", "1年ごとの倒数10番目の日", "の場合", "の前3日"}},
        // The first of the year: the monthly and yearly starts ("2027-01", "2027") are today, not after.
        {"English on New Year's Day", {2027, 1, 1}, Language::en, en,
         {"every day", "every 3 days", "every week on Friday", "every 2 weeks on Friday", "every month on day 1",
          "every month last Friday", "every year 1-1", "every year last 10 day", "when ", "3 day before "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toString(buildTriggerExamples(AppLocalizations(c.language), c.names, c.today)), toString(c.expected));
    }
    EXPECT_EQ(toString(TriggerExample{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
              "TriggerExample(daily: a, daily2: b, weekly: c, weekly2: d, monthly: e, monthly2: f, yearly: g, "
              "yearly2: h, whatIf: i, whatIf2: j)");
}

// Catches the wrong dash after a CJK label, the wrong separator between CJK examples, and text
// added when there are no examples.
TEST(TriggerExamplesTest, MenuLabels) {
    struct Case {
        const char* label;
        const char* prefix;
        std::vector<std::string> examples;
        const char* expected;
    };
    const Case cases[] = {
        {"Daily", "e.g., ", {"every day", "every 3 days"}, "Daily — e.g., every day, every 3 days"},
        {"每天", "例如：", {"每天", "每 3 天"}, "每天 —— 例如：每天，每 3 天"},
        {"毎日", "例：", {"1日ごと", "3日ごと"}, "毎日 —— 例：1日ごと，3日ごと"},
        {"Daily", "e.g., ", {"1日ごと", "3日ごと"}, "Daily — e.g., 1日ごと，3日ごと"},
        {"每天", "e.g., ", {"every day"}, "每天 —— e.g., every day"},
        {"", "e.g., ", {"x"}, " — e.g., x"},
        {"Weekly", "e.g., ", {}, "Weekly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatTriggerMenuLabel(c.label, c.prefix, c.examples), c.expected);
    }
}
