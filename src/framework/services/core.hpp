#pragma once
// The framework's own services: application information, events and windows.
#include <memory>
#include <vector>

#include "framework/service.hpp"

namespace mq {

std::unique_ptr<Service> make_app_info_service();
std::unique_ptr<Service> make_event_service();
std::unique_ptr<Service> make_window_service();

}  // namespace mq
