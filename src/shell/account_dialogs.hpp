// The dialogs of the account and sync screens: the credentials dialog (user name and password,
// or only the password for a given name), the key dialog and the Full Upload dialog. Each is
// shown modally and awaited on the loop; a refused entry keeps its dialog open with the message
// under the field.
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"
#include "shell/sync_card_controller.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

Task<std::optional<CredentialsAnswer>> showCredentialsDialog(Gtk::Widget* over, CredentialsRequest request);
// None, kGenerateKeyAnswer or the trimmed text of a valid key.
Task<std::optional<std::string>> showAddKeyDialog(Gtk::Widget* over);
Task<std::optional<FullUploadChoice>> showFullUploadDialog(Gtk::Widget* over, bool hasKey);

}  // namespace ksv
