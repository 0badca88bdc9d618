// The engine's view: a GTK widget that runs the application on its project and hosts the
// application's root widget.
//
// The application starts on the first idle after the view is realised, so the runner can
// register the plugins first. GTK draws nothing in a window that is not shown, so the view's
// first frame is the moment the application's root is attached, realised and laid out inside
// the hidden window; the GObject signal "first-frame" is emitted on the next idle after that.
// Work that must not happen before it (showing the window) is held by afterFirstFrame().
// A start-up failure emits "engine-failed" with its message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/embedder/app_host.hpp"
#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/project.hpp"

namespace ksv {

class View final : public AppHost {
public:
    // Creates the view widget, a floating reference like any new GTK widget. The View lives as
    // long as its widget.
    static View* create(std::shared_ptr<Project> project);
    // The View of a widget made by create(); null for any other widget.
    static View* fromWidget(GtkWidget* widget);

    GtkWidget* widget() const { return widget_; }
    void setBackgroundColor(const GdkRGBA& color);
    const GdkRGBA& backgroundColor() const { return background_; }

    PluginRegistry& pluginRegistry() override { return *registry_; }
    const std::vector<std::string>& entrypointArguments() const override;
    void runApp(GtkWidget* root) override;
    void fail(const std::string& message) override;

    GtkWidget* root() const { return root_; }
    bool hasFirstFrame() const { return firstFrame_; }
    bool hasStarted() const { return started_; }
    // Runs `fn` after the first frame, or at once when it has been. Held work runs in the order
    // it was asked for, right after the "first-frame" handlers.
    void afterFirstFrame(std::function<void()> fn);

    ~View() override;

private:
    friend struct ViewAccess;
    View(GtkWidget* widget, std::shared_ptr<Project> project);
    void onRealized();
    void startApplication();
    void layOutHidden();
    void checkFirstFrame();
    void emitFirstFrame();
    void onDisposed();

    GtkWidget* widget_;
    std::shared_ptr<Project> project_;
    std::unique_ptr<PluginRegistry> registry_;
    GdkRGBA background_{0, 0, 0, 1};
    GtkWidget* root_ = nullptr;
    bool rootAllocated_ = false;
    bool started_ = false;
    bool startScheduled_ = false;
    bool firstFrameScheduled_ = false;
    bool firstFrame_ = false;
    bool disposed_ = false;
    bool failed_ = false;
    std::vector<std::function<void()>> held_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
