// The generic edit page around an owner's form: a bar of its own in the primary colour (back,
// the title with " *" while there are unsaved changes, "Resolve Conflict", "Cancel", "Save", an
// optional menu), the owner's body, the message area for a failed check or action, and the row
// of Delete and Copy (Del Forever and Restore for a record in the trash). It renders an
// EntityEditFrameState and forwards presses to it; every rule lives there. The owner's page
// returns widget(), hides the root's app bar and passes Back to handleBack().
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class Router;

// Where the frame's outcomes go: closing the page, opening the conflict route.
struct EntityEditFrameHost {
    std::function<void(FrameOutcome)> close;
    std::function<void(const std::map<std::string, std::string>&)> resolveConflict;
};
// Pops the page's own location (only while it is on top) and pushes "syncResolve".
EntityEditFrameHost routeFrameHost(Router& router, std::size_t serial);

struct FrameMenuEntry {
    std::string value;
    std::string label;
};

class EntityEditFrame {
public:
    EntityEditFrame(EditControllerBase& controller, EntityEditFrameOptions options, EntityEditFrameActions actions,
                    Gtk::Widget& body, EntityEditFrameHost host);
    ~EntityEditFrame();
    EntityEditFrame(const EntityEditFrame&) = delete;
    EntityEditFrame& operator=(const EntityEditFrame&) = delete;

    Gtk::Widget& widget();
    std::string title() const;
    // Asks first while there are unsaved changes; always handled.
    bool handleBack();
    void languageChanged();

    EntityEditFrameState& state();
    void setOptions(EntityEditFrameOptions options);
    void setMenu(std::vector<FrameMenuEntry> entries, std::function<void(const std::string&)> chosen);
    // Replaces the action row (a countdown bar); null brings the row back.
    void setFooter(Gtk::Widget* footer);
    // Renders the state again (the owner changed something the frame shows).
    void refresh();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// A record's times and sync part in a collapsed "More" section.
class RecordInfoSection {
public:
    RecordInfoSection();
    ~RecordInfoSection();
    Gtk::Widget& widget();
    void show(const std::vector<RecordInfoRow>& rows);
    // A row of the owner's (a switch) above the info rows; not owned.
    void setLeading(Gtk::Widget& row);
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
