/*
 * Joins the texts of a range of days into one clipboard text: copyJournalRange awaits the query,
 * has journalExportText walk the map it returns, and touches the clipboard only once both are
 * done.
 */
#include "tasks/journal_export.hpp"

#include "model/search_model.hpp"
#include "model/task_date_time.hpp"
#include "platform/clipboard.hpp"
#include "platform/text_reading.hpp"
#include "tasks/day_summary.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

std::string_view journalTextWithoutTrailingSpace(std::string_view text) {
    // The view must point into text itself, since its distance from the start becomes the length
    // of the leading white space, which is kept: "  a b " gives offset 2 plus size 3, so "  a b".
    const std::string_view inner = trimmed(text);
    if (inner.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(inner.data() - text.data()) + inner.size());
}

std::string journalExportText(CivilDate first, CivilDate last, const std::map<CivilDate, std::string>& texts) {
    std::string out;
    for (auto it = texts.lower_bound(first); it != texts.end() && !(last < it->first); ++it) {
        const std::string_view summary = journalTextWithoutTrailingSpace(it->second);
        if (trimmed(summary).empty()) continue;
        // Breaking before a day rather than after it leaves no gap for skipped days and none at
        // the end.
        if (!out.empty()) out += '\n';
        out += formatDate(it->first);
        out += '\n';
        out += summary;
    }
    return out;
}

Task<std::string> copyJournalRange(const TasksOfDayQuery& query, CivilDate first, CivilDate last,
                                   Clipboard& clipboard) {
    const std::map<CivilDate, std::string> texts = co_await query.textsOfRange(first, last.nextDay(), SearchModel{});
    const std::string text = journalExportText(first, last, texts);
    if (!text.empty()) clipboard.setText(text);
    co_return exportResultMessage(!text.empty());
}

}  // namespace ksv
