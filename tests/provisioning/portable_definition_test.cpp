// The copy's definitions made portable across MySQL and MariaDB: a character set's default
// collation on the server that gave the definition goes, every other collation stays, and so do
// string literals, quoted names and comments; MariaDB's own table options go into comments that
// only MariaDB reads.
#include "provisioning/copies/copy_writer.h"

#include <gtest/gtest.h>

using provisioning::DefaultCollations;
using provisioning::portableDefinition;

namespace {

// As MySQL 9.7 answers.
const DefaultCollations kMySqlDefaults = {{"latin1", "latin1_swedish_ci"},
                                          {"latin2", "latin2_general_ci"},
                                          {"utf8mb3", "utf8mb3_general_ci"},
                                          {"utf8mb4", "utf8mb4_0900_ai_ci"}};

// A definition and its expected rewriting. Most cases that change nothing give nullptr instead of
// repeating a long text, so a difference between the two texts is the change being tested.
struct Case {
    // Becomes the end of the test's name, hence the underscores instead of spaces.
    const char* name;
    const char* shown;     // as SHOW CREATE gives it
    const char* portable;  // as the copy writes it; nullptr: unchanged
};

class PortableDefinition : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(PortableDefinition, KeepsTheCharacterSetAloneWhereItsDefaultCollationStood)
{
    // Every case runs against the same table of defaults, handed in as an argument, so no server
    // is needed. Against it latin1_swedish_ci goes after latin1, while latin2_hungarian_ci stays
    // after latin2, whose default is latin2_general_ci.
    const Case& c = GetParam();
    // The whole text is compared, so spaces and line breaks around a removed clause count too:
    // "CHARSET=utf8mb4 COLLATE=utf8mb4_0900_ai_ci" must end right after "utf8mb4", with no space
    // left behind.
    EXPECT_EQ(portableDefinition(c.shown, kMySqlDefaults), c.portable != nullptr ? c.portable : c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortableDefinition,
    testing::Values(
        Case{"database",
             "CREATE DATABASE `zelmora` /*!40100 DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_0900_ai_ci */ "
             "/*!80016 DEFAULT ENCRYPTION='N' */",
             "CREATE DATABASE `zelmora` /*!40100 DEFAULT CHARACTER SET utf8mb4 */ /*!80016 DEFAULT ENCRYPTION='N' */"},
        Case{"table",
             "CREATE TABLE `iratok` (\n  `id` int NOT NULL AUTO_INCREMENT,\n"
             "  `u` varchar(10) CHARACTER SET utf8mb3 COLLATE utf8mb3_general_ci DEFAULT NULL,\n"
             "  `x` varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL,\n"
             "  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_0900_ai_ci",
             "CREATE TABLE `iratok` (\n  `id` int NOT NULL AUTO_INCREMENT,\n"
             "  `u` varchar(10) CHARACTER SET utf8mb3 DEFAULT NULL,\n"
             "  `x` varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL,\n"
             "  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"},
        Case{"chosen_collation",
             "CREATE TABLE `berlo` (\n  `bNev` varchar(45) COLLATE latin2_hungarian_ci DEFAULT ''\n"
             ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci",
             nullptr},
        Case{"another_sets_default", "`a` varchar(3) CHARACTER SET latin2 COLLATE latin1_swedish_ci", nullptr},
        Case{"names_in_any_case_or_quoted", "`a` text character set `UTF8MB4` Collate = `utf8mb4_0900_AI_ci` NOT NULL",
             "`a` text character set `UTF8MB4` NOT NULL"},
        Case{"default_collate", "DEFAULT CHARSET=latin1 DEFAULT COLLATE=latin1_swedish_ci", "DEFAULT CHARSET=latin1"},
        Case{"routine",
             "CREATE DEFINER=`root`@`localhost` FUNCTION `f`(p varchar(10) CHARSET utf8mb4 COLLATE utf8mb4_0900_ai_ci)"
             " RETURNS varchar(20) CHARSET utf8mb4 COLLATE utf8mb4_0900_ai_ci\n    DETERMINISTIC\nRETURN CONCAT(p, '!')",
             "CREATE DEFINER=`root`@`localhost` FUNCTION `f`(p varchar(10) CHARSET utf8mb4)"
             " RETURNS varchar(20) CHARSET utf8mb4\n    DETERMINISTIC\nRETURN CONCAT(p, '!')"},
        Case{"string_literals",
             "`c` varchar(60) DEFAULT 'CHARSET utf8mb4 COLLATE utf8mb4_0900_ai_ci' COMMENT "
             "'it''s \\' CHARACTER SET utf8mb4 COLLATE utf8mb4_0900_ai_ci', `d` text COMMENT \"CHARSET latin1 COLLATE latin1_swedish_ci\"",
             nullptr},
        Case{"a_literal_that_looks_like_a_comment",
             "`c` varchar(9) DEFAULT '/*' CHARACTER SET utf8mb4 COLLATE utf8mb4_0900_ai_ci COMMENT '*/'",
             "`c` varchar(9) DEFAULT '/*' CHARACTER SET utf8mb4 COMMENT '*/'"},
        Case{"quoted_name", "CREATE TABLE `CHARSET utf8mb4 COLLATE utf8mb4_0900_ai_ci` (`n` int)", nullptr},
        Case{"comments_in_a_view",
             "CREATE VIEW `v` AS select 1 /* CHARSET utf8mb4 COLLATE utf8mb4_0900_ai_ci */ AS `a` -- CHARSET latin1 "
             "COLLATE latin1_swedish_ci\n# CHARSET latin1 COLLATE latin1_swedish_ci\n",
             nullptr},
        Case{"collate_in_an_expression",
             "CREATE VIEW `v` AS select `t`.`s` AS `s` from `t` where `t`.`s` COLLATE utf8mb4_0900_ai_ci = 'a'", nullptr},
        Case{"a_comment_between_set_and_collation",
             "`a` text CHARSET utf8mb4 /* kept */ COLLATE utf8mb4_0900_ai_ci", nullptr},
        Case{"aria_table",
             "CREATE TABLE `a` (\n  `n` int(11) DEFAULT NULL\n) ENGINE=Aria DEFAULT CHARSET=latin1 COLLATE=latin1_swedish_ci"
             " PAGE_CHECKSUM=1 ROW_FORMAT=PAGE TRANSACTIONAL=0",
             "CREATE TABLE `a` (\n  `n` int(11) DEFAULT NULL\n) ENGINE=Aria DEFAULT CHARSET=latin1"
             " /*M!100000 PAGE_CHECKSUM=1 */ /*M!100000 ROW_FORMAT=PAGE */ /*M!100000 TRANSACTIONAL=0 */"},
        Case{"innodb_options",
             "CREATE TABLE `a` (\n  `n` int NOT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=latin2 ROW_FORMAT=DYNAMIC"
             " `PAGE_COMPRESSED`='1' `ENCRYPTION_KEY_ID`='2'",
             "CREATE TABLE `a` (\n  `n` int NOT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=latin2 ROW_FORMAT=DYNAMIC"
             " /*M!100000 `PAGE_COMPRESSED`='1' */ /*M!100000 `ENCRYPTION_KEY_ID`='2' */"},
        Case{"options_words_outside_a_tables_options",
             "CREATE DEFINER=`root`@`localhost` TRIGGER `t` BEFORE INSERT ON `a` FOR EACH ROW SET @TRANSACTIONAL = 1",
             nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
