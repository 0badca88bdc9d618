// The bridge to the inference core, the native library that decides which sub-plans output on a
// day because their parent does. The process has one bridge, initialised once at start-up: it
// loads the library (see InferCoreLookup), checks that the library was built with the
// application's content hash, and then answers cascade calls. The library is never unloaded.
//
// A call encodes its arguments into a buffer made by the library, hands it to the library's
// dispatcher with a reply port and waits; the library computes on a thread of its own and its
// reply completes the call on the event loop. Abandoning the awaiting task drops the reply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/infer_core_codec.hpp"
#include "engine/infer_core_lookup.hpp"
#include "engine/plan_node.hpp"
#include "platform/task.hpp"

namespace ksv {

class InferCore {
public:
    explicit InferCore(InferCoreLookup lookup);
    ~InferCore();
    InferCore(const InferCore&) = delete;
    InferCore& operator=(const InferCore&) = delete;

    // Loads and checks the library. InferCoreLoadError when it cannot be loaded or lacks an entry
    // point; StateError when its content hash differs, or when this bridge is already
    // initialised (the first initialisation stays in force). A failed initialisation may be
    // tried again.
    Task<void> initialize();
    bool isInitialized() const;
    const std::filesystem::path& libraryFile() const;

    // The indices whose plan outputs through its parent, or none. StateError before
    // initialisation; InferCoreError when the library fails the call.
    Task<std::optional<std::vector<std::uint32_t>>> cascadeOutputs(std::vector<PlanOutputFlag> flags,
                                                                   std::vector<PlanNode> nodes);

    // The process's bridge, found from this process's build, environment and install directory.
    static Task<void> init();
    // The process's bridge once init() has completed; StateError before.
    static InferCore& instance();

private:
    struct Library;
    InferCoreLookup lookup_;
    std::filesystem::path file_;
    std::unique_ptr<Library> library_;
};

// The output cascade through the process's bridge.
Task<std::optional<std::vector<std::uint32_t>>> inferCascadeOutputs(std::vector<PlanOutputFlag> flags,
                                                                    std::vector<PlanNode> nodes);

}  // namespace ksv
