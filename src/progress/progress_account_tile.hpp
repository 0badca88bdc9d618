// The account row of the accounts list (status icon, name, status and balance, the balance in
// large type; struck through for an account in the trash) and the before/after row of the
// transfer confirmation. Both are rebuilt from the values they are given.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/progress_debt_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The progress screens' style classes (status colours, tile, amount), installed once.
void ensureProgressStyles();

// What the tile shows, display-free.
struct ProgressAccountTileView {
    std::string icon;  // a warning sign when the account needs attention, else a check mark
    bool attention = false;
    std::string title;
    std::string subtitle;  // status label, a space, the balance without its sign
    std::string amount;
    bool struckThrough = false;
    friend bool operator==(const ProgressAccountTileView&, const ProgressAccountTileView&) = default;
};
ProgressAccountTileView progressAccountTileView(const ProgressDebtModel& account);

class ProgressAccountTile {
public:
    ProgressAccountTile(const ProgressDebtModel& account, std::function<void()> onTap);
    ~ProgressAccountTile();
    ProgressAccountTile(const ProgressAccountTile&) = delete;
    ProgressAccountTile& operator=(const ProgressAccountTile&) = delete;

    Gtk::Widget& widget();
    void update(const ProgressDebtModel& account);
    const ProgressDebtModel& account() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// The account's name over "before → after".
Gtk::Widget* newTransferChangeRow(const std::string& title, const std::string& before, const std::string& after);

}  // namespace ksv
