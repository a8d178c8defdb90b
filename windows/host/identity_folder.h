// Where the identity cases write their Windows outputs: the folder given to
// the test program with --identity, "" when none was.
#pragma once

#include <string>

namespace winhost {

const std::string& IdentityFolder();
void SetIdentityFolder(const std::string& folder);

}  // namespace winhost
