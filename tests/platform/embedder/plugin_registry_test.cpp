// Finding plugins by name and interface in the registry both sides of the program share.
#include <gtest/gtest.h>

#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/url_launcher.hpp"
#include "platform/errors.hpp"

using namespace ksv;

namespace {
class NoScreens final : public ScreenRetriever {
public:
    std::vector<Display> displays() override { return {}; }
    Display primaryDisplay() override { return {}; }
    Point cursorScreenPoint() override { return {}; }
};

std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const StateError& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

// A plugin asked for under the wrong interface or a second registration under one name must be
// an error, not a null pointer that crashes later or a silent swap of a live plugin.
TEST(PluginRegistryTest, FindsByNameAndInterface) {
    PluginRegistry registry;
    auto screens = std::make_shared<NoScreens>();
    registry.registrarFor("screen_retriever")->publish(screens);

    EXPECT_EQ(registry.find<ScreenRetriever>("screen_retriever"), screens);
    EXPECT_EQ(registry.find<ScreenRetriever>("window_manager"), nullptr);
    EXPECT_EQ(errorOf([&] { registry.require<ScreenRetriever>("window_manager"); }),
              "Plugin \"window_manager\" is not registered");
    EXPECT_EQ(errorOf([&] { registry.find<UrlLauncher>("screen_retriever"); }),
              "Plugin \"screen_retriever\" does not have the interface it was asked for");
    EXPECT_EQ(errorOf([&] { registry.registrarFor("screen_retriever")->publish(std::make_shared<NoScreens>()); }),
              "Plugin \"screen_retriever\" is already registered");
    EXPECT_EQ(registry.find<ScreenRetriever>("screen_retriever"), screens);
}
