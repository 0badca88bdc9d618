// The names the account's device list gives client ids, for the "Last Modified By" row of the
// edit pages. The sync layer, above the pages, installs the source while it runs; without one
// (the quick-add window, a signed-out profile, a test) no id has a name and the row shows the id.
#pragma once
#include <functional>
#include <map>
#include <string>

namespace ksv {

using ClientNames = std::map<std::string, std::string>;

void setClientNamesSource(std::function<ClientNames()> source);
// What the installed source knows now; empty without one, or when it fails.
ClientNames knownClientNames();

}  // namespace ksv
