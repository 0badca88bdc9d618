// The paste-or-file import dialog without its widgets: the text, the busy mark and the error
// line, and the two ways in (the pasted text, a chosen file). The owner's import callback
// answers "success" (the dialog closes) or the message the dialog shows. A chosen file is read
// on the loop in pieces and refused beyond a size cap, so a huge or endless file neither blocks
// the window nor fills memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace ksv {

// A full-data backup of years runs to tens of megabytes; the dialog's bound leaves room for it.
inline constexpr std::size_t kTextImportMaxFileBytes = 64u << 20;

// The whole file as UTF-8 text, read asynchronously. Fails with the text the dialog shows: the
// file is larger than `maxBytes`, cannot be read, or is not UTF-8.
Task<std::string> readImportTextFile(std::filesystem::path file, std::size_t maxBytes = kTextImportMaxFileBytes);

struct TextImportDialogOptions {
    std::string title;
    std::string hint;
    std::string buttonLabel;
    std::string initialText;
    // Receives the whole text, untrimmed; answers "success" or the message to show.
    std::function<Task<std::string>(std::string)> onImport;
    bool monospace = true;
    bool allowFile = true;
    std::vector<std::string> extensions;  // without dots: "json", "yaml"
    // When more than 0: a paste or typing that would take the field's text beyond this many
    // bytes is refused with `tooLongText` before it reaches the field, so a huge paste never
    // holds the window while the toolkit lays it out.
    std::size_t maxTextBytes = 0;
    std::string tooLongText;
};

class TextImportDialogState {
public:
    using ReadFile = std::function<Task<std::string>(std::filesystem::path)>;

    explicit TextImportDialogState(TextImportDialogOptions options, ReadFile readFile = {});

    const TextImportDialogOptions& options() const { return options_; }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    bool busy() const { return busy_; }
    const std::optional<std::string>& error() const { return error_; }
    // "success" once an import succeeded; the dialog then closes with it.
    const std::optional<std::string>& result() const { return result_; }

    // Called after every change of busy, error or result.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The import button: the field's text to the callback. Ignored while busy.
    Task<void> submit();
    // A file chosen in the file dialog (none: cancelled). Only local files are read; the field's
    // text is left as it is. Ignored while busy.
    Task<void> importFile(std::optional<std::filesystem::path> chosen);

    // The dialog is gone: a running import's answer is dropped.
    void close() { *alive_ = false; }

private:
    // The text, or the file's text when a file is given.
    Task<void> runImport(std::string text, std::optional<std::filesystem::path> file);
    void changed() {
        if (onChange_) onChange_();
    }

    TextImportDialogOptions options_;
    ReadFile readFile_;
    std::string text_;
    bool busy_ = false;
    std::optional<std::string> error_;
    std::optional<std::string> result_;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
