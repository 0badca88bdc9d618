// The drafts of the add sheets: one task draft and one plan draft for the whole application.
// Every setter makes a new draft with one field replaced; clear() goes back to the initial draft.
#pragma once

#include "model/temp_item_state.hpp"
#include "platform/provider.hpp"

namespace ksv {

// Keeps one draft and replaces it as a whole on each edit. The setters only choose a field by
// member pointer; change() does the copying and publishing for them all. initial_ is not written
// after construction, which is what lets clear() return to the same starting draft.
class TempItemNotifier : public Notifier<TempItemState> {
public:
    explicit TempItemNotifier(TempItemState initial) : initial_(std::move(initial)) {}
    // A rebuild starts from the initial draft again, so edits made before it are not carried over.
    TempItemState build(Ref) override { return initial_; }
    void clear() { setState(initial_); }

    void setContent(std::string v) { change(&TempItemState::content, std::move(v)); }
    // An empty optional is stored like a value, so passing std::nullopt unsets the field.
    void setTimeTaken(std::optional<Duration> v) { change(&TempItemState::timeTaken, v); }
    void setSelectedTime(std::optional<DateTime> v) { change(&TempItemState::selectedTime, v); }
    void setSelectedDate(std::optional<DateTime> v) { change(&TempItemState::selectedDate, v); }
    void setReminder(bool v) { change(&TempItemState::reminder, v); }
    void setCategoryUuid(std::optional<Uuid> v) { change(&TempItemState::categoryUuid, v); }
    void setProgressId(std::optional<Uuid> v) { change(&TempItemState::progressId, v); }
    void setPgReason(std::optional<PgReason> v) { change(&TempItemState::pgReason, v); }
    void setTimezone(std::optional<std::string> v) { change(&TempItemState::timezone, std::move(v)); }
    void setEnableSync(bool v) { change(&TempItemState::enableSync, v); }

private:
    // The field and value types are deduced separately, so a value needs only to be assignable to
    // its field. The edit is made on a copy and handed over complete, so listeners do not see a
    // half-changed draft.
    template <typename M, typename V>
    void change(M TempItemState::*member, V value) {
        TempItemState next = state();
        next.*member = std::move(value);
        setState(std::move(next));
    }

    TempItemState initial_;
};

class TempTaskNotifier : public TempItemNotifier {
public:
    TempTaskNotifier() : TempItemNotifier(TempItemState::taskDraft()) {}
};
class TempPlanNotifier : public TempItemNotifier {
public:
    TempPlanNotifier() : TempItemNotifier(TempItemState::planDraft()) {}
};

extern const NotifierProvider<TempTaskNotifier> tempTaskProvider;
extern const NotifierProvider<TempPlanNotifier> tempPlanProvider;

}  // namespace ksv
