/*
 * Builds the About entries in display order, leaving out those without an address, and copies a
 * chosen address to the clipboard with a confirmation. Titles are translated during the call, so a
 * language change needs a new list.
 */
#include "app/settings/product_links.hpp"

#include "app/app_messenger.hpp"
#include "platform/clipboard.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::vector<AboutLink> aboutLinks(const ProductLinks& links) {
    // Trailing slashes go so that the group path joins with exactly one; the Website entry keeps
    // its address as given.
    std::string site = links.website;
    while (!site.empty() && site.back() == '/') site.pop_back();
    std::vector<AboutLink> all{
        {tr("Website", "官网", "ウェブサイト", "Sitio web"), links.website},
        {tr("WeChat Group", "微信群", "WeChatグループ", "Grupo de WeChat"),
         site.empty() ? std::string() : site + "/q/p/weixin-group-mmqrcode-page"},
        {tr("Forum", "论坛", "フォーラム", "Foro"), links.forum},
        {tr("Guide", "教程", "ガイド", "Guía"), links.guide},
        {tr("Download", "下载", "ダウンロード", "Descargar"), links.websiteBare},
    };
    std::vector<AboutLink> shown;
    for (auto& l : all)
        if (!l.address.empty()) shown.push_back(std::move(l));
    return shown;
}

void copyLinkToClipboard(Clipboard& clipboard, const std::string& address) {
    clipboard.setText(address);
    appMessengerKey.showMessage(tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました",
                                   "Copiado al portapapeles"));
}

}  // namespace ksv
