/*
 * Prepares the package table and the image credits for display, without touching widgets. The
 * table is first filtered and sorted into pointers, and the other functions then turn one entry at
 * a time into its subtitle or detail lines. The pointers lead into the caller's vector, which has
 * to stay alive and unchanged while they are used.
 */
#include "app/settings/package_licenses.hpp"

#include <algorithm>

#include "platform/texts.hpp"

namespace ksv {

namespace {

// For comparing only; the names shown keep their capitals. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which a plain char may hold.
std::string licenceNameLower(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::vector<const PackageLicenseInfo*> listedPackages(const std::vector<PackageLicenseInfo>& all) {
    std::vector<const PackageLicenseInfo*> shown;
    for (const auto& p : all)
        if (!p.isSdk) shown.push_back(&p);
    // Without the lower case, "Zlib" would come before "cairo". The stable sort leaves names that
    // differ only in case in the table's order.
    std::stable_sort(shown.begin(), shown.end(), [](const PackageLicenseInfo* a, const PackageLicenseInfo* b) {
        return licenceNameLower(a->name) < licenceNameLower(b->name);
    });
    return shown;
}

std::string packageSubtitle(const PackageLicenseInfo& package) {
    std::vector<std::string> parts;
    if (package.version) parts.push_back(*package.version);
    for (const auto& id : package.spdxIdentifiers) parts.push_back(id);
    std::string out;
    // The dot goes in front of a part once something precedes it: without a version, MIT and Zlib
    // give "MIT · Zlib", and with no parts the result is empty.
    for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
    return out;
}

std::vector<std::string> packageDetailLines(const PackageLicenseInfo& package) {
    std::vector<std::string> lines{package.name};
    if (package.version) lines.push_back(tr("Version", "版本", "バージョン", "Versión") + ": " + *package.version);
    if (package.homepage) lines.push_back(tr("Homepage", "主页", "ホームページ", "Página principal") + ": " + *package.homepage);
    if (package.repository)
        lines.push_back(tr("Repository", "仓库", "リポジトリ", "Repositorio") + ": " + *package.repository);
    if (!package.description.empty()) lines.push_back(package.description);
    return lines;
}

std::string imageCreditText(const ImageCredit& credit) { return credit.author + " on " + credit.site; }

}  // namespace ksv
