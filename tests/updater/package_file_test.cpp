#include "updater/package_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "updater/zip_extract.hpp"

namespace mq::updater {
namespace {

namespace fs = std::filesystem;

// The descriptor this process holds on a file in `folder` that has no name any more.
std::optional<fs::path> unlinked_file_in(const fs::path& folder) {
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)")) return fd.path();
    }
    return std::nullopt;
}

TEST(PackageFile, IsPrivateNamelessAndReadBackWhole) {
    auto folder = PrivateFolder::create();
    ASSERT_TRUE(folder.ok()) << folder.error();
    {
        auto file = PackageFile::create(folder.value().path());
        ASSERT_TRUE(file.ok()) << file.error();
        std::string expected;
        for (int i = 0; i < 100; ++i) {
            const std::string piece(1000 + i, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(file.value().append(piece).ok());
            expected += piece;
        }
        // Nothing in the folder to open, and the file itself readable by this user alone.
        EXPECT_TRUE(fs::is_empty(folder.value().path()));
        auto held = unlinked_file_in(folder.value().path());
        ASSERT_TRUE(held.has_value());
        struct stat st {};
        ASSERT_EQ(::stat(held->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        ASSERT_TRUE(file.value().finish().ok());
        const auto bytes = file.value().bytes();
        EXPECT_EQ(file.value().size(), expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), expected);
    }
    EXPECT_FALSE(unlinked_file_in(folder.value().path()).has_value()) << "closed with the object";

    auto empty = PackageFile::create(folder.value().path());
    ASSERT_TRUE(empty.ok() && empty.value().finish().ok());
    EXPECT_TRUE(empty.value().bytes().empty());

    auto nowhere = PackageFile::create(folder.value().path() / "missing");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error(), "Failed to store the update in " + (folder.value().path() / "missing").string() +
                                   ": No such file or directory");
}

}  // namespace
}  // namespace mq::updater
