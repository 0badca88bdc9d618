// The round avatar of the account card and the drawer's header: the name's first character
// (one user-perceived character, found by ICU's grapheme rules, so "é" written as e plus a
// combining accent or a flag of two code points stays whole) upper-cased, else a person icon.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Gtk {
class Widget;
}

namespace ksv {

// The first grapheme of `name`, upper-cased; none for an empty name or one that is not UTF-8.
std::optional<std::string> avatarInitial(std::string_view name);

class UserAvatar {
public:
    explicit UserAvatar(double radius);
    ~UserAvatar();
    UserAvatar(const UserAvatar&) = delete;
    UserAvatar& operator=(const UserAvatar&) = delete;

    // None or empty: the person icon.
    void setName(std::optional<std::string> name);
    // What it shows: the initial, or none for the icon.
    const std::optional<std::string>& shownInitial() const;
    Gtk::Widget& widget();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
