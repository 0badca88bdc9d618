/*
 * Loads the native inference core with dlopen, binds its entry points, and turns its callback
 * replies into results a coroutine can await. A cascade call encodes its arguments, opens a reply
 * port, dispatches and suspends; the reply is copied on the library's thread, queued on the
 * default GLib context and completes the port's future there, after which the waiting frame
 * decodes it. The table of open ports is shared between threads and guarded by a mutex.
 * Initialization has to succeed before a cascade call, because library_ is set only once the
 * checks have passed.
 */
#include "engine/infer_core.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "ksv_infer_core.h"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

const char* const kNotInitialized =
    "InferCore has not been initialized: await InferCore.init() before calling the inference core";

// The calls waiting for their reply, by reply port. Replies arrive on the library's threads and
// are handed to the event loop; a port whose caller is gone takes nothing. Never destroyed, since
// a late reply may still arrive while the process ends.
class ReplyPorts {
public:
    static ReplyPorts& instance() {
        static auto* ports = new ReplyPorts;
        return *ports;
    }

    std::pair<std::uint64_t, Future<std::vector<std::uint8_t>>> open() {
        std::lock_guard lock(mutex_);
        // Port numbers count up from 1 and are not handed out again, so a late reply to a closed
        // port cannot reach a newer call.
        const std::uint64_t port = next_++;
        Completer<std::vector<std::uint8_t>> completer;
        // The future is taken first, since the next step moves the completer into the map.
        auto future = completer.future();
        waiting_.emplace(port, std::move(completer));
        return {port, std::move(future)};
    }

    void close(std::uint64_t port) {
        std::lock_guard lock(mutex_);
        waiting_.erase(port);
    }

    // Any thread: the reply bytes, copied while they are valid.
    static void receive(std::uint64_t port, const std::uint8_t* bytes, std::size_t length) {
        // A null pointer counts as zero bytes whatever the length says; the decoder then reports
        // the empty reply as malformed. The source owns the delivery from here and deletes it
        // through its destroy callback.
        auto* delivery = new Delivery{port, std::vector<std::uint8_t>(bytes, bytes + (bytes ? length : 0))};
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* d = static_cast<Delivery*>(data);
                instance().deliver(d->port, std::move(d->bytes));
                return G_SOURCE_REMOVE;
            },
            delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
        g_source_attach(source, nullptr);  // the default context: the event loop's thread
        // The context holds its own reference, so this drops only the one from creation. The
        // source goes away after its single run.
        g_source_unref(source);
    }

private:
    struct Delivery {
        std::uint64_t port;
        std::vector<std::uint8_t> bytes;
    };

    void deliver(std::uint64_t port, std::vector<std::uint8_t> bytes) {
        // The completer is moved out under the lock but completed after it is released. If
        // completing resumes the waiting coroutine at once, its PortGuard calls close(), which
        // locks this same non-recursive mutex and would deadlock.
        std::optional<Completer<std::vector<std::uint8_t>>> completer;
        {
            std::lock_guard lock(mutex_);
            auto it = waiting_.find(port);
            if (it == waiting_.end()) return;
            completer.emplace(std::move(it->second));
            waiting_.erase(it);
        }
        completer->complete(std::move(bytes));
    }

    std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::unordered_map<std::uint64_t, Completer<std::vector<std::uint8_t>>> waiting_;
};

// Closes a port when the awaiting frame ends, however it ends.
struct PortGuard {
    std::uint64_t port;
    ~PortGuard() { ReplyPorts::instance().close(port); }
};

template <typename F>
F bindEntryPoint(void* handle, const std::filesystem::path& file, const char* name) {
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (!symbol) throw InferCoreLoadError("The inference core " + file.string() + " has no entry point \"" + name + "\"");
    return reinterpret_cast<F>(symbol);
}

}  // namespace

struct InferCore::Library {
    void* handle = nullptr;
    KsvInferContentHashFn contentHash = nullptr;
    KsvInferBufferNewFn bufferNew = nullptr;
    KsvInferBufferAppendFn bufferAppend = nullptr;
    KsvInferBufferFreeFn bufferFree = nullptr;
    KsvInferDispatchFn dispatch = nullptr;
};

InferCore::InferCore(InferCoreLookup lookup) : lookup_(std::move(lookup)) {}

// The library stays loaded: a reply of one of its threads may still be on its way.
InferCore::~InferCore() = default;

bool InferCore::isInitialized() const { return library_ != nullptr; }

const std::filesystem::path& InferCore::libraryFile() const { return file_; }

Task<void> InferCore::initialize() {
    if (library_) throw StateError("InferCore must not be initialized twice");
    const std::filesystem::path file = lookup_.libraryFile();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not some later call. RTLD_LOCAL keeps its symbols out of the lookup of other libraries.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so its text is fetched once and kept.
        const char* why = ::dlerror();
        throw InferCoreLoadError(why ? why : "Cannot load " + file.string());
    }
    // A library that fails the checks below is let go again; none of its code has run but the hash query.
    struct CloseUnlessKept {
        void* handle;
        ~CloseUnlessKept() {
            if (handle) ::dlclose(handle);
        }
    } closer{handle};
    auto library = std::make_unique<Library>();
    library->handle = handle;
    library->contentHash = bindEntryPoint<KsvInferContentHashFn>(handle, file, "ksv_infer_core_content_hash");
    library->bufferNew = bindEntryPoint<KsvInferBufferNewFn>(handle, file, "ksv_infer_core_buffer_new");
    library->bufferAppend = bindEntryPoint<KsvInferBufferAppendFn>(handle, file, "ksv_infer_core_buffer_append");
    library->bufferFree = bindEntryPoint<KsvInferBufferFreeFn>(handle, file, "ksv_infer_core_buffer_free");
    library->dispatch = bindEntryPoint<KsvInferDispatchFn>(handle, file, "ksv_infer_core_dispatch");

    const std::int32_t expected = KSV_INFER_CORE_CONTENT_HASH;
    const std::int32_t actual = library->contentHash();
    if (actual != expected) {
        throw StateError("Content hash mismatch: the application expects " + std::to_string(expected) + " but " +
                         file.string() + " was built with " + std::to_string(actual) +
                         ". The application code and the inference core are out of step (they were not built "
                         "together); this is only a sanity check, rebuild both.");
    }
    // The checks have passed, so the closer is disarmed and the handle stays open beyond this
    // scope.
    closer.handle = nullptr;
    file_ = file;
    library_ = std::move(library);
    Logger::instance().debug("Inference core loaded from " + file_.string());
    co_return;
}

Task<std::optional<std::vector<std::uint32_t>>> InferCore::cascadeOutputs(std::vector<PlanOutputFlag> flags,
                                                                          std::vector<PlanNode> nodes) {
    if (!library_) throw StateError(kNotInitialized);
    // Encoding comes before the buffer is made, so an ArgumentError for an overlong list leaves
    // nothing of the library's to free.
    const std::vector<std::uint8_t> arguments = encodeCascadeArguments(flags, nodes);
    Library& lib = *library_;

    KsvInferBuffer* buffer = lib.bufferNew();
    if (!buffer) throw InferCoreError(InferCoreError::Kind::panic, "The inference core could not allocate a buffer");
    // Until dispatch the buffer belongs to this call, so a refused append has to free it before
    // throwing.
    if (lib.bufferAppend(buffer, arguments.data(), arguments.size()) != 0) {
        lib.bufferFree(buffer);
        throw InferCoreError(InferCoreError::Kind::panic,
                             "The inference core could not take " + std::to_string(arguments.size()) + " bytes");
    }

    // The port is open before dispatch because the reply may come in on another thread before
    // dispatch even returns. The guard closes it again on a normal end, on an exception and when
    // the suspended frame is destroyed.
    auto [port, reply] = ReplyPorts::instance().open();
    PortGuard guard{port};
    lib.dispatch(KSV_INFER_FN_CASCADE_OUTPUTS, buffer, &ReplyPorts::receive, port);  // owns the buffer now
    const std::vector<std::uint8_t> bytes = co_await reply;
    // The nodes were taken by value and live in this frame, so their count is still there after
    // the wait to bound the indices.
    co_return decodeCascadeReply(bytes, nodes.size());
}

namespace {
InferCore& processBridge() {
    // Built on first use, so the environment and directories are read once, at that moment.
    static auto* bridge = new InferCore(InferCoreLookup::forThisProcess());
    return *bridge;
}
}  // namespace

Task<void> InferCore::init() { co_await processBridge().initialize(); }

InferCore& InferCore::instance() {
    InferCore& bridge = processBridge();
    if (!bridge.isInitialized()) throw StateError(kNotInitialized);
    return bridge;
}

Task<std::optional<std::vector<std::uint32_t>>> inferCascadeOutputs(std::vector<PlanOutputFlag> flags,
                                                                    std::vector<PlanNode> nodes) {
    InferCore& core = InferCore::instance();
    co_return co_await core.cascadeOutputs(std::move(flags), std::move(nodes));
}

}  // namespace ksv
