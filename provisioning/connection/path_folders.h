#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

// The folders of a Windows PATH value that may be searched for the client library, in order,
// each ending in a separator: only absolute ones ("C:\x", "C:/x", "\\server\share"), quotes
// removed. Relative entries (".", "bin", "C:bin", "\bin") are left out, since they would make
// the current folder or drive a place that a planted DLL is loaded from.
std::vector<std::wstring> absolutePathFolders(std::wstring_view path);

} // namespace provisioning
