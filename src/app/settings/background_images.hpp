// The background images of the pages as the Appearance card stores them: a picked or downloaded
// image becomes a new file "background_<ms>.<ext>" directly in the cache folder, the file it
// replaces is deleted, and nothing outside that folder is ever deleted. Values beginning with
// "assets/images/" name bundled images and are taken only when they name one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task.hpp"

namespace ksv {

inline constexpr std::string_view kBundledImagePrefix = "assets/images/";
// A photo of a few megapixels is well below this; a larger answer is not a background.
inline constexpr std::size_t kBackgroundDownloadMaxBytes = 20 * 1024 * 1024;
inline constexpr int kBackgroundMaxWidth = 1920;
inline constexpr int kBackgroundMaxHeight = 1080;
inline constexpr int kBackgroundJpegQuality = 85;

// Writes the bytes as "background_<nowMs>.<extension>" in `cacheDir`; the path, or none when
// the folder or the write fails.
std::optional<std::string> storeBackgroundBytes(const std::filesystem::path& cacheDir, std::string_view bytes,
                                                std::string_view extension, std::int64_t nowMs);
// True for an empty path and for a file deleted; false for a path outside `cacheDir` (which is
// never touched), a missing file or a failed deletion.
bool deleteBackgroundFile(const std::filesystem::path& cacheDir, std::string_view path);
// The new file's path, the old file deleted; the old value when the new file cannot be stored.
std::string replaceBackgroundFile(const std::filesystem::path& cacheDir, const std::string& oldValue,
                                  std::string_view bytes, std::string_view extension, std::int64_t nowMs);

// The extension a downloaded image is stored with: the last path segment's part after its last
// dot ("jpg" without a dot, and "jpg" for one that names no image type, so a download never
// lands under another kind of name); none for an address without a path segment.
std::optional<std::string> backgroundExtensionOfAddress(std::string_view address);
// Whether GdkPixbuf reads the bytes as an image.
bool bytesDecodeAsImage(std::string_view bytes);
// The bundled image a value names ("assets/images/x.jpg" under the install root), or none when
// it names no bundled file (a path that climbs out with "..", a file that is not there).
std::optional<std::filesystem::path> bundledImagePath(std::string_view value, const std::filesystem::path& installRoot);

// A picked image scaled down to fit 1920x1080 (never up) and encoded as JPEG at quality 85;
// none when the file does not read as an image.
std::optional<std::string> scaledBackgroundJpeg(const std::filesystem::path& file);

// A GET of the address with the download's bounds (size, connect and total time-outs); none for
// any failure.
Task<std::optional<std::string>> fetchImageBytes(std::string address);
// The stored file of a downloaded image, or the old value when the download fails, is no image
// or the file cannot be written.
Task<std::string> downloadBackground(std::filesystem::path cacheDir, std::string oldValue, std::string address);

}  // namespace ksv
