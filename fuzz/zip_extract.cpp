// Crafted ZIP packages: extraction keeps every file inside its folder, and finding the program
// in the package answers an executable or an error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "fuzz_check.hpp"
#include "updater/linux_install.hpp"
#include "updater/zip_extract.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive(data, size);
    auto folder = mq::updater::PrivateFolder::create();
    MQ_FUZZ_CHECK(folder.ok());
    const auto root = std::filesystem::canonical(folder.value().path());
    if (auto files = mq::updater::extract_zip(archive, folder.value().path(), 1u << 20)) {
        for (const auto& file : files.value()) {
            const auto where = std::filesystem::weakly_canonical(file.path);
            const auto [root_end, _] = std::mismatch(root.begin(), root.end(), where.begin(), where.end());
            MQ_FUZZ_CHECK(root_end == root.end());
            MQ_FUZZ_CHECK(std::filesystem::is_regular_file(std::filesystem::symlink_status(file.path)));
        }
    }
    if (auto executable = mq::updater::executable_from_package(archive)) {
        MQ_FUZZ_CHECK(mq::updater::is_linux_executable(executable.value()));
    }
    return 0;
}
