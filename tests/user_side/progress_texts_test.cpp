// How far an operation has got, as the window's bar and the console's "Másolat: N%" and
// "Visszaállítás: N%" lines show it, and a table with its rows as the progress window names it.
#include "user_side/progress_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(PercentDone, RowsDoneOfAllRowsAtMostAHundred)
{
    constexpr std::uint64_t kMany = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint64_t done, inAll;
        int percent;
    };
    for (const Case& c : {Case{0, 0, 100}, Case{0, 7, 0}, Case{3, 7, 42}, Case{7, 7, 100}, Case{9, 7, 100},
                          Case{kMany - 1, kMany, 99}})
        EXPECT_EQ(user_side::percentDone(c.done, c.inAll), c.percent) << c.done << " of " << c.inAll;
}

TEST(TableRows, NamedAsTheQuestionNamesThem)
{
    EXPECT_EQ(user_side::tableRows("berlo", 3), QStringLiteral("bérlők: 3 sor"));
    EXPECT_EQ(user_side::tableRows("sajat", 12), QStringLiteral("„sajat” tábla: 12 sor"));
}

} // namespace
