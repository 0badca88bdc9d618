// The question before the day screens switch to another day (the header's next-day arrow, the
// previous-day gesture): "Select Date" with the date, Cancel and OK. OK shows the day and lets
// the list scroll to its starting place once more.
#pragma once

#include <string>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

// The message: the same Chinese sentence in every language, with the date as "2026-03-01".
std::string selectDateMessage(const CivilDate& date);

// Asks, and on OK sets the shown date through SelectedDateNotifier::setDate. True when it did;
// Cancel, Escape or closing the dialog change nothing.
Task<bool> selectDateWithConfirm(Gtk::Widget* over, CivilDate date, ProviderContainer& container);

}  // namespace ksv
