/*
 * Turns parent ids into indices, then settles every node by walking up to one already decided and
 * unwinding the collected chain from the top down. All walks share the marks, so a later walk
 * stops at the first settled node and the total work stays linear in the number of nodes.
 */
#include "cascade.hpp"

#include <unordered_map>

namespace ksv::core {

std::vector<std::uint32_t> cascadeOutputs(const std::vector<CascadeNode>& nodes, const std::vector<bool>& outputs) {
    const std::size_t n = nodes.size();
    std::unordered_map<std::string, std::size_t> indexOf;
    indexOf.reserve(n);
    for (std::size_t i = 0; i < n; ++i) indexOf.emplace(nodes[i].id, i);  // the first of equal ids wins

    constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::vector<std::size_t> parent(n, kNoParent);
    // An id that names no node leaves kNoParent, the same as having no parent id.
    for (std::size_t i = 0; i < n; ++i) {
        if (!nodes[i].parentId) continue;
        auto it = indexOf.find(*nodes[i].parentId);
        if (it != indexOf.end()) parent[i] = it->second;
    }
    auto mayCascade = [&](std::size_t i) { return nodes[i].triggerless && !nodes[i].off && !outputs[i]; };

    // Iterative walk up each chain (deep trees must not exhaust the worker's stack); a node still
    // `open` when reached again closes a circle and counts as not outputting.
    enum class Mark : std::uint8_t { unknown, open, silent, outputs };
    std::vector<Mark> mark(n, Mark::unknown);
    std::vector<bool> cascaded(n, false);
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < n; ++start) {
        chain.clear();
        std::size_t j = start;
        while (mark[j] == Mark::unknown) {
            mark[j] = Mark::open;
            chain.push_back(j);
            // A node that cannot cascade ends the walk, because its own flag alone decides its
            // mark.
            if (!mayCascade(j) || parent[j] == kNoParent) break;
            j = parent[j];
        }
        // Parents are settled before their children. If 0 and 1 name each other, the chain is 0,
        // 1: node 1 finds 0 still open and turns silent, then 0 does too.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const std::size_t k = *it;
            bool viaParent = false;
            if (mayCascade(k) && parent[k] != kNoParent) viaParent = mark[parent[k]] == Mark::outputs;
            cascaded[k] = viaParent;
            mark[k] = (outputs[k] || viaParent) ? Mark::outputs : Mark::silent;
        }
    }

    std::vector<std::uint32_t> result;
    for (std::size_t i = 0; i < n; ++i)
        if (cascaded[i]) result.push_back(static_cast<std::uint32_t>(i));
    return result;
}

}  // namespace ksv::core
