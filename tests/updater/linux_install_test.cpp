#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "signing_key.hpp"
#include "updater/linux_install.hpp"
#include "updater/windows_installer.hpp"
#include "updater/zip_extract.hpp"
#include "zip_builder.hpp"

namespace mq::updater {
namespace {

using testing::fake_executable;
using testing::make_zip;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

class TempFolder {
public:
    TempFolder() {
        auto folder = PrivateFolder::create();
        if (!folder) throw std::runtime_error(folder.error());
        folder_.emplace(std::move(folder).value());
    }
    const fs::path& path() const { return folder_->path(); }

private:
    std::optional<PrivateFolder> folder_;
};

TEST(ZipExtract, EntryPathsStayInsideTheFolder) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"app", "app"},
        {"bin/app", "bin/app"},
        {"./bin//app", "bin/app"},
        {"bin/", "bin"},
        {"../app", std::nullopt},
        {"bin/../../app", std::nullopt},
        {"bin/..", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"bin\\..\\app", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        auto path = safe_entry_path(name);
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, expected) << name;
    }
}

TEST(ZipExtract, PrivateFolderIsOursAndGoesAway) {
    fs::path where;
    {
        TempFolder folder;
        where = folder.path();
        struct stat info {};
        ASSERT_EQ(::stat(where.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        write_file(where / "left", "x");
    }
    EXPECT_FALSE(fs::exists(where));
}

TEST(ZipExtract, ExtractsInArchiveOrder) {
    TempFolder folder;
    auto files = extract_zip(bytes(make_zip({{"docs/", ""}, {"docs/readme.txt", "hello"}, {"app", "binary"}})), folder.path(), kMiB);
    ASSERT_TRUE(files.ok()) << files.error();
    ASSERT_EQ(files.value().size(), 2u);
    EXPECT_EQ(files.value()[0].name, "docs/readme.txt");
    EXPECT_EQ(read_file(files.value()[0].path), "hello");
    EXPECT_EQ(read_file(folder.path() / "app"), "binary");
}

TEST(ZipExtract, RefusesEscapingEntriesAndLinksBeforeWritingAnything) {
    const struct {
        std::vector<testing::ZipEntry> entries;
        std::string error;
    } cases[] = {
        {{{"readme.txt", "first"}, {"../escaped", "evil"}}, "The update archive holds an entry outside its folder: `../escaped`"},
        {{{"readme.txt", "first"}, {"/tmp/absolute", "evil"}}, "The update archive holds an entry outside its folder: `/tmp/absolute`"},
        {{{"readme.txt", "first"}, {"link", "/etc", true}}, "The update archive holds a link: `link`"},
    };
    for (const auto& c : cases) {
        TempFolder outer;
        const fs::path inside = outer.path() / "inside";
        fs::create_directory(inside);
        auto files = extract_zip(bytes(make_zip(c.entries)), inside, kMiB);
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error(), c.error);
        EXPECT_TRUE(fs::is_empty(inside));
        EXPECT_FALSE(fs::exists(outer.path() / "escaped"));
    }
}

std::uintmax_t bytes_in(const fs::path& folder) {
    std::uintmax_t written = 0;
    for (const auto& file : fs::recursive_directory_iterator(folder)) {
        if (file.is_regular_file()) written += file.file_size();
    }
    return written;
}

// What the entries declare is summed before anything is written: a bomb leaves nothing behind.
TEST(ZipExtract, RefusesEntriesThatDeclareMoreThanTheBoundBeforeWritingAnything) {
    const std::string bomb = make_zip({{"zeros", std::string(64 * kMiB, '\0')}});
    ASSERT_LT(bomb.size(), 512u * 1024);  // small enough to pass any download bound
    const struct {
        std::string archive;
        bool within;
    } cases[] = {
        {make_zip({{"whole", std::string(kMiB, 'a')}}), true},
        {make_zip({{"half", std::string(kMiB / 2, 'a')}, {"other half", std::string(kMiB / 2, 'b')}}), true},
        {make_zip({{"half", std::string(kMiB / 2, 'a')}, {"half and one", std::string(kMiB / 2 + 1, 'b')}}), false},
        {make_zip({{"docs/", ""}, {"docs/small", "x"}, {"zeros", std::string(64 * kMiB, '\0')}}), false},
        {bomb, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto files = extract_zip(bytes(c.archive), folder.path(), kMiB);
        if (c.within) {
            EXPECT_TRUE(files.ok()) << files.error();
            continue;
        }
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error(), "The update archive unpacks to more than 1 MiB");
        EXPECT_TRUE(fs::is_empty(folder.path())) << "written before the refusal";
    }
}

// An entry may declare a few bytes and unpack to far more: the writing stops at the bound.
TEST(ZipExtract, StopsAtTheBoundWhenAnEntryUnderstatesItsSize) {
    const std::string liar = testing::with_declared_size(make_zip({{"zeros", std::string(8 * kMiB, '\0')}}), 1000);
    TempFolder folder;
    auto files = extract_zip(bytes(liar), folder.path(), kMiB);
    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.error(), "The update archive unpacks to more than 1 MiB");
    EXPECT_LE(bytes_in(folder.path()), kMiB);
}

TEST(LinuxInstall, FindsTheExecutableInThePackage) {
    const std::string elf = fake_executable("new");
    std::string arm = fake_executable("arm");
    arm[18] = static_cast<char>(183);

    auto plain = executable_from_package(bytes(elf));
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(std::string(plain.value().begin(), plain.value().end()), elf);

    auto zipped = executable_from_package(bytes(make_zip({{"README", "read me"}, {"arm/app", arm}, {"x64/app", elf}})));
    ASSERT_TRUE(zipped.ok()) << zipped.error();
    EXPECT_EQ(std::string(zipped.value().begin(), zipped.value().end()), elf);

    const std::pair<std::string, std::string_view> refused[] = {
        {make_zip({{"README", "read me"}, {"app.exe", "MZ"}}), kNoExecutableInArchive},
        {arm, kNotAnExecutable},
        {"#!/bin/sh\necho hi\n", kNotAnExecutable},
        {"", kNotAnExecutable},
    };
    for (const auto& [package, error] : refused) {
        auto found = executable_from_package(bytes(package));
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.error(), error);
    }
}

TEST(LinuxInstall, ReplacesTheTargetByRename) {
    TempFolder folder;
    const fs::path target = folder.path() / "marrowquill";
    write_file(target, "old program");
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    // A reader that has the old file open keeps seeing it: the file was swapped, not rewritten.
    const int old_fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);

    const std::string elf = fake_executable("new program");
    auto installed = install_linux_package(bytes(make_zip({{"bin/marrowquill", elf}})), target);
    ASSERT_TRUE(installed.ok()) << installed.error();

    EXPECT_EQ(read_file(target), elf);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    char old_content[16] = {};
    EXPECT_EQ(::pread(old_fd, old_content, sizeof old_content, 0), 11);
    EXPECT_STREQ(old_content, "old program");
    ::close(old_fd);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(LinuxInstall, LeavesTheTargetAloneWhenThePackageIsRefused) {
    TempFolder folder;
    const fs::path target = folder.path() / "marrowquill";
    write_file(target, "old program");
    auto installed = install_linux_package(bytes(make_zip({{"../marrowquill", fake_executable("evil")}})), target);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(read_file(target), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    auto nowhere = replace_file_atomically(folder.path() / "missing" / "marrowquill", bytes("x"));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error().rfind("Failed to write the update beside ", 0), 0u) << nowhere.error();
}

}  // namespace
}  // namespace mq::updater
