/*
 * Builds the GTK widgets of one countdown and ties them to a CountdownPageState, which makes the
 * decisions. A press goes through act() to a method of the state; the state answers through its
 * effects, and render() copies its view and display into the widgets. Parts holds the widgets of
 * both presentations, but a page assembles either the full one or the compact strip. Signal
 * handlers and effects keep pointers to Parts, so it must stay at one address, and the state must
 * be gone before the widgets are.
 */
#include "tasks/countdown_page.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <exception>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/progress_ring_painter.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The two strip rules name both classes, so they outrank the plain 64 px rule for the same label.
constexpr const char* kCountdownPageCss = R"css(
label.ksv-countdown-time { font-size: 64px; font-weight: 200; font-feature-settings: "tnum"; }
label.ksv-countdown-time.ksv-countdown-lead-strip { font-size: 48px; }
label.ksv-countdown-time.ksv-countdown-run-strip { font-size: 32px; }
label.ksv-countdown-dim { opacity: 0.38; }
label.ksv-countdown-below { color: @ksv_onSurfaceVariant; }
label.ksv-countdown-caption { font-size: smaller; color: @ksv_onSurfaceVariant; }
button.ksv-countdown-stop, button.ksv-countdown-stop:hover { color: @ksv_error; background-color: transparent; border-color: transparent; }
button.ksv-countdown-stop:hover { background-color: alpha(@ksv_error, 0.08); }
button.ksv-countdown-tonal { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; border-color: @ksv_secondaryContainer; }
button.ksv-countdown-tonal:hover { background-color: shade(@ksv_secondaryContainer, 0.95); }
button.ksv-countdown-direction { color: @ksv_primary; background-color: transparent; border-color: transparent; font-size: smaller; }
button.ksv-countdown-strip { background-color: @ksv_surfaceContainer; border-color: transparent; border-radius: 0; }
)css";

// The ring's square: the time text with room around it, never below 218 px.
constexpr double kCountdownRingRoom = 36;
// Text 150 px wide gives 150 + 36 = 186, so the side is 218; text 240 px wide gives 276.
constexpr double kCountdownRingMinimum = 218;
constexpr double kCountdownRingStroke = 4;

// The style sheet is for the whole screen, so one successful install serves every page. The flag
// takes the result of addScreenCss: after a false result the next page tries again.
void ensureCountdownPageCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kCountdownPageCss);
}

Gtk::Button* countdownIconButton(Gtk::Button& button, const char* icon) {
    button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    button.set_always_show_image(true);
    return &button;
}

}  // namespace

// Members are destroyed in reverse order, which would take the widgets before the state; that is
// why ~CountdownPage resets the state by hand. The state is null until the widgets are built, so
// the map and unmap handlers test it first.
struct CountdownPage::Parts {
    ProviderContainer& container;
    CountdownPresentation presentation;
    CountdownPageHandlers handlers;
    std::unique_ptr<CountdownPageState> state;
    // Shared with a running runAdjust(), whose coroutine can outlast this object: it holds its own
    // copy and reads false once the page is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int themeListener = 0;

    Gtk::Box root{Gtk::ORIENTATION_VERTICAL, 12};
    // Full presentation.
    Gtk::Overlay timeBox;
    Gtk::DrawingArea ring;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label time;
    Gtk::Label below;
    Gtk::Button direction;
    Gtk::Box startRow{Gtk::ORIENTATION_HORIZONTAL, 16};
    Gtk::Button startNow;
    Gtk::Button adjust;
    Gtk::Box runRow{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button stop;
    Gtk::Box completeColumn{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Button complete;
    Gtk::Label completeCaption;
    Gtk::Button third;
    Gtk::Box autoRow{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label autoLabel;
    Gtk::Switch autoSwitch;
    // Compact presentation: the time alone, a tap opens the full one.
    Gtk::Button strip;

    explicit Parts(ProviderContainer& c, CountdownPresentation p, CountdownPageHandlers h)
        : container(c), presentation(p), handlers(std::move(h)) {}

    bool full() const { return presentation == CountdownPresentation::full; }

    // The ring is the overlay's main child and the text column lies centred over it, so both share
    // one middle. The widgets are put together here once; render() later shows and hides rows
    // instead of rebuilding them.
    void buildFull() {
        ring.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
            paintRing(cr);
            return true;
        });
        timeBox.add(ring);
        column.set_halign(Gtk::ALIGN_CENTER);
        column.set_valign(Gtk::ALIGN_CENTER);
        column.pack_start(time, Gtk::PACK_SHRINK);
        below.set_justify(Gtk::JUSTIFY_CENTER);
        below.set_line_wrap(true);
        below.get_style_context()->add_class("ksv-countdown-below");
        column.pack_start(below, Gtk::PACK_SHRINK);
        direction.set_relief(Gtk::RELIEF_NONE);
        direction.set_halign(Gtk::ALIGN_CENTER);
        direction.get_style_context()->add_class("ksv-countdown-direction");
        column.pack_start(direction, Gtk::PACK_SHRINK);
        timeBox.add_overlay(column);
        timeBox.set_overlay_pass_through(column, false);
        root.pack_start(timeBox, Gtk::PACK_SHRINK);

        startRow.set_halign(Gtk::ALIGN_CENTER);
        startNow.get_style_context()->add_class("suggested-action");
        startRow.pack_start(*countdownIconButton(startNow, "media-playback-start-symbolic"), Gtk::PACK_SHRINK);
        startRow.pack_start(*countdownIconButton(adjust, "document-edit-symbolic"), Gtk::PACK_SHRINK);
        root.pack_start(startRow, Gtk::PACK_SHRINK);

        // Equal thirds keep Complete in the middle column. It has a caption below it, so Stop and
        // the third button are aligned to the top to stand level with it.
        runRow.set_homogeneous(true);
        stop.set_relief(Gtk::RELIEF_NONE);
        stop.get_style_context()->add_class("ksv-countdown-stop");
        stop.set_halign(Gtk::ALIGN_CENTER);
        stop.set_valign(Gtk::ALIGN_START);
        runRow.pack_start(stop, Gtk::PACK_EXPAND_WIDGET);
        complete.get_style_context()->add_class("suggested-action");
        completeColumn.set_halign(Gtk::ALIGN_CENTER);
        completeColumn.pack_start(complete, Gtk::PACK_SHRINK);
        completeCaption.get_style_context()->add_class("ksv-countdown-caption");
        completeColumn.pack_start(completeCaption, Gtk::PACK_SHRINK);
        runRow.pack_start(completeColumn, Gtk::PACK_EXPAND_WIDGET);
        third.get_style_context()->add_class("ksv-countdown-tonal");
        third.set_halign(Gtk::ALIGN_CENTER);
        third.set_valign(Gtk::ALIGN_START);
        runRow.pack_start(third, Gtk::PACK_EXPAND_WIDGET);
        root.pack_start(runRow, Gtk::PACK_SHRINK);

        autoRow.set_halign(Gtk::ALIGN_CENTER);
        autoRow.pack_start(autoLabel, Gtk::PACK_SHRINK);
        autoSwitch.set_valign(Gtk::ALIGN_CENTER);
        autoRow.pack_start(autoSwitch, Gtk::PACK_SHRINK);
        root.pack_start(autoRow, Gtk::PACK_SHRINK);

        startNow.signal_clicked().connect([this] { act([this] { state->startNow(); }); });
        adjust.signal_clicked().connect([this] { spawn(runAdjust(), "adjusting a countdown"); });
        third.signal_clicked().connect([this] { act([this] { state->pressThird(); }); });
        stop.signal_clicked().connect([this] { act([this] { state->stop(); }); });
        complete.signal_clicked().connect([this] { act([this] { state->complete(); }); });
        direction.signal_clicked().connect([this] { act([this] { state->toggleDirection(); }); });
        // render() also sets this switch, and that fires the same signal. By then the view holds
        // the new value: with the view at true and the switch moving from false to true, the two
        // are equal and nothing is sent back. A user's click makes them differ and goes to the
        // state.
        autoSwitch.property_active().signal_changed().connect([this] {
            if (autoSwitch.get_active() != state->view().autoContinue)
                act([this] { state->setAutoContinue(autoSwitch.get_active()); });
        });
        // paintRing() reads the primary colour at each draw, so a redraw is enough to take up a
        // new theme.
        themeListener = appTheme().addListener([this](const theme::ColorScheme&) { ring.queue_draw(); });
    }

    void buildCompact() {
        strip.set_relief(Gtk::RELIEF_NONE);
        strip.get_style_context()->add_class("ksv-countdown-strip");
        strip.add(time);
        strip.signal_clicked().connect([this] {
            if (handlers.expand) handlers.expand();
        });
        root.pack_start(strip, Gtk::PACK_SHRINK);
    }

    // Runs a press. A press the countdown no longer allows (it moved on a moment before) does
    // nothing; any other failure is the user's to see.
    void act(const std::function<void()>& press) {
        try {
            press();
        } catch (const StateError& e) {
            // The exception alone does not tell a missing store from a press that came too late,
            // so the service is asked. The first is shown to the user; the second is only noted in
            // the log.
            if (!CountdownService::exists()) {
                appMessengerKey.showMessage(e.what());
                Logger::instance().error("A countdown button found no countdown store", e.what());
            } else {
                Logger::instance().debug(std::string("A countdown press was refused: ") + e.what());
            }
        } catch (const std::exception& e) {
            appMessengerKey.showMessage(e.what());
            Logger::instance().error("A countdown button failed", e.what());
        }
    }

    // Spans the time the picker is open: beginAdjust() halts the lead-in, the picker is awaited,
    // endAdjust() sets it going again. While the page lives, a successful beginAdjust() must be
    // followed by endAdjust(), even when the picker fails, or the lead-in would stay halted.
    Task<void> runAdjust() {
        std::optional<CountdownAdjustRequest> request;
        // act() runs the lambda before it returns, so the local can be captured by reference. If
        // beginAdjust() throws, act() reports it and request stays empty, which ends the coroutine
        // without opening a picker.
        act([this, &request] { request = state->beginAdjust(); });
        if (!request) co_return;
        auto alive = this->alive;
        std::optional<Duration> chosen;
        try {
            chosen = co_await showDurationWheelPicker(&root, request->initial, request->maximum);
        } catch (const std::exception& e) {
            Logger::instance().error("The duration picker of a countdown failed", e.what());
        }
        // The page may have been destroyed during the wait, leaving this dangling, so the flag is
        // read from the local copy before any member is touched.
        if (!*alive) co_return;
        act([this, chosen] { state->endAdjust(chosen); });
    }

    // Runs after the state has closed but before the posted finished handler. Saving and telling
    // the page are independent: with no database the handler is called all the same.
    void completed(Duration snapped) {
        const Uuid task = state->countdown()->taskUuid;
        if (AppDatabase* db = container.read(databaseProvider)) spawn(keepMeasuredTime(db, task, snapped), "keeping a measured time");
        if (handlers.completed) handlers.completed(snapped);
    }

    // Static, with the task and duration taken by value, so that the write does not need the page
    // to stay. The database must outlive it. Failures are caught here because nothing awaits the
    // result.
    static Task<void> keepMeasuredTime(AppDatabase* db, Uuid task, Duration snapped) {
        try {
            co_await storeCountdownTimeTaken(*db, task, snapped);
        } catch (const std::exception& e) {
            Logger::instance().error("The measured time could not be stored on its task", e.what());
            appMessengerKey.showMessage(tr("Failed to save the measured time", "无法保存计时结果",
                                           "計測した時間を保存できませんでした", "No se pudo guardar el tiempo medido") +
                                        ": " + e.what());
        }
    }

    // Sets the texts that do not depend on the countdown; those that do come from the view through
    // render(). The strip shows the bare time, so it gets an accessible name instead of a label.
    void setTexts() {
        if (!full()) {
            setAccessibleName(strip, tr("Show countdown", "展开倒计时", "カウントダウンを表示", "Mostrar cuenta atrás"));
            return;
        }
        const auto label = [](Gtk::Button& b, const std::string& text) {
            b.set_label(text);
            setAccessibleName(b, text);
        };
        label(startNow, tr("Start Now", "立即开始", "今すぐ開始", "Empezar ahora"));
        label(adjust, tr("Adjust", "调整", "調整", "Ajustar"));
        label(stop, tr("Stop", "停止", "停止", "Detener"));
        label(complete, tr("Complete", "完成", "完了", "Completar"));
        completeCaption.set_text(tr("Modify Duration", "修改时长", "所要時間を変更", "Modificar duración"));
        const std::string autoText =
            tr("Continue after countdown", "倒计时结束后继续", "カウントダウン後も続ける", "Continuar tras la cuenta atrás");
        autoLabel.set_text(autoText);
        setAccessibleName(autoSwitch, autoText);
    }

    // Runs on each change the state reports, display updates included, so it must be repeatable: a
    // class added in one case is removed in the other.
    void render() {
        const CountdownPageView& view = state->view();
        const CountdownTimeDisplay& display = state->display();
        root.set_visible(view.shown);
        time.set_text(display.text());
        auto style = time.get_style_context();
        style->add_class("ksv-countdown-time");
        if (display.dimmed()) style->add_class("ksv-countdown-dim");
        else style->remove_class("ksv-countdown-dim");
        if (!full()) {
            // The view's size is used here just to choose a class: 48 in the lead-in is above 40
            // and picks the 48 px rule, 32 is not and picks the 32 px one. A view without a size
            // gets the smaller text.
            const bool leadIn = view.textSize && *view.textSize > 40;
            if (leadIn) style->add_class("ksv-countdown-lead-strip");
            else style->remove_class("ksv-countdown-lead-strip");
            if (!leadIn) style->add_class("ksv-countdown-run-strip");
            else style->remove_class("ksv-countdown-run-strip");
            strip.set_size_request(-1, view.height);
            return;
        }
        timeBox.set_size_request(-1, view.height);
        ring.queue_draw();
        below.set_text(view.below);
        below.set_visible(!view.below.empty());
        direction.set_visible(view.directionLabel.has_value());
        if (view.directionLabel) {
            direction.set_label(*view.directionLabel);
            setAccessibleName(direction, *view.directionLabel);
        }
        startRow.set_visible(view.startRow);
        runRow.set_visible(view.runRow);
        // The view fills in thirdLabel together with runRow, so it is ignored while the row is
        // hidden. Comparing first spares the button and its accessible name an update on each
        // render.
        if (view.runRow && third.get_label() != view.thirdLabel) {
            third.set_label(view.thirdLabel);
            setAccessibleName(third, view.thirdLabel);
        }
        autoRow.set_visible(view.autoContinueShown);
        if (autoSwitch.get_active() != view.autoContinue) autoSwitch.set_active(view.autoContinue);
    }

    void paintRing(const Cairo::RefPtr<Cairo::Context>& cr) {
        if (!state->view().ring) return;
        const auto fraction = state->display().ringFraction();
        if (!fraction) return;
        int tw = 0, th = 0;
        time.get_layout()->get_pixel_size(tw, th);
        const double side = std::max<double>(std::max(tw, th) + kCountdownRingRoom, kCountdownRingMinimum);
        const double w = ring.get_allocated_width(), h = ring.get_allocated_height();
        cr->save();
        // Centres the square: in an area of 400 by 268 with a side of 218 the origin moves by 91
        // and 25.
        cr->translate((w - side) / 2, (h - side) / 2);
        ProgressRingPainter painter{*fraction, kCountdownRingStroke, currentColorScheme().primary};
        painter.paint(cr->cobj(), side, side);
        cr->restore();
    }
};

CountdownPage::CountdownPage(ProviderContainer& container, std::shared_ptr<TaskCountdown> countdown,
                             CountdownPresentation presentation, CountdownPageHandlers handlers)
    : parts_(std::make_unique<Parts>(container, presentation, std::move(handlers))) {
    ensureCountdownPageCss();
    ensureSharedWidgetCss();
    Parts& p = *parts_;
    if (p.full()) p.buildFull();
    else p.buildCompact();
    CountdownPageState::Effects effects;
    effects.changed = [&p] { p.render(); };
    effects.completed = [&p](Duration snapped) { p.completed(snapped); };
    effects.closed = [&p] {
        if (p.handlers.finished) p.handlers.finished();
    };
    p.state = std::make_unique<CountdownPageState>(std::move(countdown), presentation, std::move(effects));
    // Ticks and rings only while on screen, like the rows' rings.
    p.state->setShown(false);
    p.root.signal_map().connect([&p] {
        if (p.state) p.state->setShown(true);
    });
    // Also emitted while the widgets are destroyed, after the state is gone.
    p.root.signal_unmap().connect([&p] {
        if (p.state) p.state->setShown(false);
    });
    p.setTexts();
    // show_all() makes every row visible, including those the view wants hidden, so render() has
    // to come after it.
    p.root.show_all();
    p.render();
}

CountdownPage::~CountdownPage() {
    *parts_->alive = false;
    // Left in place, the listener would ask a destroyed ring to redraw at the next theme change.
    if (parts_->themeListener) appTheme().removeListener(parts_->themeListener);
    // The state goes first: its display must not call back into widgets being destroyed.
    parts_->state.reset();
}

Gtk::Widget& CountdownPage::widget() { return parts_->root; }

// Both steps are needed: setTexts() covers the fixed labels, while refresh() builds the view's
// texts anew in the new language and ends in render().
void CountdownPage::languageChanged() {
    parts_->setTexts();
    parts_->state->refresh();
}

const std::shared_ptr<TaskCountdown>& CountdownPage::countdown() const { return parts_->state->countdown(); }

const CountdownPageState& CountdownPage::state() const { return *parts_->state; }

}  // namespace ksv
