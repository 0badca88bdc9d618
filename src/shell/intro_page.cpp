/*
 * Builds the tour as a stack of five pages over a row with Skip, dots, Back and Next, and carries
 * out what its buttons and language chips ask for. The page builders create the labels empty and
 * register each with a function that yields its text; render() then fills them in, at construction
 * and again after a language change. Each move between pages ends in showPage(), which keeps the
 * stack, the dots and the buttons in step with the current index. Work that could destroy or
 * redraw a clicked widget is posted to a later turn of the event loop.
 */
#include "shell/intro_page.hpp"

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "shell/intro_sample_chart.hpp"
#include "shell/language_chips.hpp"
#include "shell/sample_cases.hpp"
#include "shell/shell_style.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/directories.hpp"
#include "platform/event_loop.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

using IntroText = std::function<std::string()>;

// Awaits a settings update and turns a std::exception from it into a log entry and a message on
// screen, so the failure does not travel on into the spawned task. The future is taken by value
// and therefore lives in the coroutine frame, as long as the wait does.
Task<void> saveIntroLanguage(Future<void> saved) {
    try {
        co_await saved;
    } catch (const std::exception& e) {
        Logger::instance().error("The language could not be stored", e.what());
        appMessengerKey.showMessage(tr("The language could not be stored", "无法保存语言", "言語を保存できませんでした",
                                       "No se pudo guardar el idioma") + ": " + e.what());
    }
}

// Works through singletons and globals only and holds no pointer to the page. That matters because
// finishing the intro drops the page while this coroutine may still be running.
Task<void> finishIntroReporting() {
    try {
        co_await IntroState::instance().finishIntro();
    } catch (const std::exception& e) {
        Logger::instance().error("The intro could not be finished", e.what());
        appMessengerKey.showMessage(tr("The tour could not be finished", "无法完成导览", "ツアーを終了できませんでした",
                                       "No se pudo terminar la presentación") + ": " + e.what());
    }
}

}  // namespace

// Holds the widgets and state of one tour. Widgets made with Gtk::manage belong to their parents,
// and the vectors below keep plain pointers to them, which stay valid as long as the widget tree
// under root does. Members are destroyed in reverse order, so the settings subscription goes
// before the chips that its listener uses.
struct IntroPage::Impl {
    IntroPage& owner;
    RoutePageContext context;
    bool viewOnly;
    int current = 0;
    Gtk::Box root{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Stack stack;
    Gtk::Box nav{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Button skip, back, next;
    Gtk::Box dots{Gtk::ORIENTATION_HORIZONTAL, 6};
    std::vector<Gtk::Box*> dotBoxes;
    // The stack's child names in page order; showPage() turns an index into a name through it. It
    // needs kIntroPageCount entries, one from each newPage() call.
    std::vector<Glib::ustring> pageNames;
    // Each label with the function that gives its text. The function is kept rather than the
    // string, so that render() can ask again in another language.
    std::vector<std::pair<Gtk::Label*, IntroText>> texts;
    std::vector<std::pair<Gtk::Button*, IntroText>> buttonTexts;
    std::unique_ptr<LanguageChips> chips;
    IntroSampleChart chart;
    Gtk::Button importSamples, startBlank;
    ProviderSubscription settingsSubscription;
    bool adoptionDone = false;
    // Set by the first click on either button of the last page and not cleared again; the later
    // clicks return early in finish().
    bool finishing = false;

    Impl(IntroPage& o, const RoutePageContext& c, bool view) : owner(o), context(c), viewOnly(view) {
        ensureShellStyle();
        root.set_name("intro-page");
        root.get_style_context()->add_class("background");
        stack.set_transition_duration(350);
        stack.set_vexpand(true);
        // The chips must exist before buildTasksPage(), which packs their widget into the first
        // page.
        chips = std::make_unique<LanguageChips>([this](std::string code) { chooseLanguage(std::move(code)); });
        // The order of these five calls is the order of the tour, because each one appends its
        // name to pageNames. A page added or removed here needs kIntroPageCount changed with it,
        // or the dots and the index range no longer fit the stack.
        buildTasksPage();
        buildPlansPage();
        buildProgressPage();
        buildSyncPage();
        buildSamplePage();
        root.pack_start(stack, Gtk::PACK_EXPAND_WIDGET);

        nav.set_border_width(16);
        skip.set_relief(Gtk::RELIEF_NONE);
        // Skip does not finish the intro. It leads to the last page, index 4, where the user still
        // chooses between samples and a blank start.
        skip.signal_clicked().connect([this] { goTo(kIntroPageCount - 1); });
        back.signal_clicked().connect([this] { goTo(current - 1); });
        next.get_style_context()->add_class("suggested-action");
        next.signal_clicked().connect([this] { goTo(current + 1); });
        // The buttons get no label here; render() sets it from these functions, as it does for the
        // page texts.
        buttonTexts.push_back({&skip, [] { return tr("Skip", "跳过", "スキップ", "Omitir"); }});
        buttonTexts.push_back({&back, [] { return tr("Back", "上一步", "戻る", "Atrás"); }});
        buttonTexts.push_back({&next, [] { return tr("Next", "下一步", "次へ", "Siguiente"); }});
        for (int i = 0; i < kIntroPageCount; ++i) {
            auto* dot = Gtk::manage(new Gtk::Box());
            dot->get_style_context()->add_class("ksv-dot");
            dot->set_valign(Gtk::ALIGN_CENTER);
            dots.pack_start(*dot, Gtk::PACK_SHRINK);
            dotBoxes.push_back(dot);
        }
        dots.set_halign(Gtk::ALIGN_CENTER);
        nav.pack_start(skip, Gtk::PACK_SHRINK);
        nav.set_center_widget(dots);
        // Widgets packed at the end line up from the right edge inwards, so Next stands outermost
        // and Back to its left.
        nav.pack_end(next, Gtk::PACK_SHRINK);
        nav.pack_end(back, Gtk::PACK_SHRINK);
        root.pack_start(nav, Gtk::PACK_SHRINK);
        // This has to come before the first showPage(). A Gtk::Stack only switches to a child that
        // is visible, and a later show_all() would bring back the buttons that showPage() hides.
        root.show_all();

        // The chips follow the settings rather than the click, so a locale that is adopted from
        // the system or changed elsewhere is shown on them as well.
        settingsSubscription = context.container.listen(
            settingsProvider, [this](const std::optional<SettingsModel>&, const SettingsModel& s) { chips->show(s.locale); },
            [](std::exception_ptr e) { Logger::instance().error("The tour could not read the settings", e); });
        render();
        showPage(0, false);
        if (!viewOnly) {
            // The system's language is adopted after the tour's first frame, and only while it
            // is still on screen: the callback goes with the widget.
            root.signal_map().connect([this] {
                // A widget can be mapped more than once, for instance after it was hidden. The
                // flag keeps the adoption to the first time.
                if (adoptionDone) return;
                adoptionDone = true;
                root.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                    adoptSystemLanguage();
                    // Returning false removes the tick callback, so it runs for a single frame.
                    return false;
                });
            });
        }
    }

    // Gives the page settings to work with even if they cannot be read: a std::exception is logged
    // and a default model is returned, so render() can still fill in the tour.
    SettingsModel settings() const {
        try {
            return context.container.read(settingsProvider);
        } catch (const std::exception& e) {
            Logger::instance().error("The tour could not read the settings", e.what());
            return SettingsModel{};
        }
    }

    void adoptSystemLanguage() {
        SettingsModel s = settings();
        // A locale that is already set is the user's or an earlier adoption, and the system's
        // language does not replace it.
        if (!s.locale.empty()) return;
        std::string adopted = adoptedSystemLanguage(AppLocalizations::systemLocale());
        // An empty result means there is no language to adopt, and nothing is saved.
        if (adopted.empty()) return;
        s.locale = adopted;
        spawn(saveIntroLanguage(context.container.notifier(settingsProvider).update(s)), "intro language");
    }

    void chooseLanguage(std::string code) {
        // On a later turn: the new language renders every text of the page again, the chip
        // that was clicked among them.
        ProviderContainer* container = &context.container;
        // The callback captures the container's address and the code, not this, so it does not
        // touch the page if that has gone by then. The settings are read on that later turn, so a
        // change made in between is kept and only the locale is replaced.
        EventLoop::instance().post([container, code] {
            SettingsModel s = container->read(settingsProvider);
            s.locale = code;
            spawn(saveIntroLanguage(container->notifier(settingsProvider).update(s)), "intro language");
        });
    }

    // --- the pages ---

    Gtk::Box& newPage(const char* name) {
        // Adds an empty page to the end of the stack and returns the column its builder fills. The
        // scroller owns the column and the stack owns the scroller, so the reference holds while
        // the page is in the stack.
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        // No sideways scrolling: the text wraps to the width instead, and a page that is too tall
        // for the window scrolls vertically.
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
        column->set_border_width(32);
        column->set_halign(Gtk::ALIGN_CENTER);
        column->set_valign(Gtk::ALIGN_CENTER);
        // At least 520 pixels wide; -1 leaves the height to the content.
        column->set_size_request(520, -1);
        scroller->add(*column);
        stack.add(*scroller, name);
        pageNames.push_back(name);
        return *column;
    }

    // Creates a wrapping label without text and registers it, so it stays blank until the next
    // render(). All tour text in labels should go through here, as a label filled in directly
    // would keep its old language. The returned reference lets the caller adjust the label, as
    // title() and bullet() do.
    Gtk::Label& text(Gtk::Box& into, IntroText fn, const char* styleClass = nullptr) {
        auto* label = Gtk::manage(new Gtk::Label());
        label->set_xalign(0);
        label->set_line_wrap(true);
        // Limits the natural width to about 56 characters. Without a limit, a long sentence would
        // ask for one wide line and stretch the column.
        label->set_max_width_chars(56);
        if (styleClass) label->get_style_context()->add_class(styleClass);
        into.pack_start(*label, Gtk::PACK_SHRINK);
        texts.push_back({label, std::move(fn)});
        return *label;
    }

    void title(Gtk::Box& into, IntroText fn) {
        Gtk::Label& l = text(into, std::move(fn), "ksv-intro-title");
        l.set_margin_bottom(4);
    }

    void iconRow(Gtk::Box& into, const char* icon, IntroText fn) {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        auto* image = Gtk::manage(new Gtk::Image());
        image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
        image->get_style_context()->add_class("ksv-intro-icon");
        // Keeps the icon beside the first line when the text wraps onto several.
        image->set_valign(Gtk::ALIGN_START);
        row->pack_start(*image, Gtk::PACK_SHRINK);
        // This local box hides the member vector of the same name within the method. text() still
        // registers the label in the member, since the name means the vector there.
        auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        text(*texts, std::move(fn));
        row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
        into.pack_start(*row, Gtk::PACK_SHRINK);
    }

    // Puts the mark in front each time the text is rendered, so the translations do not contain
    // it: "Recurring plans" becomes "•  Recurring plans". The lambda holds its own copy of fn,
    // because it is called long after this method has returned.
    void bullet(Gtk::Box& into, IntroText fn) {
        text(into, [fn] { return "•  " + fn(); }).set_margin_start(12);
    }

    // The first page carries the language chips at its foot, below the divider, so that the
    // language can be chosen before reading on. It is built first and so gets index 0.
    void buildTasksPage() {
        Gtk::Box& p = newPage("tasks");
        title(p, [] { return tr("Plans Generate Tasks", "计划生成任务", "プランがタスクを生み出す", "Los planes generan tareas"); });
        text(p, [] { return tr("Check in to complete, never miss a thing", "打卡完成，不再遗漏任何事", "チェックして完了、何も見逃さない",
                               "Marca para completar, no olvides nada"); });
        iconRow(p, "emblem-ok-symbolic", [] { return tr("Task — a one-time to-do item", "任务——一次性的待办事项",
                                                        "タスク — 一度きりのやること", "Tarea: un pendiente de una sola vez"); });
        iconRow(p, "emblem-synchronizing-symbolic", [] {
            return tr("Plan — a rule system that continuously generates tasks", "计划——持续生成任务的规则系统",
                      "プラン — タスクを生み出し続けるルールの仕組み", "Plan: un sistema de reglas que genera tareas continuamente");
        });
        text(p, [] { return tr("Timeline turns red — spot today's task conflicts at a glance", "时间线变红——一眼看出今天的任务冲突",
                               "タイムラインが赤くなる — 今日のタスクの衝突がひと目でわかる",
                               "La línea de tiempo se vuelve roja: ve de un vistazo los conflictos de hoy"); });
        iconRow(p, "x-office-calendar-symbolic", [] { return tr("Overlap: multiple tasks at the same time", "重叠：多个任务在同一时间",
                                                                "重なり：同じ時間に複数のタスク", "Solapamiento: varias tareas a la vez"); });
        iconRow(p, "media-playlist-shuffle-symbolic", [] {
            return tr("Crossing: a later task starts before an earlier one", "交叉：较晚的任务比较早的任务先开始",
                      "交差：後のタスクが前のタスクより先に始まる", "Cruce: una tarea posterior empieza antes que una anterior");
        });
        auto* divider = Gtk::manage(new Gtk::Separator());
        divider->set_margin_top(8);
        divider->set_margin_bottom(8);
        p.pack_start(*divider, Gtk::PACK_SHRINK);
        p.pack_start(chips->widget(), Gtk::PACK_SHRINK);
    }

    // Text only. The three headings use the "ksv-intro-section" class and go through text() like
    // the lines around them, so the order of the calls is the order on screen.
    void buildPlansPage() {
        Gtk::Box& p = newPage("plans");
        title(p, [] { return tr("Flexible & Powerful Plans", "灵活而强大的计划", "柔軟で強力なプラン", "Planes flexibles y potentes"); });
        text(p, [] { return tr("Whether simple habits or complex long-term arrangements, set once and run automatically.",
                               "无论是简单的习惯还是复杂的长期安排，一次设置，自动运行。",
                               "シンプルな習慣でも複雑な長期の予定でも、一度設定すれば自動で動きます。",
                               "Ya sean hábitos sencillos o planes complejos a largo plazo, configúralos una vez y funcionan solos."); });
        text(p, [] { return tr("Basic Rules", "基础规则", "基本ルール", "Reglas básicas"); }, "ksv-intro-section");
        bullet(p, [] { return tr("Every day / every N days", "每天 / 每 N 天", "毎日 / N日ごと", "Cada día / cada N días"); });
        bullet(p, [] { return tr("Specific days of the week (e.g., Mon, Fri)", "每周的特定几天（如周一、周五）",
                                 "特定の曜日（例：月、金）", "Días concretos de la semana (p. ej., lun., vie.)"); });
        bullet(p, [] { return tr("Fixed dates monthly / yearly", "每月 / 每年的固定日期", "毎月 / 毎年の決まった日",
                                 "Fechas fijas cada mes / cada año"); });
        text(p, [] { return tr("Advanced Rules", "高级规则", "高度なルール", "Reglas avanzadas"); }, "ksv-intro-section");
        bullet(p, [] { return tr("Last Saturday of every month", "每月最后一个周六", "毎月最後の土曜日", "Último sábado de cada mes"); });
        bullet(p, [] { return tr("Second Monday of every two months", "每两个月的第二个周一", "2か月ごとの第2月曜日",
                                 "Segundo lunes de cada dos meses"); });
        bullet(p, [] { return tr("The Nth-to-last day of the year", "一年中的倒数第 N 天", "年の最後から N 日目", "El enésimo día antes del final del año"); });
        bullet(p, [] { return tr("Exclude specific dates", "排除特定日期", "特定の日付を除外", "Excluir fechas concretas"); });
        text(p, [] { return tr("Further Automation", "更多自动化", "さらなる自動化", "Más automatización"); }, "ksv-intro-section");
        bullet(p, [] { return tr("Link with other plans (e.g., trigger 3 days before another plan)", "与其他计划关联（如在另一计划前 3 天触发）",
                                 "他のプランと連動（例：別のプランの3日前に発動）",
                                 "Enlazar con otros planes (p. ej., activar 3 días antes de otro plan)"); });
        bullet(p, [] { return tr("Combine multiple cycles (match any / match all)", "组合多个周期（满足任一 / 全部满足）",
                                 "複数の周期を組み合わせる（いずれか / すべて一致）",
                                 "Combinar varios ciclos (cualquiera / todos)"); });
        bullet(p, [] { return tr("Auto-delay (e.g., postpone to next workday)", "自动顺延（如推迟到下一个工作日）",
                                 "自動延期（例：次の営業日へ）", "Aplazamiento automático (p. ej., al siguiente día laborable)"); });
        bullet(p, [] { return tr("Auto enable / disable / delete", "自动启用 / 停用 / 删除", "自動で有効 / 無効 / 削除",
                                 "Activar / desactivar / eliminar automáticamente"); });
        text(p, [] { return tr("Ideal for study, fitness, bills, release workflows, long-term projects, and more.",
                               "适用于学习、健身、账单、发布流程、长期项目等。",
                               "勉強、フィットネス、支払い、リリース作業、長期プロジェクトなどに最適です。",
                               "Ideal para estudio, ejercicio, facturas, flujos de publicación, proyectos largos y más."); });
    }

    // The figures in the rows are fixed examples, not the user's own data. The chart is a member
    // of Impl, unlike the managed rows around it, so it lives until the tour is destroyed.
    void buildProgressPage() {
        Gtk::Box& p = newPage("progress");
        title(p, [] { return tr("Cumulative Progress", "累积进度", "積み重ねる進捗", "Progreso acumulado"); });
        text(p, [] { return tr("Focus on long-term accumulation, not the pressure of daily \"must complete\".",
                               "关注长期积累，而不是每天“必须完成”的压力。",
                               "毎日の「やらなければ」というプレッシャーではなく、長期的な積み重ねに集中。",
                               "Céntrate en la acumulación a largo plazo, no en la presión diaria de \"tener que completar\"."); });
        iconRow(p, "emoji-flags-symbolic", [] { return tr("Goal: Read 30 minutes daily", "目标：每天阅读 30 分钟",
                                                          "目標：毎日30分読書", "Meta: leer 30 minutos al día"); });
        iconRow(p, "go-up-symbolic", [] { return tr("Today: Completed 20 minutes", "今天：完成 20 分钟", "今日：20分完了",
                                                    "Hoy: 20 minutos completados"); });
        iconRow(p, "go-next-symbolic", [] { return tr("No failure — progress accumulates automatically", "没有失败——进度自动累积",
                                                      "失敗はなし — 進捗は自動で積み重なる",
                                                      "Sin fracasos: el progreso se acumula solo"); });
        iconRow(p, "media-playlist-repeat-symbolic", [] {
            return tr("Catch up later and stay on track overall.", "之后补上，整体保持在正轨上。", "後で取り戻して、全体として順調に。",
                      "Ponte al día más tarde y mantén el rumbo en general.");
        });
        setAccessibleName(chart.widget(), tr("Sample progress chart", "示例进度图", "進捗グラフの例", "Gráfico de progreso de ejemplo"));
        p.pack_start(chart.widget(), Gtk::PACK_SHRINK);
        text(p, [] { return tr("Track by time spent or count.", "按用时或次数追踪。", "時間または回数で記録。", "Registra por tiempo o por veces."); });
    }

    void buildSyncPage() {
        Gtk::Box& p = newPage("sync");
        title(p, [] { return tr("Multi-Device Sync", "多设备同步", "複数デバイスの同期", "Sincronización entre dispositivos"); });
        text(p, [] { return tr("Privacy first. Local first.", "隐私优先，本地优先。", "プライバシー第一。ローカル第一。",
                               "Privacidad primero. Local primero."); });
        iconRow(p, "changes-prevent-symbolic", [] {
            return tr("End-to-end encrypted. The server cannot read your data.", "端到端加密，服务器无法读取你的数据。",
                      "エンドツーエンド暗号化。サーバーはあなたのデータを読めません。",
                      "Cifrado de extremo a extremo. El servidor no puede leer tus datos.");
        });
        iconRow(p, "emblem-synchronizing-symbolic", [] {
            return tr("Work offline anytime. Changes sync automatically across your devices when you're back online.",
                      "随时离线使用，重新联网后更改会在你的设备间自动同步。",
                      "いつでもオフラインで作業。オンラインに戻ると変更はデバイス間で自動同期されます。",
                      "Trabaja sin conexión cuando quieras. Los cambios se sincronizan solos entre tus dispositivos al volver a conectarte.");
        });
    }

    // The last page, where both buttons end in finish() and differ only in its argument. They are
    // members rather than managed widgets because finish() has to reach them to disable them.
    // Their labels join those of the navigation buttons in buttonTexts.
    void buildSamplePage() {
        Gtk::Box& p = newPage("samples");
        title(p, [] { return tr("Import Sample Data?", "导入示例数据？", "サンプルデータをインポートしますか？", "¿Importar datos de ejemplo?"); });
        text(p, [] { return tr("Import a set of built-in plans and progress examples to quickly experience the core features of Kestrova.",
                               "导入一组内置的计划和进度示例，快速体验柯思卓瓦的核心功能。",
                               "内蔵のプランと進捗の例をインポートして、Kestrova の主な機能をすぐに体験できます。",
                               "Importa un conjunto de planes y ejemplos de progreso integrados para conocer rápidamente lo esencial de Kestrova."); });
        text(p, [] { return tr("Examples include:", "示例包括：", "例の内容：", "Los ejemplos incluyen:"); });
        bullet(p, [] { return tr("Recurring plans", "重复计划", "繰り返しのプラン", "Planes recurrentes"); });
        bullet(p, [] { return tr("Parent-child tasks", "父子任务", "親子タスク", "Tareas con subtareas"); });
        bullet(p, [] { return tr("Progress tracking", "进度追踪", "進捗トラッキング", "Seguimiento del progreso"); });
        text(p, [] { return tr("You can modify or delete these at any time.", "你可以随时修改或删除它们。", "これらはいつでも変更・削除できます。",
                               "Puedes modificarlos o eliminarlos en cualquier momento."); });
        importSamples.get_style_context()->add_class("suggested-action");
        importSamples.set_hexpand(true);
        importSamples.set_margin_top(12);
        startBlank.set_hexpand(true);
        buttonTexts.push_back({&importSamples, [] { return tr("Import Samples", "导入示例", "サンプルをインポート", "Importar ejemplos"); }});
        buttonTexts.push_back({&startBlank, [] { return tr("Start Blank", "从空白开始", "空の状態で始める", "Empezar en blanco"); }});
        importSamples.signal_clicked().connect([this] { finish(true); });
        startBlank.signal_clicked().connect([this] { finish(false); });
        p.pack_start(importSamples, Gtk::PACK_SHRINK);
        p.pack_start(startBlank, Gtk::PACK_SHRINK);
    }

    // --- behaviour ---

    void finish(bool withSamples) {
        // A second click before the page has gone would import the samples twice.
        if (finishing) return;
        // Set before anything is started or posted, since the page stays on screen until a later
        // turn and could take another click until then.
        finishing = true;
        importSamples.set_sensitive(false);
        startBlank.set_sensitive(false);
        // The view-only tour leaves here, before the import and before IntroState is touched, so
        // withSamples has no effect in it.
        if (viewOnly) {
            // On a later turn: closing drops this page, the clicked button among it.
            Router* router = &context.router;
            EventLoop::instance().post([router] {
                // With a page below, the tour gives way to it. Without one, as when the tour is
                // the only page on the stack, popping is not possible and it goes to My Day.
                if (router->canPop()) router->pop();
                else router->go("/");
            });
            return;
        }
        if (withSamples) {
            // The language and the database are taken now, while the page still exists; the posted
            // step below captures nothing. The import is spawned first and not awaited, so
            // finishing does not depend on how it ends.
            std::string language = sampleLanguageFor(settings().locale);
            spawn(importSampleCasesReporting(context.database, language, dirs::installRoot()), "sample import");
        }
        // Finishing moves the router off "/intro", which drops this page: on a later turn.
        EventLoop::instance().post([] { spawn(finishIntroReporting(), "finish intro"); });
    }

    // Clamps the index to 0 to 4, so callers may overshoot: 5 becomes 4 and -1 becomes 0. The
    // buttons, handleBack() and goToPage() all come through here and get the animation.
    void goTo(int index) { showPage(std::clamp(index, 0, kIntroPageCount - 1), true); }

    // Expects an index from 0 to kIntroPageCount - 1, as it is used on the vectors unchecked;
    // outside callers go through goTo(). It can be repeated for the page already shown, which
    // render() relies on.
    void showPage(int index, bool animate) {
        // The direction must be worked out before current is overwritten. From page 1 to 2 the new
        // page slides in leftwards, from 2 to 1 rightwards.
        bool forward = index >= current;
        current = index;
        stack.set_visible_child(pageNames[static_cast<std::size_t>(index)],
                                animate ? (forward ? Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT : Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT)
                                        : Gtk::STACK_TRANSITION_TYPE_NONE);
        // Visits every dot rather than just the old and the new one, so exactly one is marked
        // whatever was marked before.
        for (int i = 0; i < kIntroPageCount; ++i) {
            auto style = dotBoxes[static_cast<std::size_t>(i)]->get_style_context();
            if (i == index) style->add_class("ksv-current");
            else style->remove_class("ksv-current");
        }
        // On index 0 Skip and Next show without Back, on 1 to 3 all three show, and on 4 only Back
        // remains, as the page's own two buttons lead on from there.
        const bool last = index == kIntroPageCount - 1;
        skip.set_visible(!last);
        next.set_visible(!last);
        back.set_visible(index > 0);
        // The dots carry no text, so the position is given as their accessible name, counted from
        // one: index 0 reads "Page 1 / 5".
        setAccessibleName(dots, tr("Page", "页", "ページ", "Página") + " " + std::to_string(index + 1) + " / " +
                                    std::to_string(kIntroPageCount));
    }

    // Asks every registered function for its text again, so it needs the new language to be in
    // force already. The widgets are kept, and with them the current page.
    void render() {
        for (auto& [label, fn] : texts) label->set_text(fn());
        for (auto& [button, fn] : buttonTexts) button->set_label(fn());
        chips->show(settings().locale);
        // Stays on the same page without animation; the call is needed because showPage() also
        // words the accessible name of the dots in the current language.
        showPage(current, false);
    }
};

IntroPage::IntroPage(const RoutePageContext& context, bool viewOnly)
    : impl_(std::make_unique<Impl>(*this, context, viewOnly)) {}
// Defined here and not in the header, because unique_ptr needs the complete Impl to delete it.
IntroPage::~IntroPage() = default;
// The root box is a member of Impl, so the reference is valid only as long as this page.
Gtk::Widget& IntroPage::widget() { return impl_->root; }
std::string IntroPage::title() const { return routeTitle(impl_->viewOnly ? "introView" : "intro"); }
void IntroPage::languageChanged() { impl_->render(); }
// Next holds the focus while it shows; on the last page, without it, the page's first control
// ("Import Samples") takes it.
Gtk::Widget* IntroPage::firstFocus() { return impl_->next.get_visible() ? &impl_->next : nullptr; }

// True means the step was handled here: from index 3 the tour goes to 2. On index 0 nothing
// changes, and false passes the decision to the caller.
bool IntroPage::handleBack() {
    if (impl_->current == 0) return false;
    impl_->goTo(impl_->current - 1);
    return true;
}

int IntroPage::currentPage() const { return impl_->current; }
// Accepts any index; goTo() limits it, so 9 shows the last page.
void IntroPage::goToPage(int index) { impl_->goTo(index); }

// Both routes use the same class. The flag decides whether the system's language is adopted, what
// the last page's buttons do and which route title is given.
KSV_ROUTE_PAGE(intro, [](const RoutePageContext& c) { return std::make_unique<IntroPage>(c, false); })
KSV_ROUTE_PAGE(introView, [](const RoutePageContext& c) { return std::make_unique<IntroPage>(c, true); })

}  // namespace ksv
