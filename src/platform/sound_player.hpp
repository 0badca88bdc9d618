// The desktop's event sounds: a named sound of the freedesktop sound theme, such as
// "alarm-clock-elapsed", played through libcanberra, behind a small interface so that tests can
// record what was asked for. The process has one player: the desktop's, until something installs
// another. Playing never fails the caller: a sound that cannot be played is logged, since a
// missing sound server or theme must not stop what the sound was for.
#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct ca_context ca_context;

namespace ksv {

// The sound theme's event for a timer that ran out.
inline constexpr const char* kAlarmClockElapsedSound = "alarm-clock-elapsed";

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Asks for the theme sound `eventId`; `description` names it for the sound server's lists.
    virtual void playEvent(const std::string& eventId, const std::string& description) = 0;

    // The process's player; the desktop's (CanberraSoundPlayer) unless another was installed.
    static SoundPlayer& instance();
    // Replaces the process's player; none brings back the desktop's.
    static void install(std::shared_ptr<SoundPlayer> player);
};

class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer() = default;
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    // Logs a sound that could not be played.
    void playEvent(const std::string& eventId, const std::string& description) override;
    // Why the sound was not played, or none when the sound server took it.
    std::optional<std::string> play(const std::string& eventId, const std::string& description);

private:
    // Made on the first sound, so a program that never plays one never talks to the server.
    ca_context* context_ = nullptr;
};

}  // namespace ksv
