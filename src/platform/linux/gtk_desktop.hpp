#pragma once
#include "platform/desktop.hpp"

namespace mq::linux_backend {

class GtkDesktop final : public Desktop {
public:
    std::filesystem::path data_dir(const std::string& identifier) const override;
    Result<std::filesystem::path> resolve_resource(const std::filesystem::path& relative) const override;
    Result<void> open_url(const std::string& url) override;
    Result<std::filesystem::path> program_path() const override;
    Result<void> spawn_self() override;
    SystemInfo system_info() const override;
};

}  // namespace mq::linux_backend
