#pragma once
// One copy per session through GApplication's uniqueness on the session bus, and one copy per
// data folder through the folder's lock, which holds without a bus too.
#include <filesystem>
#include <optional>

#include "platform/linux/data_folder_lock.hpp"
#include "platform/single_instance.hpp"

typedef struct _GApplication GApplication;

namespace mq::linux_backend {

class GtkSingleInstance final : public SingleInstance {
public:
    explicit GtkSingleInstance(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {}
    ~GtkSingleInstance() override;
    Result<bool> acquire(const std::string& app_id, SecondStart on_second_start) override;
    void release() override;

private:
    // True when a running copy took the arguments over the session bus.
    bool hand_over_to_running_copy(const std::string& app_id);

    const std::filesystem::path data_folder_;
    GApplication* application_ = nullptr;
    SecondStart on_second_start_;
    std::optional<DataFolderLock> lock_;
};

}  // namespace mq::linux_backend
