/*
 * Keeps an editor from writing into a form that has gone: the two actions hold a copy of the
 * request and ask usable() when they run, not when they are built.
 */
#include "plans/pack_screens/pack_editor_request.hpp"

#include "platform/texts.hpp"

namespace ksv {

bool PackEditorRequest::usable() const {
    const std::shared_ptr<bool> alive = packPageAlive.lock();
    // An expired flag and a flag set to false both count as gone, so the raw pack pointer must not
    // be followed until this is true.
    return pack && alive && *alive;
}

std::size_t packEditorIndex(const RouteLocation& location) {
    const auto it = location.params.find("index");
    if (it == location.params.end()) return 0;
    try {
        // stoul throws for text with no leading digits and for a number too large, and both end as
        // 0.
        return static_cast<std::size_t>(std::stoul(it->second));
    } catch (const std::exception&) {
        return 0;
    }
}

std::string packEditorMissingText() {
    return tr("Plan Pack not found", "未找到计划包", "プランパックが見つかりません", "No se encontró el paquete de planes");
}

EntityEditFrameActions packEditorActions(const PackEditorRequest& request, std::function<void()> save,
                                         std::function<void()> remove) {
    EntityEditFrameActions actions;
    actions.save = [request, save = std::move(save)]() -> Task<void> {
        if (request.usable()) save();
        co_return;
    };
    actions.remove = [request, remove = std::move(remove)]() -> Task<void> {
        if (request.usable()) remove();
        co_return;
    };
    return actions;
}

}  // namespace ksv
