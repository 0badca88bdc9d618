#include "app/intro_state.hpp"

#include "platform/errors.hpp"

namespace ksv {

IntroState& IntroState::instance() {
    static IntroState state;
    return state;
}

Task<void> loadIntroState(IntroState& state, std::shared_ptr<PreferenceStore> store) {
    bool done = false;
    try {
        done = store->getBool(kIntroDoneKey).value_or(false);
    } catch (const PreferenceKindError&) {
        done = false;  // another kind under the key: the tour has not been finished by this program
    }
    state.store_ = std::move(store);
    state.introDone_ = done;
    state.loaded_ = true;
    state.changes_.add(state.introDone_);
    co_return;
}

Task<void> IntroState::finishIntro() {
    if (!store_) throw StateError("IntroState.finishIntro called before loadIntroState");
    co_await store_->setBool(kIntroDoneKey, true);
    introDone_ = true;
    changes_.add(introDone_);
}

}  // namespace ksv
