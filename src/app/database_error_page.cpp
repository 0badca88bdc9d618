#include "app/database_error_page.hpp"

#include <sqlite3.h>

#include <gtkmm.h>

#include "database/database_errors.hpp"
#include "platform/texts.hpp"

namespace ksv {

DatabaseProblem databaseProblemOf(const DatabaseOpenError& error) {
    if (error.newerSchema()) return DatabaseProblem::newerSchema;
    // SQLite says "not a database" for a file of another kind and for one whose header is damaged.
    if ((error.sqliteCode() & 0xff) == SQLITE_NOTADB) return DatabaseProblem::notADatabase;
    return DatabaseProblem::cannotOpen;
}

DatabaseErrorTexts databaseErrorTexts(DatabaseProblem problem, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    DatabaseErrorTexts t;
    t.title = tr("Your data cannot be opened", "无法打开您的数据", "データを開けません", "No se pueden abrir sus datos");
    switch (problem) {
        case DatabaseProblem::notADatabase:
            t.problem = tr("The file " + name + " is not a Kestrova database, or it is damaged.",
                           "文件 " + name + " 不是 Kestrova 数据库，或已损坏。",
                           "ファイル " + name + " は Kestrova のデータベースではないか、壊れています。",
                           "El archivo " + name + " no es una base de datos de Kestrova o está dañado.");
            break;
        case DatabaseProblem::newerSchema:
            t.problem = tr("The file " + name + " was written by a newer version of Kestrova. Install that version to open it.",
                           "文件 " + name + " 由更新版本的 Kestrova 写入。请安装该版本后再打开。",
                           "ファイル " + name + " は新しいバージョンの Kestrova で書かれています。そのバージョンをインストールして開いてください。",
                           "El archivo " + name + " lo escribió una versión más reciente de Kestrova. Instale esa versión para abrirlo.");
            break;
        case DatabaseProblem::cannotOpen:
            t.problem = tr("The file " + name + " could not be opened.", "无法打开文件 " + name + "。",
                           "ファイル " + name + " を開けませんでした。", "No se pudo abrir el archivo " + name + ".");
            break;
    }
    t.unchanged = tr("The file was left unchanged.", "该文件未被更改。", "ファイルは変更されていません。",
                     "El archivo no se ha modificado.");
    const std::string where = file.string();
    t.location = tr("It is at " + where, "位置：" + where, "場所: " + where, "Está en " + where);
    t.quit = tr("Quit", "退出", "終了", "Salir");
    return t;
}

namespace {

class DatabaseErrorRoot : public Gtk::Box {
public:
    DatabaseErrorRoot(const DatabaseErrorTexts& texts, std::function<void()> quit)
        : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), content_(Gtk::ORIENTATION_VERTICAL, 12), quit_(std::move(quit)) {
        set_name("database-error-root");
        // The root fills the window and paints its background; the texts sit centred in it.
        get_style_context()->add_class("background");
        content_.set_border_width(32);
        content_.set_valign(Gtk::ALIGN_CENTER);
        content_.set_halign(Gtk::ALIGN_CENTER);
        pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
        title_.set_markup("<span size=\"x-large\" weight=\"bold\">" + Glib::Markup::escape_text(texts.title) + "</span>");
        for (auto* label : {&title_, &problem_, &unchanged_, &location_}) {
            label->set_xalign(0);
            label->set_line_wrap(true);
            label->set_max_width_chars(60);
            content_.pack_start(*label, Gtk::PACK_SHRINK);
        }
        problem_.set_text(texts.problem);
        unchanged_.set_text(texts.unchanged);
        location_.set_text(texts.location);
        // The path can be copied with the mouse; the keyboard starts on Quit, so nothing is
        // selected when the page comes up.
        location_.set_selectable(true);
        location_.set_can_focus(false);
        quitButton_.set_label(texts.quit);
        quitButton_.set_halign(Gtk::ALIGN_END);
        quitButton_.signal_clicked().connect([this] {
            if (quit_) quit_();
        });
        quitButton_.signal_map().connect([this] { quitButton_.grab_focus(); });
        content_.pack_start(quitButton_, Gtk::PACK_SHRINK);
        show_all();
    }

private:
    Gtk::Box content_;
    std::function<void()> quit_;
    Gtk::Label title_, problem_, unchanged_, location_;
    Gtk::Button quitButton_;
};

}  // namespace

GtkWidget* createDatabaseErrorRoot(const DatabaseErrorTexts& texts, std::function<void()> quit) {
    Gtk::Main::init_gtkmm_internals();
    auto* root = Gtk::manage(new DatabaseErrorRoot(texts, std::move(quit)));
    return GTK_WIDGET(root->gobj());
}

}  // namespace ksv
