// The failure's text both front ends show: the server's words as they came, and one Hungarian
// sentence for the refusals an office meets, chosen by the server's error number, with the way
// to try again that fits the front end.
#include "provisioning/connection/failure.h"
#include "user_side/registry_busy_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

using user_side::Retry;

namespace {

// Serves both as what the Failure is built with and as the head of each expected text, so a change
// to the server's words on the way fails the cases.
const std::string kServerText = "SQL Error: the server's own words";

struct Case {
    const char* name;
    // std::nullopt stands for a failure that carries no server number.
    std::optional<unsigned> number;
    Retry retry;
    std::string sentence;  // after the server's words and a line break; empty: nothing added
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failed case would show the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Ends by sending the office to the program's maker, so it has no retry wording and is a constant,
// unlike the functions below.
const std::string kUnreadable =
    "A szerver nem értette az egyik utasítást, mert ez a szerverváltozat nem ismeri az írásmódját "
    "(például egy másik fajta szerveren készült másolatban): ez nem az iroda hibája, küldje el ezt "
    "az üzenetet a program készítőjének.";
const std::string kDuplicateKey =
    "Egy táblába két sor került volna ugyanazzal a kulccsal (például kétszer ugyanaz az azonosító, "
    "vagy két név, amelyet ez a szerver egyformának tekint), amit a szerver nem enged: küldje el ezt "
    "az üzenetet a program készítőjének.";
// The retry phrase lands between "majd " and the closing full stop, so it must be a bare clause
// without punctuation of its own.
std::string gtid(const std::string& retry)
{
    return "A szerveren be van kapcsolva a GTID-konzisztencia ellenőrzése (enforce_gtid_consistency, "
           "a replikációhoz), és az tiltja ezt a lépést: kérje meg a szerver rendszergazdáját, hogy a "
           "művelet idejére kapcsolja ki, majd " + retry + ".";
}
std::string tableFull(const std::string& retry)
{
    return "A tábla megtelt, mert a szerver gépén elfogyott a hely a lemezen (vagy betelt a szerver "
           "beállított tárhelye): szabadítson fel helyet, vagy kérje a rendszergazda segítségét, majd "
           + retry + ".";
}
std::string lockWait(const std::string& retry)
{
    return "A szerver néhány másodperc várakozás után leállította a műveletet, mert egy másik program "
           "(például a nyilvántartó program, akár egy másik számítógépen) használja az adatbázist: zárja "
           "be azt minden számítógépen, majd " + retry + ".";
}
// Each phrase belongs to one Retry value: kButton to Retry::button, kCommand to Retry::command.
// The table pairs them by hand, so a new case must name the matching two.
const std::string kButton = "nyomja meg újra a gombot";
const std::string kCommand = "futtassa újra a parancsot";

class FailureMessage : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(FailureMessage, AddsTheOfficesSentenceByTheServersNumber)
{
    const Case& c = GetParam();
    const provisioning::Failure failure(kServerText, c.number);
    const std::string shown = user_side::failureMessage(failure, c.retry).toStdString();
    // An empty sentence means no line break either. For 1114 with Retry::command the whole text is
    // kServerText, "\n" and tableFull(kCommand).
    EXPECT_EQ(shown, c.sentence.empty() ? kServerText : kServerText + "\n" + c.sentence);
}

// Both duplicate-key numbers expect the same constant although their Retry values differ, while
// 1114 appears with each Retry to show that only the closing clause changes. The lambda turns the
// case's name into the test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FailureMessage,
    testing::Values(
        Case{"syntax_error_1064", 1064, Retry::button, kUnreadable},
        Case{"duplicate_entry_1062", 1062, Retry::button, kDuplicateKey},
        Case{"duplicate_entry_with_key_name_1586", 1586, Retry::command, kDuplicateKey},
        Case{"gtid_non_transactional_table_1785", 1785, Retry::button, gtid(kButton)},
        Case{"gtid_create_select_1786", 1786, Retry::command, gtid(kCommand)},
        Case{"gtid_temporary_table_in_transaction_1787", 1787, Retry::button, gtid(kButton)},
        Case{"gtid_temporary_table_statement_format_3748", 3748, Retry::button, gtid(kButton)},
        Case{"gtid_add_column_with_default_expression_3775", 3775, Retry::button, gtid(kButton)},
        Case{"table_full_1114", 1114, Retry::button, tableFull(kButton)},
        Case{"table_full_command_1114", 1114, Retry::command, tableFull(kCommand)},
        Case{"lock_wait_timeout_1205", 1205, Retry::command, lockWait(kCommand)},
        // Numbers next to those, and none at all: the server's words alone.
        Case{"unknown_table_1051", 1051, Retry::button, {}},
        Case{"bad_field_1054", 1054, Retry::button, {}},
        Case{"imported_tablespace_version_3949", 3949, Retry::button, {}},
        Case{"no_number", std::nullopt, Retry::button, {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What is not the database's failure keeps its text alone.
TEST(FailureMessageOfOtherFailures, IsTheTextAlone)
{
    // A plain std::runtime_error has no server number to choose by, and the call leaves out the
    // Retry argument. The accented letter also has to survive the conversion to QString and back.
    EXPECT_EQ(user_side::failureMessage(std::runtime_error("Valami más")).toStdString(), "Valami más");
}
