/*
 * Each setter copies the current clipping, changes one field and passes the whole record to
 * setValue. Number and Used text first goes through the readers in clipping_filing, which turn it
 * into a bounded figure. The check and the saved record both trim the content, while the value
 * being edited keeps its blanks.
 */
#include "clippings/clipping_edit_controller.hpp"

#include "clippings/clipping_filing.hpp"
#include "clippings/title_text.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

void ClippingEditController::setContent(std::string text) {
    Clipping next = current();
    next.content = std::move(text);
    setValue(std::move(next));
}

void ClippingEditController::setNumberText(std::string_view text) {
    Clipping next = current();
    next.number = clippingNumberFromText(text);
    setValue(std::move(next));
}

void ClippingEditController::setUsedText(std::string_view text) {
    Clipping next = current();
    next.used = clippingUsedFromText(text);
    setValue(std::move(next));
}

void ClippingEditController::setCategory(std::optional<Uuid> categoryId) {
    Clipping next = current();
    next.categoryId = categoryId;
    setValue(std::move(next));
}

std::vector<std::string> ClippingEditController::errors() const {
    if (trimmed(current().content).empty())
        return {tr("Clipping content cannot be empty", "摘录内容不能为空", "クリッピングの内容を入力してください",
                   "El contenido del recorte no puede estar vacío")};
    return {};
}

Clipping ClippingEditController::preparedForSave() const {
    Clipping prepared = current();
    prepared.content = std::string(trimmed(prepared.content));
    // Just the first link counts: with info.url at link A, adding link B after A keeps the fetched
    // title, while putting B before A resets it.
    if (prepared.info.url != extractFirstUrl(prepared.content)) {
        prepared.processedStatus = ClippingTitleStatus::unprocessed;
        prepared.info = ClippingTitleInfo{};
    }
    return prepared;
}

std::optional<std::string> ClippingEditController::link() const { return extractFirstUrl(current().content); }

}  // namespace ksv
