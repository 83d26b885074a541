#include "platform/linux/private_umask.hpp"

#include <sys/stat.h>

#include <atomic>

namespace mq::linux_backend {

namespace {

std::atomic<bool> kept{false};
mode_t user_umask = 022;

}  // namespace

void keep_created_files_private() {
    if (kept.exchange(true)) return;
    user_umask = ::umask(077);
}

void restore_user_umask() {
    if (kept.load()) ::umask(user_umask);
}

}  // namespace mq::linux_backend
