// The open-source packages the program is built from, with their licences, and the credits of
// the bundled background images. The table is generated when the program is built, from the
// Debian copyright files of the project's own dependencies (scripts/generate-licences.py).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ksv {

struct PackageLicenseInfo {
    std::string name;
    std::string description;
    bool isSdk = false;  // part of the toolkit's own SDK: not listed
    std::vector<std::string> dependencies;
    std::vector<std::string> devDependencies;
    std::optional<std::string> homepage;
    std::optional<std::string> repository;
    std::optional<std::string> version;
    std::optional<std::string> license;  // the licence text
    std::vector<std::string> spdxIdentifiers;
};

struct ImageCredit {
    std::string label;
    std::string author;
    std::string site;
    std::string address;
};

const std::vector<PackageLicenseInfo>& packageLicenses();
const std::vector<ImageCredit>& imageCredits();

// The entries the page lists: not of the SDK, by name compared in lower case.
std::vector<const PackageLicenseInfo*> listedPackages(const std::vector<PackageLicenseInfo>& all);
// "1.2.3 · MIT · Zlib": the version (when there is one) and the identifiers.
std::string packageSubtitle(const PackageLicenseInfo& package);
// The lines of a package's detail page, in order; lines without a value are left out.
std::vector<std::string> packageDetailLines(const PackageLicenseInfo& package);
// "<author> on <site>".
std::string imageCreditText(const ImageCredit& credit);

}  // namespace ksv
