// The standard directories of the user: documents (the database), downloads (exports), cache and
// the program's data directory (the preference store). Each can be set by the environment
// (KESTROVA_DOCUMENTS_DIR, KESTROVA_DOWNLOADS_DIR, KESTROVA_CACHE_DIR, KESTROVA_DATA_DIR), read at
// every call, so tests never touch a real home.
#pragma once

#include <filesystem>

namespace ksv::dirs {

// The XDG documents directory, else $HOME/Documents; created when missing.
std::filesystem::path documents();
// The XDG download directory, else $HOME/Downloads; created when missing.
std::filesystem::path downloads();
// $XDG_CACHE_HOME/app.kestrova; created when missing.
std::filesystem::path cache();
// $XDG_DATA_HOME/app.kestrova; created when missing.
std::filesystem::path data();
// The folder of the installed program: the one holding lib/ (this library) and the bundled
// assets/, so that an asset name such as "assets/images/kestrova_logo.png" resolves against it.
std::filesystem::path installRoot();

}  // namespace ksv::dirs
