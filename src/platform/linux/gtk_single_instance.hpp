#pragma once
// One copy per session through GApplication's uniqueness on the session bus.
#include "platform/single_instance.hpp"

typedef struct _GApplication GApplication;

namespace mq::linux_backend {

class GtkSingleInstance final : public SingleInstance {
public:
    ~GtkSingleInstance() override;
    bool acquire(const std::string& app_id, SecondStart on_second_start) override;
    void release() override;

private:
    GApplication* application_ = nullptr;
    SecondStart on_second_start_;
};

}  // namespace mq::linux_backend
