// The desktop's file dialogs: choosing files to open, a place to save and a folder. Where the
// desktop offers a file-chooser portal the dialog comes from it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/embedder/plugin.hpp"

namespace ksv {

struct FileTypeGroup {
    std::string label;                  // "Plan packages"
    std::vector<std::string> patterns;  // "*.yaml", "*.json"
};

struct FileDialogOptions {
    std::string title;
    std::string acceptLabel;  // the confirm button; the dialog's own when empty
    std::filesystem::path initialDirectory;
    std::string suggestedName;  // save dialogs only
    std::vector<FileTypeGroup> types;
    bool multiple = false;  // open dialogs only
};

class FileSelector : public Plugin {
public:
    static constexpr const char* pluginName = "file_selector";
    using Paths = std::vector<std::filesystem::path>;
    ~FileSelector() override;

    // The chosen files; an empty list when the user cancelled.
    virtual void openFiles(const FileDialogOptions& options, PluginCallback<Paths> done) = 0;
    // The chosen place to save; an empty path when the user cancelled.
    virtual void saveLocation(const FileDialogOptions& options, PluginCallback<std::filesystem::path> done) = 0;
    virtual void directory(const FileDialogOptions& options, PluginCallback<std::filesystem::path> done) = 0;
};

}  // namespace ksv
