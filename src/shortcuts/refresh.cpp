#include "shortcuts/refresh.hpp"

namespace mq {

void refresh_shortcuts_on_focus(const AppHandle&) {}

}  // namespace mq
