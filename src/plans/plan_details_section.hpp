// The plan edit page's collapsed "More" section: whether the plan is active (when it says), when
// it was updated and created, and its sync part. The rows are computed without a display; the
// section draws them in the shared record section of the edit pages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/plan.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class RecordInfoSection;

// "2026-03-07 09:05" (year unpadded, the rest two digits) in the machine's zone.
std::string formatDateTimeYmdHm(const DateTime& instant);

// "Active" when the plan sets it, "Update At" ("null" without a time), "Create At", the package
// origin ("Plan Packs": "Version 1.0.0 · From plan 1") of a plan made from a package, then the
// sync rows with the client names of the device list (none: ids as they are).
std::vector<RecordInfoRow> planDetailsRows(const Plan& plan, const std::map<std::string, std::string>* clientNames = nullptr);

class PlanDetailsSection {
public:
    PlanDetailsSection();
    ~PlanDetailsSection();
    PlanDetailsSection(const PlanDetailsSection&) = delete;
    PlanDetailsSection& operator=(const PlanDetailsSection&) = delete;

    Gtk::Widget& widget();
    // `clientNames` none: the names the running sync knows (knownClientNames).
    void show(const Plan& plan, const std::map<std::string, std::string>* clientNames = nullptr);

private:
    std::unique_ptr<RecordInfoSection> section_;
};

}  // namespace ksv
