/*
 * Keeps one process-wide sound player and plays event sounds through libcanberra. playEvent passes
 * the request to play and turns a returned reason into a logged warning; play opens the context
 * when there is none and reuses it afterwards.
 */
#include "platform/sound_player.hpp"

#include <canberra.h>

#include "platform/logger.hpp"

namespace ksv {

namespace {

// Returns a reference to the slot itself, so install and instance work on the same pointer.
std::shared_ptr<SoundPlayer>& installedSoundPlayer() {
    static std::shared_ptr<SoundPlayer> player;
    return player;
}

}  // namespace

// The reference does not keep the player alive: after install replaces it, the old player is gone
// unless someone else owns it.
SoundPlayer& SoundPlayer::instance() {
    auto& player = installedSoundPlayer();
    if (!player) player = std::make_shared<CanberraSoundPlayer>();
    return *player;
}

void SoundPlayer::install(std::shared_ptr<SoundPlayer> player) { installedSoundPlayer() = std::move(player); }

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_) ca_context_destroy(context_);
}

std::optional<std::string> CanberraSoundPlayer::play(const std::string& eventId, const std::string& description) {
    if (!context_) {
        ca_context* made = nullptr;
        if (const int rc = ca_context_create(&made); rc < 0) return std::string(ca_strerror(rc));
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Kestrova", CA_PROP_APPLICATION_ID, "app.kestrova",
                                nullptr);
        if (const int rc = ca_context_open(made); rc < 0) {
            // Dropped, so a sound server that starts later is found by the next sound.
            ca_context_destroy(made);
            return std::string(ca_strerror(rc));
        }
        // Set only after a successful open, so a non-null context_ is always an opened one.
        context_ = made;
    }
    // Returns without waiting for playback, so success means the request was accepted, not that
    // the sound has ended.
    const int rc = ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                   description.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    if (rc < 0) return std::string(ca_strerror(rc));
    return std::nullopt;
}

void CanberraSoundPlayer::playEvent(const std::string& eventId, const std::string& description) {
    Logger::instance().debug("Sound event " + eventId + " requested");
    if (auto failure = play(eventId, description))
        Logger::instance().warning("The sound " + eventId + " could not be played", *failure);
}

}  // namespace ksv
