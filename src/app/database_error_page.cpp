/*
 * Turns a failed database open into a page the user can read. The error is first sorted into a
 * DatabaseProblem, that choice and the file path then select the texts, and the texts with a quit
 * callback build the widget. The steps share no state, so the texts can be made without GTK. The
 * notice for a database that opened but takes no writes is built separately and does not pass
 * through the sorting.
 */
#include "app/database_error_page.hpp"

#include <sqlite3.h>

#include <gtkmm.h>

#include "database/database_errors.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The order of the tests matters: the first match wins, and the special read-only cases must come
// before the general one. SQLite's extended codes keep the primary code in their low byte, so
// masking with 0xff matches a whole family of codes.
DatabaseProblem databaseProblemOf(const DatabaseOpenError& error) {
    if (error.newerSchema()) return DatabaseProblem::newerSchema;
    // SQLite says "not a database" for a file of another kind and for one whose header is damaged.
    if ((error.sqliteCode() & 0xff) == SQLITE_NOTADB) return DatabaseProblem::notADatabase;
    // Compared unmasked, because only the extended code names the folder.
    // SQLITE_READONLY_DIRECTORY is 1544, and 1544 & 0xff is 8, plain SQLITE_READONLY: placed after
    // the masked read-only test, this case would be reported as a read-only file.
    if (error.sqliteCode() == SQLITE_READONLY_DIRECTORY) return DatabaseProblem::readOnlyFolder;
    // SQLite says "read-only directory" only when the folder refuses by its permissions; on a
    // read-only file system (a read-only mount) the file that must be made beside the database
    // (the write-ahead index, a journal) or the database itself "cannot be opened".
    if ((error.sqliteCode() & 0xff) == SQLITE_CANTOPEN && error.folderUnwritable())
        return DatabaseProblem::readOnlyFolder;
    if ((error.sqliteCode() & 0xff) == SQLITE_READONLY) return DatabaseProblem::readOnly;
    // Whatever is left ends here, including SQLITE_CANTOPEN when the folder can be written.
    return DatabaseProblem::cannotOpen;
}

// Only the problem text depends on the kind of error; the other texts are the same for each. The
// sentences name the file without its folder, so /data/a.db appears as a.db, and the full path is
// given once, in location.
DatabaseErrorTexts databaseErrorTexts(DatabaseProblem problem, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    DatabaseErrorTexts t;
    t.title = tr("Your data cannot be opened", "无法打开您的数据", "データを開けません", "No se pueden abrir sus datos");
    // There is no default branch: a new DatabaseProblem value needs its own case, or the page
    // would show an empty problem line.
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
        case DatabaseProblem::readOnly:
            t.problem = tr("The file " + name + " is read-only, and this version of Kestrova must update it before it can be used.",
                           "文件 " + name + " 是只读的，而此版本的 Kestrova 必须先更新它才能使用。",
                           "ファイル " + name + " は読み取り専用ですが、この Kestrova で使うには更新が必要です。",
                           "El archivo " + name + " es de solo lectura y esta versión de Kestrova debe actualizarlo para poder usarlo.");
            break;
        case DatabaseProblem::readOnlyFolder:
            t.problem = tr("The folder of the file " + name + " cannot be written, and Kestrova needs to keep a file beside it to open it.",
                           "文件 " + name + " 所在的文件夹不可写入，而 Kestrova 需要在其旁边保存一个文件才能打开它。",
                           "ファイル " + name + " のフォルダーに書き込めません。Kestrova がこのファイルを開くには、その隣にファイルを置く必要があります。",
                           "No se puede escribir en la carpeta del archivo " + name + ", y Kestrova necesita guardar un archivo junto a él para abrirlo.");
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

// The two variants differ in the cause they give. Both carry the full path, since this notice has
// no separate location text.
std::string databaseUnwritableNotice(bool folderIsTheCause, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::string where = file.string();
    if (folderIsTheCause)
        return tr("Changes are not saved: the folder of the data file " + name +
                      " cannot be written, so Kestrova only shows your data. The file is at " + where,
                  "更改不会被保存：数据文件 " + name + " 所在的文件夹不可写入，Kestrova 只能显示您的数据。文件位置：" + where,
                  "変更は保存されません: データファイル " + name +
                      " のフォルダーに書き込めないため、Kestrova はデータを表示するだけです。ファイルの場所: " + where,
                  "Los cambios no se guardan: no se puede escribir en la carpeta del archivo de datos " + name +
                      ", así que Kestrova solo muestra sus datos. El archivo está en " + where);
    return tr("Changes are not saved: the data file " + name +
                  " is read-only, so Kestrova only shows your data. The file is at " + where,
              "更改不会被保存：数据文件 " + name + " 是只读的，Kestrova 只能显示您的数据。文件位置：" + where,
              "変更は保存されません: データファイル " + name +
                  " は読み取り専用のため、Kestrova はデータを表示するだけです。ファイルの場所: " + where,
              "Los cambios no se guardan: el archivo de datos " + name +
                  " es de solo lectura, así que Kestrova solo muestra sus datos. El archivo está en " + where);
}

namespace {

// The child widgets are members, so they live exactly as long as the root, and the handlers that
// capture this use nothing outside it.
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
        // The title is the one label set as markup, so its text is escaped: a bare & or < would
        // make the markup invalid. The other labels use set_text, which shows such characters in a
        // file name as they are.
        title_.set_markup("<span size=\"x-large\" weight=\"bold\">" + Glib::Markup::escape_text(texts.title) + "</span>");
        // The order of this list is the order on the page, from top to bottom.
        for (auto* label : {&title_, &problem_, &unchanged_, &location_}) {
            label->set_xalign(0);
            label->set_line_wrap(true);
            // Limits the natural width to about 60 characters, so that a long sentence wraps
            // instead of asking for a very wide window.
            label->set_max_width_chars(60);
            content_.pack_start(*label, Gtk::PACK_SHRINK);
        }
        problem_.set_text(texts.problem);
        unchanged_.set_text(texts.unchanged);
        location_.set_text(texts.location);
        // The path can be copied with the mouse; the keyboard starts on Quit, so nothing is
        // selected when the page comes up.
        location_.set_selectable(true);
        // Must follow set_selectable(true), which makes a label focusable again.
        location_.set_can_focus(false);
        quitButton_.set_label(texts.quit);
        quitButton_.set_halign(Gtk::ALIGN_END);
        quitButton_.signal_clicked().connect([this] {
            // Calling an empty std::function throws, so without a callback the click does nothing.
            if (quit_) quit_();
        });
        // Focus is taken on map because the button is not yet inside a window while the
        // constructor runs.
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

// init_gtkmm_internals prepares the gtkmm wrappers and must run before the first one is created,
// as GTK may have been started through its C interface. The managed root is returned as a plain
// GtkWidget: the container it is added to takes ownership, and the C++ object is deleted along
// with the widget.
GtkWidget* createDatabaseErrorRoot(const DatabaseErrorTexts& texts, std::function<void()> quit) {
    Gtk::Main::init_gtkmm_internals();
    auto* root = Gtk::manage(new DatabaseErrorRoot(texts, std::move(quit)));
    return GTK_WIDGET(root->gobj());
}

}  // namespace ksv
