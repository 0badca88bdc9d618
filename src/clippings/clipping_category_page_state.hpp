// The category page of the clippings without its widgets: the page's title, what each row shows
// at its end and whether it fades in, and the actions of the menu and the rows (export to the
// clipboard, fetch titles, clear, drag to reorder, delete, restore, delete for ever). Questions,
// the clipboard, the message bar and the title fetcher are injected, so tests script them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"
#include "model/date_time.hpp"
#include "platform/async_value.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Clipboard;
struct TitleFetchRequest;

// The row's end: "×3" for more than one unit, "Used 1" once used, two spaces between.
std::string clippingRowTrailingText(const Clipping& clipping);
// The entrance curve of a new row at t in [0, 1]: a cubic ease-out, 0 at 0 and 1 at 1.
double clippingFadeInProgress(double t);
inline constexpr int kClippingFadeInMs = 320;
inline constexpr double kClippingFadeInRise = 12.0;

struct ClippingCategoryPageHooks {
    std::function<Task<std::optional<bool>>(std::string title, std::string message)> confirm;
    std::function<void(const std::string&)> message;
    std::function<void(TitleFetchRequest)> fetchTitles;
    Clipboard* clipboard = nullptr;
};

class ClippingCategoryPageState {
public:
    ClippingCategoryPageState(AppDatabase& db, std::optional<Uuid> categoryId, ClippingCategoryPageHooks hooks,
                              DateTime openedAt = DateTime::now());

    const std::optional<Uuid>& categoryId() const { return categoryId_; }
    const DateTime& openedAt() const { return openedAt_; }

    // The page's category among the listed ones; none for the uncategorised page, while the
    // list loads, or when the id is not listed.
    std::optional<ClippingCatg> pageCategory(const AsyncValue<std::vector<ClippingCatg>>& categories) const;
    // "Uncategorized", the category's name, or "Clippings" when there is none to show.
    std::string title(const AsyncValue<std::vector<ClippingCatg>>& categories) const;
    bool canEditCategory() const { return categoryId_.has_value(); }
    // Made on this device after the page opened.
    bool fadesIn(const Clipping& clipping) const;

    // Each completes once its effect is done; failures propagate to the caller.
    Task<void> copyToClipboard();
    void fetchTitles();
    // Asks about the named category (none: "Uncategorized") and moves its live clippings to the
    // trash; nothing when it has none.
    Task<void> clear(std::optional<std::string> name);
    // The row at `from` of the shown list, dropped so that it stands at `to` afterwards.
    Task<void> moveClipping(const std::vector<Clipping>& shown, std::size_t from, std::size_t to, bool includeDeleted);
    Task<void> deleteClipping(Uuid uuid);
    Task<void> restoreClipping(Uuid uuid);
    // Asks first: it cannot be undone.
    Task<bool> deleteClippingForever(Uuid uuid, std::string content);

private:
    Task<bool> confirmed(std::string title, std::string message);

    AppDatabase& db_;
    std::optional<Uuid> categoryId_;
    ClippingCategoryPageHooks hooks_;
    DateTime openedAt_;
};

}  // namespace ksv
