// Pieces both task pages lay out: the content field labelled "Task" and the gaps between rows,
// and the task page's reminder notice ("This task will not remind you because:" and its reasons).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace ksv {

// A managed empty box of that height.
Gtk::Widget* taskEditGap(int height);

// A multi-line text field under the caption "Task"; every typed change is reported, a text set
// from outside is not.
class TaskContentField {
public:
    TaskContentField(const std::string& text, std::function<void(std::string)> changed);
    ~TaskContentField();
    TaskContentField(const TaskContentField&) = delete;
    TaskContentField& operator=(const TaskContentField&) = delete;

    Gtk::Widget& widget();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// A titled list of reasons; hidden without any. The title is the task page's unless given (the
// plan page names the plan).
class TaskReminderNotice {
public:
    TaskReminderNotice();
    ~TaskReminderNotice();
    TaskReminderNotice(const TaskReminderNotice&) = delete;
    TaskReminderNotice& operator=(const TaskReminderNotice&) = delete;

    Gtk::Widget& widget();
    void show(const std::vector<std::string>& reasons);
    void show(const std::vector<std::string>& reasons, const std::string& title);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
