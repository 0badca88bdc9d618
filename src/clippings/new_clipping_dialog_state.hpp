// The "New Clipping" dialog without its widgets: the content and Number fields, the category the
// clipping goes to (filed by the categories' rule words while the user types, until the user
// picks one), the sync switch, the message under the content, and Add. Only the latest rule
// lookup is applied: an older one that answers late never moves the choice back. Add is offered
// only for a non-blank content and not while its insert runs, so a double press adds one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

struct NewClippingDialogParams {
    std::optional<Uuid> categoryId;
    bool fixedCategory = false;  // never filed by rules
    bool lockCategory = false;   // the category cannot be changed
};

class NewClippingDialogState {
public:
    // `added` runs after a clipping was stored (the caller starts the title fetcher there).
    NewClippingDialogState(AppDatabase& db, NewClippingDialogParams params, std::function<void()> added = {});
    ~NewClippingDialogState();
    NewClippingDialogState(const NewClippingDialogState&) = delete;
    NewClippingDialogState& operator=(const NewClippingDialogState&) = delete;

    const NewClippingDialogParams& params() const { return params_; }
    const std::string& content() const { return content_; }
    const std::string& numberText() const { return numberText_; }
    const std::optional<Uuid>& selectedCategory() const { return selectedCategory_; }
    bool userPickedCategory() const { return userPicked_; }
    bool enableSync() const { return enableSync_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    bool adding() const { return adding_; }
    bool canAdd() const;

    // Clears the message and, unless the category is fixed or picked, files the content by rules.
    void setContent(std::string text);
    void setNumberText(std::string text);
    // The user's choice in the drop-down: rules no longer apply.
    void pickCategory(std::optional<Uuid> categoryId);
    void setEnableSync(bool on);

    // True once the clipping is stored (the dialog closes); false when it stays open with the
    // duplicate message, or when Add is not offered. A store failure becomes the message and
    // is rethrown.
    Task<bool> add();

    // Runs after every change of what the dialog shows.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed();
    void autoCategorize();

    AppDatabase& db_;
    NewClippingDialogParams params_;
    std::function<void()> added_;
    std::function<void()> onChange_;
    std::string content_;
    std::string numberText_ = "1";
    std::optional<Uuid> selectedCategory_;
    bool userPicked_ = false;
    bool enableSync_ = true;
    std::optional<std::string> errorText_;
    bool adding_ = false;
    std::uint64_t lookup_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
