#pragma once
#include "base/result.hpp"

namespace mq {

class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    virtual Result<bool> is_enabled() = 0;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
};

}  // namespace mq
