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
// the program. A secret (a key text) is not handed over: a manager keeps a history of what it
// stored. Needs GTK initialised on the UI thread.
class SystemClipboard final : public Clipboard {
public:
    enum class Keeping { storeWithManager, onlyWhileRunning };
    explicit SystemClipboard(Keeping keeping = Keeping::storeWithManager) : keeping_(keeping) {}
    void setText(std::string_view text) override;

private:
    Keeping keeping_;
};

}  // namespace ksv
