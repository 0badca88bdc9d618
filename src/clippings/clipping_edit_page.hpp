// The editor of one stored clipping on the generic edit page: Content (with "Open link" for its
// first web link), the fetched page title, Category, Number and Used, the record's "More"
// section, and its own footer: "Delete", or "Del Forever" and "Restore" for a clipping in the
// trash, each asking first. Save writes the prepared record and starts the title fetcher.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/clipping.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;

class ClippingEditPage {
public:
    // `close` gets the editor's outcome: closeSaved, closeDeleted or close.
    ClippingEditPage(ProviderContainer& container, AppDatabase& db, Clipping clipping,
                     std::function<void(FrameOutcome)> close);
    ~ClippingEditPage();
    ClippingEditPage(const ClippingEditPage&) = delete;
    ClippingEditPage& operator=(const ClippingEditPage&) = delete;

    Gtk::Widget& widget();
    std::string title() const;
    bool handleBack();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
