#pragma once
// A temporary data folder per test, file helpers, and a bounded wait.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "scratch_folder.hpp"

namespace mq::test {

inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class TempFolderTest : public ::testing::Test {
protected:
    const std::filesystem::path& folder() const { return scratch_.path; }
    std::filesystem::path file(const std::string& name) const { return scratch_.path / name; }

private:
    ScratchFolder scratch_{"mq-stores"};
};

}  // namespace mq::test
