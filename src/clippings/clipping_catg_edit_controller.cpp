/*
 * Turns form input into changes of a category and stores the result. Each setter copies the
 * current value, changes one field and passes the whole category to setValue, so the other edits
 * survive. Adding goes through the same controller and save function as editing.
 */
#include "clippings/clipping_catg_edit_controller.hpp"

#include "clippings/clipping_filing.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

void ClippingCatgEditController::setName(std::string_view text) {
    ClippingCatg next = current();
    next.name = std::string(trimmed(text));
    setValue(std::move(next));
}

void ClippingCatgEditController::setSeq(std::int64_t seq) {
    ClippingCatg next = current();
    next.seq = seq;
    setValue(std::move(next));
}

// Text without a readable integer counts as 0, so emptying the field sets seq to 0 until digits
// are typed again.
void ClippingCatgEditController::setSeqText(std::string_view text) { setSeq(parseInteger(trimmed(text)).value_or(0)); }

void ClippingCatgEditController::setDedup(bool on) {
    ClippingCatg next = current();
    next.dedup = on;
    setValue(std::move(next));
}

void ClippingCatgEditController::setShouldProcess(bool on) {
    ClippingCatg next = current();
    next.shouldProcess = on;
    setValue(std::move(next));
}

void ClippingCatgEditController::setRulesText(std::string_view text) { setRules(clippingImportLines(text)); }

void ClippingCatgEditController::setRules(std::vector<std::string> rules) {
    ClippingCatg next = current();
    next.rules = std::move(rules);
    setValue(std::move(next));
}

std::vector<std::string> ClippingCatgEditController::errors() const {
    // setName trims, so a name typed as spaces only is caught here too.
    if (current().name.empty())
        return {tr("Category name cannot be empty", "分类名称不能为空", "カテゴリ名を入力してください",
                   "El nombre de la categoría no puede estar vacío")};
    return {};
}

std::string clippingRulesText(const std::vector<std::string>& rules) {
    std::string text;
    for (const std::string& rule : rules) {
        // Puts line breaks between the words only: "tea" and "milk" give two lines with no break
        // after the last.
        if (!text.empty()) text += '\n';
        text += rule;
    }
    return text;
}

// The controller is taken by reference and must outlive the returned task.
Task<Uuid> saveClippingCatg(AppDatabase& db, const ClippingCatgEditController& controller) {
    co_return co_await db.clippingCategoryDao().saveCategory(controller.current());
}

Task<std::optional<Uuid>> addClippingCategory(AppDatabase& db, std::string name, bool dedup, bool shouldProcess,
                                              bool enableSync) {
    // A view into name, which the coroutine holds by value. "  Books " is stored as "Books";
    // spaces alone store nothing and return no id.
    const std::string_view cleaned = trimmed(name);
    if (cleaned.empty()) co_return std::nullopt;
    ClippingCatgEditController controller(ClippingCatg::create(
        {.name = std::string(cleaned), .dedup = dedup, .shouldProcess = shouldProcess, .enableSync = enableSync}));
    const Uuid id = co_await saveClippingCatg(db, controller);
    co_return id;
}

}  // namespace ksv
