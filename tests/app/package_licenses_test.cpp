// The licences page's entries: order, the subtitle and detail lines that leave out what a package
// lacks, and the table the build generated from the installed dependencies.
#include <gtest/gtest.h>

#include "app/settings/package_licenses.hpp"
#include "app/settings/product_links.hpp"

using namespace ksv;

TEST(PackageLicensesTest, ListedEntriesAndTheirLines) {
    std::vector<PackageLicenseInfo> all(4);
    all[0].name = "zlib";
    all[1].name = "Zeta";
    all[1].version = "1.2";
    all[1].spdxIdentifiers = {"MIT", "Zlib"};
    all[2].name = "alpha";
    all[2].spdxIdentifiers = {"BSD-3-Clause"};
    all[2].homepage = "https://alpha.example";
    all[3].name = "sdk-core";
    all[3].isSdk = true;
    auto listed = listedPackages(all);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]->name, "alpha");
    EXPECT_EQ(listed[1]->name, "Zeta") << "names differing only in case sort next to each other";
    EXPECT_EQ(listed[2]->name, "zlib");
    EXPECT_EQ(packageSubtitle(all[1]), "1.2 · MIT · Zlib");
    EXPECT_EQ(packageSubtitle(all[2]), "BSD-3-Clause");
    EXPECT_EQ(packageDetailLines(all[2]), (std::vector<std::string>{"alpha", "Homepage: https://alpha.example"}));
    all[1].description = "A library";
    all[1].repository = "https://git.example/zeta";
    EXPECT_EQ(packageDetailLines(all[1]),
              (std::vector<std::string>{"Zeta", "Version: 1.2", "Repository: https://git.example/zeta", "A library"}));
}

// The build's table holds the program's own libraries with the texts of their copyright files.
TEST(PackageLicensesTest, GeneratedTableHasTheDependencies) {
    const auto& table = packageLicenses();
    auto find = [&](const std::string& name) -> const PackageLicenseInfo* {
        for (const auto& p : table)
            if (p.name == name) return &p;
        return nullptr;
    };
    for (const char* name : {"GTK", "SQLite", "nlohmann-json", "libsoup", "OpenSSL"}) {
        const auto* p = find(name);
        ASSERT_NE(p, nullptr) << name;
        ASSERT_TRUE(p->license) << name << " has no licence text";
        EXPECT_NE(p->license->find("Copyright"), std::string::npos) << name;
        EXPECT_FALSE(p->spdxIdentifiers.empty()) << name;
        EXPECT_TRUE(p->version) << name;
    }
    ASSERT_EQ(imageCredits().size(), 2u);
    EXPECT_EQ(imageCredits()[0].label, "background");
    EXPECT_EQ(imageCredits()[1].label, "background dark");
    EXPECT_EQ(imageCreditText(imageCredits()[0]), imageCredits()[0].author + " on " + imageCredits()[0].site);
}

// Rows with an empty address are hidden; the WeChat page hangs off the website.
TEST(PackageLicensesTest, AboutLinksHideEmptyAddresses) {
    EXPECT_TRUE(aboutLinks(ProductLinks{}).empty());
    auto links = aboutLinks(ProductLinks{"", "https://www.kestrova.example/", "https://kestrova.example", "", ""});
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].address, "https://www.kestrova.example/");
    EXPECT_EQ(links[1].address, "https://www.kestrova.example/q/p/weixin-group-mmqrcode-page");
    EXPECT_EQ(links[2].label, "Download");
}
