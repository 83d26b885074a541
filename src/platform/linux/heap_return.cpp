#include "platform/linux/heap_return.hpp"

#include <malloc.h>

namespace mq::linux_backend {

namespace {

constexpr guint kHeapReturnDelaySeconds = 2;

}  // namespace

void HeapReturn::soon() {
    if (pending_->source != 0) g_source_remove(pending_->source);
    pending_->source = g_timeout_add_seconds_full(
        G_PRIORITY_LOW, kHeapReturnDelaySeconds,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<Pending>*>(data))->source = 0;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Pending>(pending_), [](gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); });
}

}  // namespace mq::linux_backend
