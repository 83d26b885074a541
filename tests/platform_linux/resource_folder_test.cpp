// Where the resource files are found: the build tree, an installed prefix, the desktop's data
// folders, and an error that names every place looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/resource_folder.hpp"
#include "scratch_folder.hpp"

namespace mq::linux_backend {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

TEST(ResourceFolder, LooksBesideTheExecutableThenInItsShareFolderThenInTheDataFolders) {
    using Folders = std::vector<fs::path>;
    const struct {
        fs::path executable;
        std::optional<std::string_view> data_dirs;
        Folders expected;
    } cases[] = {
        {"/home/u/src/build/marrowquill", "/usr/share",
         Folders{"/home/u/src/build", "/home/u/src/share/marrowquill", "/usr/share/marrowquill"}},
        {"/usr/bin/marrowquill", "/usr/local/share/:/usr/share/",
         Folders{"/usr/bin", "/usr/share/marrowquill", "/usr/local/share/marrowquill"}},
        // Unset or empty: the basedir default.
        {"/opt/mq/bin/marrowquill", std::nullopt,
         Folders{"/opt/mq/bin", "/opt/mq/share/marrowquill", "/usr/local/share/marrowquill", "/usr/share/marrowquill"}},
        {"/opt/mq/bin/marrowquill", "",
         Folders{"/opt/mq/bin", "/opt/mq/share/marrowquill", "/usr/local/share/marrowquill", "/usr/share/marrowquill"}},
        // Relative and empty entries are not data folders; the same folder is looked at once.
        {"/usr/bin/marrowquill", "share::/usr/share:/opt/d", Folders{"/usr/bin", "/usr/share/marrowquill", "/opt/d/marrowquill"}},
    };
    for (const auto& c : cases) EXPECT_EQ(resource_folders(c.executable, c.data_dirs), c.expected) << c.executable;
}

TEST(ResourceFolder, FindsTheFirstFolderHoldingTheFileAndNamesEveryPlaceWhenNoneDoes) {
    ScratchFolder scratch;
    const fs::path build = scratch.path / "build", installed = scratch.path / "share", data = scratch.path / "data";
    const fs::path relative = "icons/tray.png";
    for (const auto& folder : {build, installed, data}) fs::create_directories(folder / "icons");
    // A folder by the file's name is not the file.
    fs::create_directories(build / relative);
    std::ofstream(installed / relative) << "png";
    std::ofstream(data / relative) << "png";

    auto found = find_resource({build, installed, data}, relative);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found.value(), installed / relative);

    fs::remove(installed / relative);
    fs::remove(data / relative);
    auto missing = find_resource({build, installed, data}, relative);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot find the resource file icons/tray.png; looked for " + (build / relative).string() +
                                   ", " + (installed / relative).string() + ", " + (data / relative).string());
}

}  // namespace
}  // namespace mq::linux_backend
