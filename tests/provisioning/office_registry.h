#pragma once

// An office's registry: accented latin2 text, quotes, backslashes, line breaks and a NULL among
// the lessees; a table of the office's own with every byte value in a blob, a long text, numbers,
// a timestamp and a generated column; a table whose name is SQL; two views, the one that reads
// the other first by name; a trigger and a procedure, made under a session of their own (ANSI
// quotes, strict, on MariaDB a mode MySQL lacks, and a collation that is no character set's
// default).
inline constexpr const char* kOfficeRows = R"sql(
INSERT INTO zelmora.berlo (bNev, bHelyseg, bUtca, bMegjegyzes, bDij) VALUES
  ('Kővári Ödön', 'Nyárkapu', 'Fő u. 1.', NULL, 120),
  ('Szűcs Űrsula', 'Őrbottyán', 'O''Brien köz 2.', 'sor1\nsor2\r\n"idézet" \\ vége', -3),
  ('ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP', '', '', 'árvíztűrő tükörfúrógép', 0);
CREATE TABLE zelmora.iratok (
  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,
  kep longblob,
  szoveg mediumtext CHARACTER SET latin2 COLLATE latin2_hungarian_ci,
  osszeg decimal(12,2),
  arany float(10,4),
  mikor timestamp NULL DEFAULT NULL,
  dupla decimal(13,2) GENERATED ALWAYS AS (osszeg * 2) STORED
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO zelmora.iratok (kep, szoveg, osszeg, arany, mikor) VALUES
  ((SELECT GROUP_CONCAT(CHAR(seq) ORDER BY seq SEPARATOR '') FROM
      (SELECT a.n * 16 + b.n AS seq FROM
        (SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5
         UNION SELECT 6 UNION SELECT 7 UNION SELECT 8 UNION SELECT 9 UNION SELECT 10 UNION SELECT 11
         UNION SELECT 12 UNION SELECT 13 UNION SELECT 14 UNION SELECT 15) a,
        (SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5
         UNION SELECT 6 UNION SELECT 7 UNION SELECT 8 UNION SELECT 9 UNION SELECT 10 UNION SELECT 11
         UNION SELECT 12 UNION SELECT 13 UNION SELECT 14 UNION SELECT 15) b) AS bytes),
   REPEAT('Hosszú szöveg ő és ű betűkkel. ', 4000), 12345678.91, 0.1234, '2026-03-15 10:20:30'),
  (x'', NULL, NULL, NULL, NULL),
  (NULL, '', -0.01, -1.5, '1999-12-31 23:59:59');
CREATE TABLE zelmora.`x``; DROP DATABASE zelmora; --` (n int) ENGINE=MyISAM;
INSERT INTO zelmora.`x``; DROP DATABASE zelmora; --` VALUES (1), (NULL);
CREATE VIEW zelmora.osszesito AS
  SELECT b.bNev, i.osszeg FROM zelmora.berlo b JOIN zelmora.iratok i ON i.id = b.IDb;
CREATE VIEW zelmora.attekintes AS SELECT bNev FROM zelmora.osszesito;
SET SESSION sql_mode = 'ANSI_QUOTES,STRICT_ALL_TABLES'
  /*M!100000 , sql_mode = 'ANSI_QUOTES,STRICT_ALL_TABLES,SIMULTANEOUS_ASSIGNMENT' */,
  collation_connection = 'utf8mb4_hungarian_ci';
CREATE TRIGGER zelmora.iratok_jelzes BEFORE INSERT ON zelmora.iratok
  FOR EACH ROW SET NEW.osszeg = IFNULL(NEW.osszeg, 0);
CREATE PROCEDURE zelmora.berlok_szama() SELECT COUNT(*) FROM zelmora.berlo;
)sql";
