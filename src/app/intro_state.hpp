// Whether the intro tour was finished: read once at start-up from "intro_done", set by the tour
// when the user finishes or skips it. The router's redirect reads it and runs again whenever it
// changes, so finishing the tour leaves "/intro" without the tour navigating anywhere.
#pragma once

#include <memory>

#include "platform/preference_store.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

inline constexpr std::string_view kIntroDoneKey = "intro_done";

class IntroState {
public:
    // The process's one instance.
    static IntroState& instance();

    bool loaded() const { return loaded_; }
    bool introDone() const { return introDone_; }
    // Told after every change of either flag.
    Stream<bool> changes() const { return changes_.stream(); }

    // Stores "intro_done" = true, then marks the intro done and tells the listeners. StateError
    // before the state was loaded (there is no store to write to). A failed write leaves the
    // flag as it was and fails with the store's error.
    Task<void> finishIntro();

private:
    friend Task<void> loadIntroState(IntroState& state, std::shared_ptr<PreferenceStore> store);
    bool loaded_ = false;
    bool introDone_ = false;
    std::shared_ptr<PreferenceStore> store_;
    StreamController<bool> changes_;
};

// Reads "intro_done" (absent or not a flag counts as false), marks the state loaded and tells
// its listeners. The store is kept for finishIntro.
Task<void> loadIntroState(IntroState& state, std::shared_ptr<PreferenceStore> store);

}  // namespace ksv
