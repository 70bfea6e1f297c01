// Which PATH entries the Windows loader may search for the client library: absolute folders
// only, so that no relative entry leads to the current folder or drive.
#include "provisioning/connection/path_folders.h"

#include <gtest/gtest.h>

using provisioning::absolutePathFolders;

// One PATH value and what must be left of it; the name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct PathCase {
    const char* name;
    std::wstring path;
    std::vector<std::wstring> searched;
};

class PathFolders : public testing::TestWithParam<PathCase> {};

TEST_P(PathFolders, KeepsOnlyAbsoluteFolders)
{
    EXPECT_EQ(absolutePathFolders(GetParam().path), GetParam().searched);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PathFolders,
    testing::Values(
        PathCase{"CurrentFolder", L".", {}},
        PathCase{"ParentFolder", L"..", {}},
        PathCase{"RelativeName", L"bin", {}},
        PathCase{"RelativeWithDot", L".\\bin", {}},
        PathCase{"DriveRelative", L"C:bin", {}},
        PathCase{"BareDrive", L"C:", {}},
        PathCase{"RootedWithoutDrive", L"\\bin", {}},
        PathCase{"RootedWithoutDriveForwardSlash", L"/bin", {}},
        PathCase{"NotADriveLetter", L"1:\\bin", {}},
        PathCase{"Empty", L"", {}},
        PathCase{"Backslash", L"C:\\x", {L"C:\\x\\"}},
        PathCase{"ForwardSlash", L"C:/x", {L"C:/x\\"}},
        PathCase{"TrailingSeparatorKept", L"d:\\MySQL\\bin\\", {L"d:\\MySQL\\bin\\"}},
        PathCase{"Share", L"\\\\server\\share", {L"\\\\server\\share\\"}},
        PathCase{"Quoted", L"\"C:\\Program Files\\MySQL\\bin\"", {L"C:\\Program Files\\MySQL\\bin\\"}},
        PathCase{"NonAscii", L"C:\\Programok\\Árvíztűrő", {L"C:\\Programok\\Árvíztűrő\\"}},
        PathCase{"MixedInOrder", L".;C:\\a;bin;;C:b;\\\\s\\t;\\c;D:/d",
                 {L"C:\\a\\", L"\\\\s\\t\\", L"D:/d\\"}}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });
