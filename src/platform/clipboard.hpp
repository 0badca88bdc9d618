// Putting text on the desktop's clipboard, behind an interface so that logic which hands text to
// the user can be tested without a display.
#pragma once

#include <string_view>

namespace ksv {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with the text (UTF-8).
    virtual void setText(std::string_view text) = 0;
};

// The display's CLIPBOARD selection through GTK. The text is also handed to the clipboard
// manager, so it stays pasteable after the program exits; without a manager it lasts as long as
// the program. Needs GTK initialised on the UI thread.
class SystemClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override;
};

}  // namespace ksv
