/*
 * Turns picked or downloaded images into background files and finds the bundled ones. A download
 * passes through downloadBackground: the extension is chosen, the bytes are fetched and
 * test-decoded, and only then does replaceBackgroundFile write the new file and delete the old
 * one. A picked file goes through scaledBackgroundJpeg, which returns JPEG bytes and leaves
 * storing them to its caller. Deleting and the bundled lookup both resolve paths before comparing
 * folders. No state is kept between calls.
 */
#include "app/settings/background_images.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <system_error>

#include "model/date_time.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// Lower case and without the dot, because isBackgroundImageExtension lowers its input before
// comparing.
constexpr std::array<std::string_view, 7> kBackgroundImageExtensions{"jpg", "jpeg", "png", "gif", "webp", "bmp", "tiff"};

bool isBackgroundImageExtension(std::string_view extension) {
    std::string lower(extension);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kBackgroundImageExtensions.begin(), kBackgroundImageExtensions.end(), lower) !=
           kBackgroundImageExtensions.end();
}

// The folder a path lies in once "..", "." and links are resolved.
std::filesystem::path resolvedBackgroundPath(const std::filesystem::path& p) {
    // The error code form does not throw on a file system error; the path is then tidied by its
    // text alone, without following links.
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved;
}

}  // namespace

// The time comes from the caller and makes the name: 1700 and "png" give "background_1700.png".
// The folder is not created here, so a missing one ends as a failed write.
std::optional<std::string> storeBackgroundBytes(const std::filesystem::path& cacheDir, std::string_view bytes,
                                                std::string_view extension, std::int64_t nowMs) {
    if (cacheDir.empty()) return std::nullopt;
    const std::filesystem::path path =
        cacheDir / ("background_" + std::to_string(nowMs) + "." + std::string(extension));
    GError* error = nullptr;
    // GLib writes a temporary file and renames it into place, so a failed write leaves no
    // half-written image under this name.
    if (!g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), &error)) {
        Logger::instance().warning("A background image could not be stored", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    return path.string();
}

// Both sides are resolved first, so a cache folder reached through a link still matches. A file in
// a subfolder has another parent and is refused, as is a link in the cache that points elsewhere.
bool deleteBackgroundFile(const std::filesystem::path& cacheDir, std::string_view path) {
    // No old image counts as success, since there is nothing to delete.
    if (path.empty()) return true;
    if (cacheDir.empty()) return false;
    const std::filesystem::path file = resolvedBackgroundPath(std::filesystem::path(std::string(path)));
    const std::filesystem::path folder = resolvedBackgroundPath(cacheDir);
    // Only files the card stored: directly in the cache folder, never a bundled image or a
    // path that another program owns.
    if (file.parent_path() != folder) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // remove also returns false without an error when the file vanished after the check above;
    // that counts as a failure as well.
    if (!std::filesystem::remove(file, ec) || ec) {
        Logger::instance().warning("An old background image could not be deleted", ec.message());
        return false;
    }
    return true;
}

// The new file is written before the old one is deleted, so a failed write leaves the current
// background usable. The result of the deletion is ignored on purpose of the value: a bundled old
// image is refused there, and the new path is returned all the same.
std::string replaceBackgroundFile(const std::filesystem::path& cacheDir, const std::string& oldValue,
                                  std::string_view bytes, std::string_view extension, std::int64_t nowMs) {
    auto stored = storeBackgroundBytes(cacheDir, bytes, extension, nowMs);
    if (!stored) return oldValue;
    deleteBackgroundFile(cacheDir, oldValue);
    return *stored;
}

// For a path "/a/photo.PNG" the last segment is "photo.PNG" and the result "PNG", with its case
// kept. "/a/view.php" gives "jpg". A query is not part of the path, so "photo.png?w=200" still
// gives "png".
std::optional<std::string> backgroundExtensionOfAddress(std::string_view address) {
    GUri* uri = g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::nullopt;
    // Copied because the path belongs to the URI released on the next line.
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) return std::nullopt;
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string::npos) return std::string("jpg");
    std::string extension = last.substr(dot + 1);
    if (!isBackgroundImageExtension(extension)) return std::string("jpg");
    return extension;
}

// Runs the whole data through a loader instead of trusting the extension or a header, so an error
// page sent in place of an image is recognised.
bool bytesDecodeAsImage(std::string_view bytes) {
    if (bytes.empty()) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    // The close stands left of && so that it runs even after a failed write, as a loader must be
    // closed before its last reference goes. The error is passed only when the write has not
    // already filled it.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    ok = ok && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
    g_clear_error(&error);
    g_object_unref(loader);
    return ok;
}

// The prefix alone is not enough: "assets/images/../x.jpg" has it but resolves to a file outside
// the folder, so the resolved paths are compared as well.
std::optional<std::filesystem::path> bundledImagePath(std::string_view value, const std::filesystem::path& installRoot) {
    if (value.substr(0, kBundledImagePrefix.size()) != kBundledImagePrefix) return std::nullopt;
    const std::filesystem::path folder = resolvedBackgroundPath(installRoot / "assets" / "images");
    const std::filesystem::path file = resolvedBackgroundPath(installRoot / std::filesystem::path(std::string(value)));
    // Compares whole path components, so a sibling folder "images2" does not pass for "images".
    // The folder must be used up and the file must have something left; files in subfolders are
    // accepted.
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (f != folder.end() || p == file.end()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

std::optional<std::string> scaledBackgroundJpeg(const std::filesystem::path& file) {
    GError* error = nullptr;
    GdkPixbuf* original = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!original) {
        Logger::instance().warning("The picked image does not read", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    // A photo taken upright stays upright once its orientation tag is gone.
    GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(original);
    g_object_unref(original);
    // Measured after the turn, because a quarter turn swaps width and height and the limits differ
    // for the two.
    const int w = gdk_pixbuf_get_width(upright);
    const int h = gdk_pixbuf_get_height(upright);
    // The tighter limit wins and keeps the proportions: 4000x3000 gives min(1, 0.48, 0.36) = 0.36,
    // so 1440x1080. An 800x600 image stays at 1.
    const double scale = std::min({1.0, double(kBackgroundMaxWidth) / w, double(kBackgroundMaxHeight) / h});
    // scaled takes over the one reference held by upright; each later step that makes a new pixbuf
    // releases the one before it.
    GdkPixbuf* scaled = upright;
    if (scale < 1.0) {
        // The lower bound of 1 is for extreme shapes: 10000x1 has scale 0.192, and its height
        // would round to 0.
        scaled = gdk_pixbuf_scale_simple(upright, std::max(1, int(std::lround(w * scale))),
                                         std::max(1, int(std::lround(h * scale))), GDK_INTERP_BILINEAR);
        g_object_unref(upright);
    }
    // JPEG has no transparency; an image with an alpha channel is flattened on white first.
    if (gdk_pixbuf_get_has_alpha(scaled)) {
        // Both check colours are white, so the pattern is a plain white ground. The size is
        // unchanged, so the nearest filter costs no sharpness.
        GdkPixbuf* flat = gdk_pixbuf_composite_color_simple(scaled, gdk_pixbuf_get_width(scaled),
                                                            gdk_pixbuf_get_height(scaled), GDK_INTERP_NEAREST, 255, 8,
                                                            0xFFFFFFFF, 0xFFFFFFFF);
        g_object_unref(scaled);
        scaled = flat;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string quality = std::to_string(kBackgroundJpegQuality);
    bool ok = scaled && gdk_pixbuf_save_to_buffer(scaled, &buffer, &size, "jpeg", &error, "quality", quality.c_str(),
                                                  nullptr);
    if (scaled) g_object_unref(scaled);
    if (!ok) {
        Logger::instance().warning("The picked image could not be encoded", error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    // Built with the explicit size, since JPEG data contains zero bytes. The buffer belongs to
    // this function and is freed once copied.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

// Turns exceptions from the request into none, so a caller awaiting it has a single failure case
// to handle.
Task<std::optional<std::string>> fetchImageBytes(std::string address) {
    try {
        HttpClient client;
        HttpRequest request = HttpRequest::get(std::move(address));
        request.maxBodyBytes = kBackgroundDownloadMaxBytes;
        // Image hosts commonly hand over to a storage host of their own.
        request.followRedirectsElsewhere = true;
        HttpResponse response = co_await client.send(std::move(request));
        co_return std::move(response.body);
    } catch (const std::exception& e) {
        Logger::instance().warning("A background image could not be downloaded", e.what());
    }
    co_return std::nullopt;
}

// The parameters are taken by value because the coroutine still needs them after the download
// suspends it. The extension is worked out first, so an address without a path costs no request,
// and the decode test comes before the replacement, so the old file survives an answer that is no
// image.
Task<std::string> downloadBackground(std::filesystem::path cacheDir, std::string oldValue, std::string address) {
    auto extension = backgroundExtensionOfAddress(address);
    if (!extension) co_return oldValue;
    auto bytes = co_await fetchImageBytes(address);
    if (!bytes) co_return oldValue;
    if (!bytesDecodeAsImage(*bytes)) {
        Logger::instance().warning("A downloaded background is no image", address);
        co_return oldValue;
    }
    co_return replaceBackgroundFile(cacheDir, oldValue, *bytes, *extension, DateTime::now().millisecondsSinceEpoch());
}

}  // namespace ksv
