#pragma once
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace mq::test {

// A new private folder under the temporary folder, removed with what it holds. It is always made
// fresh (mkdtemp), never taken over: a folder at a name built from the pid can hold what an earlier
// process with the same pid left there, and a test would read it as its own.
struct ScratchFolder {
    std::filesystem::path path;

    explicit ScratchFolder(const std::string& prefix = "mq-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::filesystem::filesystem_error("cannot make a scratch folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        }
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace mq::test
