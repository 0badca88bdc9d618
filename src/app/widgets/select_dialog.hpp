// The searchable single-choice dialog. The owner gives the title word, the items, the current
// value and a change callback; the dialog stores nothing. Tapping an entry calls the callback
// with the item (none for the "none" entry) and then closes; the answer is the chosen item, or
// none for "Cancel", the "none" entry and closing the window.
//
//   SelectDialog<PlanCatg> d{.titleWord = tr("Category", ...), .current = c, .items = catgs,
//                            .onChanged = [&](auto& v) { ... }, .showNone = true,
//                            .labelOf = [](const PlanCatg& c) { return c.name; }};
//   std::optional<PlanCatg> picked = co_await d.show(this);
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// "Select " followed by the word, in the word order of the current language.
std::string selectDialogTitle(const std::string& titleWord);

// What the dialog shows, with the items reduced to their labels.
struct SelectDialogView {
    std::string titleWord;
    std::string noneLabel;
    std::vector<std::string> labels;
    // The entry drawn as chosen: the first item equal to the current value; the "none" entry
    // when there is no current value.
    std::optional<std::size_t> currentIndex;
    bool currentIsNone = true;
    bool showNone = false;
    bool showSearch = false;
    std::optional<std::string> emptyText;  // "No items available" when none is given
    std::string widgetName = "select-dialog";  // the dialog window's name, for tests and styling
    std::optional<std::string> title;          // the whole title, instead of "Select " and the word
    std::vector<std::string> icons;            // an icon name per label, shown before it; may be empty
    bool showCancel = true;  // without it the dialog has no buttons: an entry or dismissing answers
};

// The display part behind SelectDialog<T>. `onPick` runs before the dialog closes, with the
// item's index or none for the "none" entry. The answer: the tapped index, or none.
Task<std::optional<std::size_t>> runSelectDialog(Gtk::Widget* over, SelectDialogView view,
                                                 std::function<void(std::optional<std::size_t>)> onPick);

template <typename T>
struct SelectDialog {
    // Every member has an initializer, so designated initializers may leave any out.
    std::string titleWord{};
    std::string noneLabel{};
    std::optional<T> current{};
    std::vector<T> items{};
    std::function<void(const std::optional<T>&)> onChanged{};
    bool showNone = false;
    bool showSearch = false;
    std::optional<std::string> emptyText{};
    std::string widgetName = "select-dialog";
    // The label of an item; texts label themselves, other types must give one.
    std::function<std::string(const T&)> labelOf{};
    std::optional<std::string> title{};
    std::function<std::string(const T&)> iconOf{};
    bool showCancel = true;

    std::string labelFor(const T& item) const {
        if (labelOf) return labelOf(item);
        if constexpr (std::convertible_to<const T&, std::string>) return std::string(item);
        else return item.label();
    }

    SelectDialogView view() const {
        SelectDialogView v{titleWord, noneLabel, {}, std::nullopt, !current.has_value(), showNone, showSearch, emptyText,
                           widgetName, title, {}, showCancel};
        v.labels.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            v.labels.push_back(labelFor(items[i]));
            if (iconOf) v.icons.push_back(iconOf(items[i]));
            if (current && !v.currentIndex && items[i] == *current) v.currentIndex = i;
        }
        return v;
    }

    // The dialog is copied into the task, so the owner need not outlive it.
    Task<std::optional<T>> show(Gtk::Widget* over) const { return showSelectDialog(over, *this); }

    static Task<std::optional<T>> showSelectDialog(Gtk::Widget* over, SelectDialog dialog) {
        auto onPick = [&dialog](std::optional<std::size_t> index) {
            if (!dialog.onChanged) return;
            if (index) dialog.onChanged(std::optional<T>(dialog.items[*index]));
            else dialog.onChanged(std::nullopt);
        };
        std::optional<std::size_t> picked = co_await runSelectDialog(over, dialog.view(), onPick);
        if (!picked) co_return std::nullopt;
        co_return dialog.items[*picked];
    }
};

}  // namespace ksv
