/*
 * Runs one import at a time and keeps its outcome as either a result or an error. submit() and
 * importFile() both lead to runImport(), which marks the state busy, reads the file if there is
 * one, hands the text to the owner's callback and stores the answer. Files are read through GIO in
 * pieces, each awaited on the main loop, with the size checked along the way and the encoding at
 * the end.
 */
#include "app/widgets/text_import_dialog_state.hpp"

#include <gio/gio.h>

#include "platform/errors.hpp"
#include "platform/g_ref.hpp"
#include "platform/gio_call.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

void beginImportFileOpen(void* target, GCancellable* cancellable, GAsyncReadyCallback cb, gpointer data) {
    g_file_read_async(static_cast<GFile*>(target), G_PRIORITY_DEFAULT, cancellable, cb, data);
}

// g_file_read_finish returns a reference the caller owns, so it is adopted without taking another.
// On failure the stream is null and the error is filled in.
void finishImportFileOpen(GioCall::State& s, GObject* source, GAsyncResult* result) {
    GFileInputStream* stream = g_file_read_finish(G_FILE(source), result, s.error.out());
    if (stream) s.object = GRef<GObject>::adopt(G_OBJECT(stream));
}

// The most one read asks for, 256 KiB; a file of 64 MiB therefore takes at least 256 reads, with a
// return to the main loop between them.
constexpr gsize kImportFileReadPiece = 256 * 1024;

void beginImportFileRead(void* target, GCancellable* cancellable, GAsyncReadyCallback cb, gpointer data) {
    g_input_stream_read_bytes_async(static_cast<GInputStream*>(target), kImportFileReadPiece, G_PRIORITY_DEFAULT,
                                    cancellable, cb, data);
}

void finishImportFileRead(GioCall::State& s, GObject* source, GAsyncResult* result) {
    s.bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, s.error.out());
}

std::string importFileError(const std::filesystem::path& file, const GError* error) {
    return tr("Cannot read the file", "无法读取文件", "ファイルを読み込めません", "No se puede leer el archivo") + " " +
           file.string() + ": " + (error ? error->message : "");
}

}  // namespace

// The path is taken by value because the coroutine still needs it for error messages after its
// waits.
Task<std::string> readImportTextFile(std::filesystem::path file, std::size_t maxBytes) {
    GRef<GFile> gfile = GRef<GFile>::adopt(g_file_new_for_path(file.c_str()));
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    GioCall open(gfile.get(), cancellable.get(), &beginImportFileOpen, &finishImportFileOpen);
    co_await open;
    if (open.state()->error) throw StateError(importFileError(file, open.state()->error.get()));
    GRef<GObject> stream = std::move(open.state()->object);
    std::string text;
    for (;;) {
        GioCall read(stream.get(), cancellable.get(), &beginImportFileRead, &finishImportFileRead);
        co_await read;
        auto& s = *read.state();
        if (s.error) throw StateError(importFileError(file, s.error.get()));
        gsize size = 0;
        const void* data = s.bytes ? g_bytes_get_data(s.bytes, &size) : nullptr;
        // An empty piece marks the end of the file; a piece that is merely shorter than asked for
        // does not.
        if (size == 0) break;
        // Checked before appending, so the text never grows beyond maxBytes. With the default of
        // 67108864 bytes a file of exactly that size passes, one byte more fails, and the message
        // says 64 MB.
        if (text.size() + size > maxBytes)
            throw StateError(tr("The file is too large (more than ", "文件过大（超过 ", "ファイルが大きすぎます（",
                                "El archivo es demasiado grande (más de ") +
                             std::to_string(maxBytes / (1024 * 1024)) + " MB" +
                             tr(")", "）", "を超えています）", ")"));
        text.append(static_cast<const char*>(data), size);
    }
    // Checked on the whole text, because a character may be split between two pieces. With a
    // length given, g_utf8_validate also rejects text that contains zero bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        throw FormatError(tr("The file is not UTF-8 text", "文件不是 UTF-8 文本", "ファイルがUTF-8テキストではありません",
                             "El archivo no es texto UTF-8"));
    co_return text;
}

// text_ is filled from the member options_, since the parameter has already been moved from; this
// relies on options_ being declared before text_.
TextImportDialogState::TextImportDialogState(TextImportDialogOptions options, ReadFile readFile)
    : options_(std::move(options)), readFile_(std::move(readFile)), text_(options_.initialText) {
    if (!readFile_) readFile_ = [](std::filesystem::path p) { return readImportTextFile(std::move(p)); };
}

Task<void> TextImportDialogState::runImport(std::string text, std::optional<std::filesystem::path> file) {
    // Set before the first wait, so a second call that arrives meanwhile finds the state busy and
    // returns.
    busy_ = true;
    error_.reset();
    changed();
    // A local share of the flag: after a wait the object itself may be gone, so nothing of it may
    // be read until this has been tested.
    auto alive = alive_;
    std::string answer;
    try {
        if (file) {
            text = co_await readFile_(*file);
            if (!*alive) co_return;
        }
        // Not a conditional expression: GCC 12 miscompiles co_await inside one.
        if (options_.onImport) answer = co_await options_.onImport(std::move(text));
        else answer = "success";
    } catch (const std::exception& e) {
        // A thrown error takes the same path as a message from the callback. An empty one becomes
        // "Error", so the error line is never shown blank.
        answer = e.what();
        if (answer.empty()) answer = "Error";
    }
    if (!*alive) co_return;  // the dialog was closed meanwhile: the answer goes nowhere
    busy_ = false;
    // Only this exact word is a success; any other answer, even an empty one, is stored as the
    // error.
    if (answer == "success") result_ = answer;
    else error_ = answer;
    changed();
}

Task<void> TextImportDialogState::submit() {
    if (busy_) co_return;
    co_await runImport(text_, std::nullopt);
}

Task<void> TextImportDialogState::importFile(std::optional<std::filesystem::path> chosen) {
    // A cancelled choice returns before the busy mark is set, so an error already shown stays.
    if (busy_ || !chosen || chosen->empty()) co_return;
    co_await runImport(std::string(), *chosen);
}

}  // namespace ksv
