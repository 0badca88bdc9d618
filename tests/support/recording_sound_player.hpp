// A sound player that only records the events asked for, installed as the process's player for
// the life of the scope.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sound_player.hpp"

namespace ksv::test {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    std::vector<std::string> events;
    void playEvent(const std::string& eventId, const std::string&) override { events.push_back(eventId); }
};

class RecordingSoundScope {
public:
    RecordingSoundScope() : player_(std::make_shared<RecordingSoundPlayer>()) { SoundPlayer::install(player_); }
    ~RecordingSoundScope() { SoundPlayer::install(nullptr); }
    const std::vector<std::string>& events() const { return player_->events; }

private:
    std::shared_ptr<RecordingSoundPlayer> player_;
};

}  // namespace ksv::test
