// The summary row under a task, plan or progress list: the list's title (the count of its
// entries), for a dated task list the generation area (a link that generates the day's tasks
// from the plans, or previews a later day's planned tasks; a spinner while a pass runs; "No
// tasks generated" after a pass that made none), and the arrow that offers the next day.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/civil_date.hpp"
#include "model/enums.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

enum class ItemListHeaderArea { none, spinner, noTasksGenerated, generateLink, viewPlannedLink };

// What the area decides on; optional values are none while their providers have none.
struct ItemListHeaderFacts {
    WhichItem kind = WhichItem::task;
    std::optional<CivilDate> date;
    CivilDate today;                       // the logical today in the settings' zone
    std::optional<bool> notGenerated;      // notGenTasksProvider of the date
    std::optional<bool> pTasksEmpty;       // pTasksIsEmptyProvider of the date
    bool generating = false;               // todayTaskGenerateProvider is loading
    std::optional<std::int64_t> countForDate;  // the last pass's count, when it was for the date
};

ItemListHeaderArea itemListHeaderArea(const ItemListHeaderFacts& facts);
// The link's or note's text in the current language; empty for none and the spinner.
std::string itemListHeaderAreaText(ItemListHeaderArea area);

class ItemListHeader {
public:
    ItemListHeader(ProviderContainer& container, WhichItem kind);
    ~ItemListHeader();
    ItemListHeader(const ItemListHeader&) = delete;
    ItemListHeader& operator=(const ItemListHeader&) = delete;

    Gtk::Widget& widget();
    // The list's title and its date (none for the undated list and other kinds); the providers
    // of the area are followed again only when the date changes.
    void update(const std::string& title, std::optional<CivilDate> date);
    void languageChanged();
    ItemListHeaderArea area() const;
    // Where the focus goes when the area held it and goes away (the pass it ran is over and the
    // day's tasks stand in the list): the list gives it to its first row and says true; false
    // leaves it on the next-day arrow, which holds it meanwhile.
    void setFocusHandOff(std::function<bool()> handOff);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
