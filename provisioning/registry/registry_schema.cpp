/*
 * Holds the registry's table definitions and sample rows twice: as SQL that the create sequence
 * sends, and as shapes that say what a server should then give back. The statement texts are
 * reached by name through the header, the shapes only through findShape, and findTable searches
 * the header's kTables. The copies are kept equal by hand, so a changed column has to be changed
 * in the CREATE TABLE, the INSERT and the shape together. The sample rows refer to each other by
 * code values alone, as the tables declare no foreign keys.
 */
#include "provisioning/registry/registry_schema.h"

#include <algorithm>

namespace provisioning::registry {

// Compares the name exactly, letter case included, so "Berlo" finds nothing. The pointer leads
// into the constant kTables array and stays valid for the whole run; the caller must not free it.
const Table* findTable(std::string_view name)
{
    const auto found = std::find_if(kTables.begin(), kTables.end(),
                                    [name](const Table& table) { return table.name == name; });
    return found != kTables.end() ? &*found : nullptr;
}

// Lessees.
const StatementText berloTable = {
    "CREATE TABLE `berlo` (",
    "  `IDb` int(10) unsigned NOT NULL auto_increment,",
    "  `bNev` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `bIrszam` varchar(4) collate latin2_hungarian_ci default \"\",",
    "  `bHelyseg` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `bUtca` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `bAdoszam` varchar(13) collate latin2_hungarian_ci default \"\",",
    "  `bDij` int(4) default \"0\",",
    "  `bAdo` int(4) default \"0\",",
    "  `bMegjegyzes` varchar(200) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDb`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The row gives IDb the value 1, and the sample rows of `hanyad`, `kifiz`, `tulaj` and `hrsz`
// carry "1" in their lessee code, so changing it here breaks those links. The double-quoted values
// are strings only while the server's SQL mode lacks ANSI_QUOTES. The tax number "12345678-1-12"
// is 13 characters long and fills `bAdoszam` exactly.
const StatementText berloSampleRow = {
    "INSERT INTO `berlo` (IDb,bNev,bIrszam,bHelyseg,bUtca,bAdoszam,bDij,bAdo,bMegjegyzes)",
    "VALUES (1,\"DAZA Zuduvudaderozo\",\"6947\",\"Nyárkapu\",\"Fö u.100.\",\"12345678-1-12\","
    "\"150\",\"0\",\"\")",
};

// Lists the columns in the order of the CREATE TABLE, and the row's values in that same order.
// Numbers appear as text, so `bDij` is "150", and the empty remark is an empty string, not NULL.
// Text has to exist in latin2, the table's character set, to come back unchanged.
const TableShape berloShape = {
    {"IDb", "bNev", "bIrszam", "bHelyseg", "bUtca", "bAdoszam", "bDij", "bAdo", "bMegjegyzes"},
    {{"1", "DAZA Zuduvudaderozo", "6947", "Nyárkapu", "Fö u.100.", "12345678-1-12", "150", "0", ""}},
};

// Fees.
const StatementText dijTable = {
    "CREATE TABLE `dij` (",
    "  `IDd` int(10) NOT NULL auto_increment,",
    "  `dKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `dBerlokod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `dHkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `dEv` varchar(4) collate latin2_hungarian_ci default \"\",",
    "  `dFt` int(10) default NULL,",
    "  PRIMARY KEY  (`IDd`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The empty second part means no sample rows, in step with the 0 that kTables gives for `dij`.
const TableShape dijShape = {{"IDd", "dKod", "dBerlokod", "dHkod", "dEv", "dFt"}, {}};

// Balances.
const StatementText egyenlegTable = {
    "CREATE TABLE `egyenleg` (",
    "  `IDe` int(11) NOT NULL auto_increment,",
    "  `ejNevkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `edHkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `edEv` varchar(4) collate latin2_hungarian_ci default \"\",",
    "  `edFt` int(10) default NULL,",
    "  `ekKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `ekDatum` date default NULL,",
    "  `ekKiFt` int(10) default NULL,",
    "  `ekBizszam` varchar(8) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDe`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// No sample rows here either: the create sequence leaves `egyenleg` empty.
const TableShape egyenlegShape = {
    {"IDe", "ejNevkod", "edHkod", "edEv", "edFt", "ekKod", "ekDatum", "ekKiFt", "ekBizszam"}, {}};

// Shares.
const StatementText hanyadTable = {
    "CREATE TABLE `hanyad` (",
    "  `IDh` int(10) unsigned NOT NULL auto_increment,",
    "  `hKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `hBERLOkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `hHRSZkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `hNEVkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `hBhat` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `hHanyada` int(11) default \"0\",",
    "  `hHanyad` int(11) default \"1\",",
    "  `hJogcim` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `hJogallas` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `hha` float(10,4) default \"0.0000\",",
    "  `hAK` float(10,2) default \"0.00\",",
    "  `hDij` int(10) default \"0\",",
    "  `hMegjegyzes` varchar(200) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDh`),",
    "  UNIQUE KEY `ind_haszn_2` (`hKod`),",
    "  KEY `ind_hanyad` (`hHRSZkod`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// This row ties the samples together: lessee "1" is IDb in `berlo`, parcel "20000" is `tKod` in
// `hrsz`, and owner "30000" is `jKod` in `tulaj`. It is inserted before the last two exist, which
// works because no foreign key checks it. Its own code "40000" falls under the unique key on
// `hKod`; since that column defaults to an empty string, a second row without a code would be
// refused.
const StatementText hanyadSampleRow = {
    "INSERT INTO `hanyad` (IDh,hKod,hBERLOkod,hHRSZkod,hNEVkod,hBhat,hHanyada,hHanyad,hJogcim,",
    "hJogallas,hha,hAK,hDij,hMegjegyzes)",
    "VALUES (1,\"40000\",\"1\",\"20000\",\"30000\",\"határozat\",1,1,\"jogcim\",\"jogállás\",0,0,1,"
    "\"\")",
};

// The INSERT gives 0 for both `hha` and `hAK`, but their declared decimals differ: float(10,4)
// comes back as "0.0000" and float(10,2) as "0.00". A change of the declared decimals has to be
// repeated here.
const TableShape hanyadShape = {
    {"IDh", "hKod", "hBERLOkod", "hHRSZkod", "hNEVkod", "hBhat", "hHanyada", "hHanyad", "hJogcim",
     "hJogallas", "hha", "hAK", "hDij", "hMegjegyzes"},
    {{"1", "40000", "1", "20000", "30000", "határozat", "1", "1", "jogcim", "jogállás", "0.0000",
      "0.00", "1", ""}},
};

// Payments.
const StatementText kifizTable = {
    "CREATE TABLE `kifiz` (",
    "  `IDk` int(10) NOT NULL auto_increment,",
    "  `kKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `kBerlokod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `kNevKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `kDatum` date default NULL,",
    "  `kKiFt` int(10) default NULL,",
    "  `kBizszam` varchar(8) collate latin2_hungarian_ci default \"\",",
    "  `kSzoveg` varchar(200) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDk`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The date is written with dots, which the server accepts as separators and stores as a date. The
// INSERT spells the lessee column kBERLOkod while the table has kBerlokod; column names are
// matched without regard to letter case. The voucher text "90000000" takes all 8 characters of
// `kBizszam`.
const StatementText kifizSampleRow = {
    "INSERT INTO `kifiz` (IDk,kKod,kBERLOkod,kNevKod,kDatum,kKiFt,kBizszam,kSzoveg)",
    "VALUES (1,\"10000\",\"1\",\"0\",\"2009.01.01\",\"0\",\"90000000\",\"\")",
};

// The date stands here as "2009-01-01", the form the server returns, not as the "2009.01.01" of
// the INSERT. Column names keep the spelling of the CREATE TABLE.
const TableShape kifizShape = {
    {"IDk", "kKod", "kBerlokod", "kNevKod", "kDatum", "kKiFt", "kBizszam", "kSzoveg"},
    {{"1", "10000", "1", "0", "2009-01-01", "0", "90000000", ""}},
};

// Authorisations.
const StatementText meghatalmTable = {
    "CREATE TABLE `meghatalm` (",
    "  `IDm` int(10) unsigned NOT NULL auto_increment,",
    "  `mMkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mMzottKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mMzoKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mHrszKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mBerloKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mHkod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `mJel` char(1) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDm`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The create sequence puts no row into `meghatalm`, so only the columns are described.
const TableShape meghatalmShape = {
    {"IDm", "mMkod", "mMzottKod", "mMzoKod", "mHrszKod", "mBerloKod", "mHkod", "mJel"}, {}};

// Owners.
const StatementText tulajTable = {
    "CREATE TABLE `tulaj` (",
    "  `IDj` int(10) unsigned NOT NULL auto_increment,",
    "  `jKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `jBERLOKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `jNeve` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `jAnyja` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `jSzul` varchar(4) collate latin2_hungarian_ci default \"\",",
    "  `jIrszam` varchar(4) collate latin2_hungarian_ci default \"\",",
    "  `jHelyseg` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `jUtca` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `jMegjegyzes` varchar(200) collate latin2_hungarian_ci default \"\",",
    "  `jAdoazon` varchar(10) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDj`),",
    "  UNIQUE KEY `ind_jKod` (`jKod`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The column list differs from the table's order: `jSzul` comes before `jAnyja`, and `jAdoazon`
// before `jMegjegyzes`. The values follow this list, so one must not be reordered without the
// other. The code "30000" is what the `hanyad` row names as its owner, and `jKod` is unique.
const StatementText tulajSampleRow = {
    "INSERT INTO `tulaj` (IDj,jKod,jBERLOkod,jNeve,jSzul,jAnyja,jIrszam,jHelyseg,jUtca,jAdoazon,",
    "jMegjegyzes)",
    "VALUES (1,\"30000\",\"1\",\"Da Veru\",\"1900\",\"Reda Varur\",\"6947\",\"Nyárkapu\","
    "\"Fö u. 101.\",\"\",\"\");",
};

// Follows the table, not the INSERT: the mother's name "Reda Varur" stands before the year "1900"
// here, though the INSERT gives them the other way round.
const TableShape tulajShape = {
    {"IDj", "jKod", "jBERLOKod", "jNeve", "jAnyja", "jSzul", "jIrszam", "jHelyseg", "jUtca",
     "jMegjegyzes", "jAdoazon"},
    {{"1", "30000", "1", "Da Veru", "Reda Varur", "1900", "6947", "Nyárkapu", "Fö u. 101.", "", ""}},
};

// Land parcels.
const StatementText hrszTable = {
    "CREATE TABLE `hrsz` (",
    "  `IDt` int(10) unsigned NOT NULL auto_increment,",
    "  `tKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `tBERLOKod` varchar(5) collate latin2_hungarian_ci default \"\",",
    "  `tHRSZ` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `tMuvag` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `tMo` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `tTelepules` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `tFekves` varchar(45) collate latin2_hungarian_ci default \"\",",
    "  `tHA` float(10,4) default \"0.0000\",",
    "  `tAK` float(10,2) default \"0.00\",",
    "  `tHanyad` int(6) default \"0\",",
    "  `tMegjegyzes` varchar(200) collate latin2_hungarian_ci default \"\",",
    "  PRIMARY KEY  (`IDt`),",
    "  UNIQUE KEY `ind_tKod` (`tKod`)",
    ") ENGINE=MyISAM DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;",
};

// The code "20000" is what the `hanyad` row names as its parcel, and the unique key on `tKod` lets
// no second row take it. IDt is given as 1 outright; the auto_increment counter goes on from
// there, so the next row gets 2.
const StatementText hrszSampleRow = {
    "INSERT INTO `hrsz` (IDt,tKod,tBERLOKod,tHRSZ,tMuvag,tMo,tTelepules,tFekves,tHA,tAK,tHanyad,",
    "tMegjegyzes)",
    "VALUES (1,\"20000\",\"1\",\"1234\",\"szántó\",\"1\",\"Nyárkapu\",\"külterület\",0,0,1,\"\")",
};

// As in `hanyad`, the plain zeros of the INSERT come back with the declared decimals: `tHA` as
// "0.0000" and `tAK` as "0.00".
const TableShape hrszShape = {
    {"IDt", "tKod", "tBERLOKod", "tHRSZ", "tMuvag", "tMo", "tTelepules", "tFekves", "tHA", "tAK",
     "tHanyad", "tMegjegyzes"},
    {{"1", "20000", "1", "1234", "szántó", "1", "Nyárkapu", "külterület", "0.0000", "0.00", "1", ""}},
};

// Looks the shape up by exact name, as findTable does, and hands out a pointer to a constant that
// lives as long as the program. The shapes are filled during program start, so a call from another
// file's static initialiser could come before they have their contents.
const TableShape* findShape(std::string_view name)
{
    // Built once, on the first call, and holds only addresses, so no shape is copied. The names
    // have to equal those in kTables, and each shape's number of sample rows the sampleRows there:
    // 1 for `berlo`, 0 for `dij`, 5 over all tables. A further table needs an entry here, a larger
    // array size, an entry in kTables and its statements in the create sequence.
    static const std::array<std::pair<std::string_view, const TableShape*>, 8> shapes = {{
        {"berlo", &berloShape},   {"dij", &dijShape},   {"egyenleg", &egyenlegShape},
        {"hanyad", &hanyadShape}, {"kifiz", &kifizShape}, {"meghatalm", &meghatalmShape},
        {"tulaj", &tulajShape},   {"hrsz", &hrszShape},
    }};
    const auto found = std::find_if(shapes.begin(), shapes.end(),
                                    [name](const auto& shape) { return shape.first == name; });
    // An unknown name gives null, so a caller must test the result before reading the columns; a
    // known table without sample rows gives a shape with an empty row list instead.
    return found != shapes.end() ? found->second : nullptr;
}

} // namespace provisioning::registry
