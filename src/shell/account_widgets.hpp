// The small pieces of the account and sync screens: a note of one icon and one text, one option
// of the Full Upload key choice, the account page's sign-in button, a label-and-value line, a
// section heading and the small busy circle that stands in for a running control.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Button;
class Label;
class RadioButton;
class Spinner;
class Widget;
}

namespace ksv {

class Router;

// Navigation from a control's handler runs on a later turn: going elsewhere may drop the page
// (and the control) whose signal is still running.
void navigateOnLaterTurn(Router& router, std::function<void(Router&)> go);

// The style classes of these pieces, installed once on the default screen.
void ensureAccountScreenCss();

class IconNoteRow {
public:
    IconNoteRow(const std::string& iconName, const std::string& text);
    ~IconNoteRow();
    Gtk::Widget& widget();
    void setText(const std::string& text);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

enum class FullUploadKeyChoice { none, generate };

// A radio option whose whole row selects it; `group` is the first tile's radio button (null for
// the first tile itself).
class KeyChoiceTile {
public:
    KeyChoiceTile(const std::string& label, FullUploadKeyChoice value, KeyChoiceTile* groupWith);
    ~KeyChoiceTile();
    Gtk::Widget& widget();
    Gtk::RadioButton& radio();
    FullUploadKeyChoice value() const;
    bool selected() const;
    void select();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

class AccountSignInButton {
public:
    AccountSignInButton(const std::string& iconName, const std::string& label, std::function<void()> onTap);
    ~AccountSignInButton();
    Gtk::Button& widget();
    void setLabel(const std::string& label);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Label at the start (smaller, dimmed), value at the end.
Gtk::Box* newLabeledValueRow(const std::string& label, const std::string& value);
// The small heading of a dashboard section.
Gtk::Label* newSectionHeading(const std::string& title);
// The 16 x 16 busy circle, spinning.
Gtk::Spinner* newBusyCircle();
// A centred busy circle with a little space above and below.
Gtk::Widget* newSectionLoadingRow();
// A button's icon and label; while busy the circle takes the icon's place (an empty label leaves
// the circle alone). The accessible name is the caller's (it stays the action's name).
void setButtonContent(Gtk::Button& button, const std::string& iconName, const std::string& label, bool busy);

}  // namespace ksv
