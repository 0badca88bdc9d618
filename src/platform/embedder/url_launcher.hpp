// Opening a link in the desktop's default application (the browser, the mail program). Links
// come from pasted clippings and from documents a server sent, so only http, https and mailto
// links are opened; anything else is refused with a reason.
#pragma once

#include <string>

#include "platform/embedder/plugin.hpp"

namespace ksv {

class UrlLauncher : public Plugin {
public:
    static constexpr const char* pluginName = "url_launcher";
    ~UrlLauncher() override;

    // Empty when `url` may be opened, else the text of the refusal.
    virtual std::string checkUrl(const std::string& url) = 0;
    virtual void launch(const std::string& url, PluginCallback<void> done) = 0;
};

}  // namespace ksv
