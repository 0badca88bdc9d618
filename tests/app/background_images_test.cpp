// Background files in a temporary cache folder: names, replacement, the deletion rule that never
// reaches outside the folder, bundled-asset values, extensions of addresses, picked images scaled
// to JPEG, and downloads from a local server that must be images.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

#include "app/settings/background_images.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;

namespace {

// Runs the background image functions on real files in fresh folders and checks both what they
// return and what is left on disk. The cache folder and the old value are passed in on each call,
// and the path returned by one step serves as the old value of the next. Test pictures are encoded
// in memory by GdkPixbuf, and downloads come from a server whose handlers are set up in the test
// itself.
std::string readBackgroundFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBackgroundFile(const std::filesystem::path& p, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next call can read the file.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A PNG of the given size, as GdkPixbuf writes it.
std::string pngBytes(int width, int height, bool alpha = false) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    // The colour is given as RGBA; the last byte has no effect on a pixbuf without an alpha
    // channel.
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    // The size is passed because PNG data contains zero bytes, where a C string would end.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace

// A stored file is named by the time and lies directly in the cache; replacing deletes the old.
TEST(BackgroundImagesTest, StoreAndReplace) {
    auto cache = test::freshDir("bg_cache");
    auto first = storeBackgroundBytes(cache, "one", "png", 1700000000123);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (cache / "background_1700000000123.png").string());
    EXPECT_EQ(readBackgroundFile(*first), "one");
    std::string second = replaceBackgroundFile(cache, *first, "two", "jpg", 1700000000999);
    EXPECT_EQ(second, (cache / "background_1700000000999.jpg").string());
    EXPECT_FALSE(std::filesystem::exists(*first));
    // A folder that cannot be written keeps the old value, and the old file stays.
    EXPECT_EQ(replaceBackgroundFile(cache / "missing" / "deeper", second, "three", "jpg", 1), second);
    EXPECT_TRUE(std::filesystem::exists(second));
    // An empty folder gives no file instead of one in the working directory.
    EXPECT_EQ(storeBackgroundBytes({}, "x", "jpg", 1), std::nullopt);
}

// Only files directly in the cache folder are ever deleted.
TEST(BackgroundImagesTest, DeletesOnlyInsideTheCache) {
    auto root = test::freshDir("bg_delete");
    auto cache = root / "cache";
    std::filesystem::create_directories(cache / "sub");
    writeBackgroundFile(root / "outside.jpg", "x");
    writeBackgroundFile(cache / "sub" / "nested.jpg", "x");
    writeBackgroundFile(cache / "background_1.jpg", "x");
    std::filesystem::create_symlink(root / "outside.jpg", cache / "background_link.jpg");
    // An empty value means there is nothing to delete and counts as success, while the missing
    // file further down gives false.
    EXPECT_TRUE(deleteBackgroundFile(cache, ""));
    EXPECT_FALSE(deleteBackgroundFile(cache, (root / "outside.jpg").string()));
    // As text this path starts with the cache folder, so a plain prefix comparison would accept
    // it. It has to be resolved first.
    EXPECT_FALSE(deleteBackgroundFile(cache, (cache / ".." / "outside.jpg").string()));
    EXPECT_FALSE(deleteBackgroundFile(cache, (cache / "background_link.jpg").string()))
        << "a link in the cache must not delete what it points to";
    EXPECT_FALSE(deleteBackgroundFile(cache, (cache / "sub" / "nested.jpg").string()));
    EXPECT_FALSE(deleteBackgroundFile(cache, "assets/images/sorvane-day-beach-unsplash.jpg"));
    EXPECT_FALSE(deleteBackgroundFile(cache, (cache / "background_gone.jpg").string()));
    // The return values alone would not show that a refused call left the files in place.
    EXPECT_TRUE(std::filesystem::exists(root / "outside.jpg"));
    EXPECT_TRUE(std::filesystem::exists(cache / "sub" / "nested.jpg"));
    EXPECT_TRUE(deleteBackgroundFile(cache, (cache / "background_1.jpg").string()));
    EXPECT_FALSE(std::filesystem::exists(cache / "background_1.jpg"));
}

TEST(BackgroundImagesTest, ExtensionsOfAddresses) {
    // The extension is what follows the last dot of the file name, with its case kept and the
    // query cut off. One that is absent or not an accepted image type becomes "jpg"; an address
    // without a file name gives no value.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"https://example.com/photos/beach", "jpg"},
        {"https://example.com/a.b.PNG", "PNG"},
        {"https://example.com/x.webp?size=large", "webp"},
        {"https://example.com/photo.php", "jpg"},
        {"https://example.com/evil.desktop", "jpg"},
        {"https://example.com", std::nullopt},
        {"https://example.com/", std::nullopt},
        {"not an address", std::nullopt}};
    for (const auto& [address, extension] : cases) EXPECT_EQ(backgroundExtensionOfAddress(address), extension) << address;
}

// "assets/images/..." values name bundled files only: nothing that climbs out, nothing missing.
TEST(BackgroundImagesTest, BundledImageValues) {
    auto root = test::freshDir("bg_install");
    std::filesystem::create_directories(root / "assets" / "images");
    writeBackgroundFile(root / "assets" / "images" / "day.jpg", "x");
    writeBackgroundFile(root / "secret.txt", "x");
    // The result is a resolved path, so the expected one is resolved too. Otherwise they would
    // differ wherever the temporary folder is reached through a link.
    EXPECT_EQ(bundledImagePath("assets/images/day.jpg", root), std::filesystem::weakly_canonical(root / "assets/images/day.jpg"));
    // The two steps up lead to root/secret.txt, which exists, so the refusal cannot be put down to
    // a missing file.
    EXPECT_EQ(bundledImagePath("assets/images/../../secret.txt", root), std::nullopt);
    EXPECT_EQ(bundledImagePath("assets/images/none.jpg", root), std::nullopt);
    // This names the images folder itself, which exists but is not a file.
    EXPECT_EQ(bundledImagePath("assets/images/", root), std::nullopt);
    EXPECT_EQ(bundledImagePath("/etc/passwd", root), std::nullopt);
}

// A picked image is fitted into 1920x1080 without growing, and comes back as a JPEG.
TEST(BackgroundImagesTest, PickedImagesAreScaledToJpeg) {
    auto dir = test::freshDir("bg_pick");
    struct Case {
        int w, h, expectW, expectH;
        bool alpha;
    };
    // The smaller of 1920/width and 1080/height decides, capped at 1. For 3840x1000 these are 0.5
    // and 1.08, giving 1920x500; for 1000x2160 they are 1.92 and 0.5, giving 500x1080. For 300x200
    // both exceed 1, so the size stays. The second case has an alpha channel, which JPEG cannot
    // store.
    for (const Case& c : {Case{3840, 1000, 1920, 500, false}, Case{1000, 2160, 500, 1080, true}, Case{300, 200, 300, 200, false}}) {
        auto file = dir / ("picked_" + std::to_string(c.w) + ".png");
        writeBackgroundFile(file, pngBytes(c.w, c.h, c.alpha));
        auto jpeg = scaledBackgroundJpeg(file);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8") << "not a JPEG";
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg->data()), jpeg->size(), nullptr));
        // Closing tells the loader that the data is complete, so a truncated image fails here.
        ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
        // The loader owns this pixbuf, so it is read before the loader is released and gets no
        // unref of its own.
        GdkPixbuf* read = gdk_pixbuf_loader_get_pixbuf(loader);
        EXPECT_EQ(gdk_pixbuf_get_width(read), c.expectW);
        EXPECT_EQ(gdk_pixbuf_get_height(read), c.expectH);
        g_object_unref(loader);
    }
    // The name ends in .png but the bytes are text, so the contents must decide.
    writeBackgroundFile(dir / "not_an_image.png", "hello");
    EXPECT_EQ(scaledBackgroundJpeg(dir / "not_an_image.png"), std::nullopt);
}

// A download becomes a file only when it is an image; failures keep the old value and file.
TEST(BackgroundImagesTest, DownloadsMustBeImages) {
    auto cache = test::freshDir("bg_download");
    test::HttpTestServer server;
    const std::string png = pngBytes(20, 10);
    server.on("/img/photo.png", [&](const test::RecordedRequest&, test::ServerReply& r) { r.body(png, "image/png"); });
    server.on("/img/page", [&](const test::RecordedRequest&, test::ServerReply& r) { r.body("<html>", "text/html"); });
    server.on("/img/huge", [&](const test::RecordedRequest&, test::ServerReply& r) {
        r.body(std::string(kBackgroundDownloadMaxBytes + 1, 'x'), "image/jpeg");
    });
    const std::string old = *storeBackgroundBytes(cache, png, "png", 5);
    std::string now = runUntilComplete(downloadBackground(cache, old, server.url("/img/photo.png")));
    EXPECT_NE(now, old);
    EXPECT_EQ(std::filesystem::path(now).parent_path(), cache);
    EXPECT_EQ(std::filesystem::path(now).extension(), ".png");
    EXPECT_EQ(readBackgroundFile(now), png);
    EXPECT_FALSE(std::filesystem::exists(old));
    // The three failures are a reply that is not an image, one that exceeds the size limit, and a
    // path without a handler. The same value is passed in each round, so the file from the good
    // download has to survive them all.
    for (const char* path : {"/img/page", "/img/huge", "/img/missing.jpg"}) {
        EXPECT_EQ(runUntilComplete(downloadBackground(cache, now, server.url(path))), now) << path;
        EXPECT_TRUE(std::filesystem::exists(now)) << path;
    }
    EXPECT_FALSE(bytesDecodeAsImage(""));
    EXPECT_TRUE(bytesDecodeAsImage(png));
}
