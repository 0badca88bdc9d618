/*
 * Holds the dialog's values and drives two pieces of asynchronous work: a rule lookup started by
 * content edits, and the insert behind Add. A setter that takes effect ends in changed(), which
 * lets the owner redraw. Both tasks can finish after the object is destroyed, so each holds a copy
 * of the shared alive_ flag and tests it before touching members again; the lookups are also
 * numbered so that late answers can be told apart.
 */
#include "clippings/new_clipping_dialog_state.hpp"

#include "clippings/clipping_filing.hpp"
#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

NewClippingDialogState::NewClippingDialogState(AppDatabase& db, NewClippingDialogParams params,
                                               std::function<void()> added)
    : db_(db), params_(params), added_(std::move(added)), selectedCategory_(params.categoryId) {}

NewClippingDialogState::~NewClippingDialogState() { *alive_ = false; }

bool NewClippingDialogState::canAdd() const { return !adding_ && !trimmed(content_).empty(); }

void NewClippingDialogState::changed() {
    if (onChange_) onChange_();
}

void NewClippingDialogState::setContent(std::string text) {
    // The same text reported again must not clear the message or start another lookup.
    if (text == content_) return;
    content_ = std::move(text);
    errorText_.reset();
    if (!userPicked_ && !params_.fixedCategory) autoCategorize();
    changed();
}

void NewClippingDialogState::setNumberText(std::string text) {
    numberText_ = std::move(text);
    changed();
}

void NewClippingDialogState::pickCategory(std::optional<Uuid> categoryId) {
    if (params_.lockCategory) return;
    userPicked_ = true;
    selectedCategory_ = categoryId;
    changed();
}

void NewClippingDialogState::setEnableSync(bool on) {
    enableSync_ = on;
    changed();
}

void NewClippingDialogState::autoCategorize() {
    const std::string content(trimmed(content_));
    if (content.empty()) return;
    // Typing "a" and then "ab" starts lookups 1 and 2; if 1 answers last, it finds lookup_ at 2
    // and is dropped.
    const std::uint64_t mine = ++lookup_;
    auto lookup = [](AppDatabase& db, std::string text) -> Task<std::optional<Uuid>> {
        const std::optional<ClippingCatg> found = co_await findCategoryByRules(db, std::move(text));
        co_return found ? found->uuid : std::nullopt;
    };
    start(lookup(db_, content), [this, alive = alive_, mine](Result<std::optional<Uuid>> r) {
        if (!*alive) return;
        if (r.error()) {
            Logger::instance().warning("Filing a new clipping by rules failed", describeError(r.error()));
            return;
        }
        // A later keystroke started a later lookup: only its answer counts.
        if (mine != lookup_ || userPicked_) return;
        if (r.value() == selectedCategory_) return;
        // No matching rule is an answer too: none then replaces the category selected before.
        selectedCategory_ = r.value();
        changed();
    }).detach();
}

Task<bool> NewClippingDialogState::add() {
    if (!canAdd()) co_return false;
    adding_ = true;
    changed();
    auto alive = alive_;
    // What is to be stored is copied before the first wait, so typing during the insert cannot
    // alter it, and the local database reference stays usable if the object goes.
    const std::string content(trimmed(content_));
    const std::optional<Uuid> category = selectedCategory_;
    const std::int64_t number = clippingNumberFromText(numberText_);
    const bool sync = enableSync_;
    AppDatabase& db = db_;
    bool stored = false;
    try {
        const bool dedup = co_await isClippingDedupOn(db, category);
        bool exists = false;
        if (dedup) {
            Task<bool> asking = db.clippingDao().existsSameContent(content, category);
            exists = co_await std::move(asking);
        }
        // An object destroyed during the duplicate check leaves the clipping unstored.
        if (!*alive) co_return false;
        if (exists) {
            errorText_ = tr("A clipping with the same content already exists.", "已存在相同内容的摘录。",
                            "同じ内容のクリッピングが既にあります。", "Ya existe un recorte con el mismo contenido.");
        } else {
            Clipping fresh = Clipping::create(category, content, sync, number);
            Task<Uuid> inserting = db.clippingDao().addClipping(std::move(fresh));
            const Uuid id = co_await std::move(inserting);
            (void)id;
            stored = true;
        }
    } catch (const std::exception& e) {
        if (*alive) {
            errorText_ = e.what();
            adding_ = false;
            changed();
        }
        throw;
    }
    // The clipping may be stored though the object is gone: report that, but touch no member.
    if (!*alive) co_return stored;
    adding_ = false;
    if (stored && added_) added_();
    changed();
    co_return stored;
}

}  // namespace ksv
