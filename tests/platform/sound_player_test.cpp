// The desktop's sound player: a sound the sound server cannot play is reported as a failure (so
// it is logged), never as played.
#include <gtest/gtest.h>

#include "platform/sound_player.hpp"

using namespace ksv;

namespace {

// Catches a player that reports success for a sound that was never played: an event no sound
// theme has (or no sound server at all, as on a test machine) is a failure with its reason.
TEST(SoundPlayerTest, AnUnknownSoundIsReportedAsNotPlayed) {
    CanberraSoundPlayer player;
    const auto failure = player.play("ksv-test-no-such-sound-event", "A sound no theme has");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    // A second sound after a failed one does not crash on a half-made context.
    EXPECT_TRUE(player.play("ksv-test-no-such-sound-event", "again").has_value());
}

}  // namespace
