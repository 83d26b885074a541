#include <gtest/gtest.h>

#include "updater/windows_installer.hpp"

namespace mq::updater {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WindowsInstaller, ClassifiesByFirstBytes) {
    using K = WindowsPackageKind;
    const std::pair<std::string, std::optional<K>> cases[] = {
        {std::string("PK\x03\x04rest", 8), K::Zip},
        {std::string("PK\x05\x06", 4), K::Zip},
        {std::string("PK\x07\x08", 4), K::Zip},
        {std::string("PK00PK\x03\x04", 8), K::Zip},
        {"MZ\x90\x00", K::Nsis},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", K::Msi},
        {"\xD0\xCF\x11\xE0", std::nullopt},
        {std::string("PK\x01\x02", 4), std::nullopt},
        {"\x7F" "ELF", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [data, expected] : cases) {
        auto kind = classify_windows_package(bytes(data));
        if (expected) {
            ASSERT_TRUE(kind.ok()) << kind.error();
            EXPECT_EQ(kind.value(), *expected);
        } else {
            ASSERT_FALSE(kind.ok());
            EXPECT_EQ(kind.error(), "invalid updater binary format");
        }
    }
}

TEST(WindowsInstaller, TakesTheFirstExeOrMsiOfTheArchive) {
    auto found = find_windows_installer({"docs/readme.txt", "bin/Setup.EXE", "app.msi"});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value().path, "bin/Setup.EXE");
    EXPECT_EQ(found.value().kind, WindowsPackageKind::Nsis);
    found = find_windows_installer({"notes.exe.txt", "pkg/app.msi"});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value().path, "pkg/app.msi");
    EXPECT_EQ(found.value().kind, WindowsPackageKind::Msi);
    auto missing = find_windows_installer({"readme.txt", "exe"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "binary for the current target not found in the archive");
}

TEST(WindowsInstaller, QuotesArgumentsForTheCommandLineReader) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(quote_windows_argument(argument), quoted) << argument;
}

TEST(WindowsInstaller, NsisCommandLine) {
    const std::vector<std::string> args = {"--flag", "two words"};
    auto passive = nsis_launch("C:\\Temp\\setup.exe", WindowsInstallMode::Passive, args, {});
    EXPECT_EQ(passive.file, "C:\\Temp\\setup.exe");
    EXPECT_EQ(passive.parameters, "/P /R /UPDATE /ARGS --flag \"two words\"");
    EXPECT_EQ(nsis_launch("s.exe", WindowsInstallMode::Quiet, {}, {"/D=x"}).parameters, "/S /R /UPDATE /ARGS /D=x");
    EXPECT_EQ(nsis_launch("s.exe", WindowsInstallMode::BasicUi, {}, {}).parameters, "/UPDATE /ARGS");
}

TEST(WindowsInstaller, MsiCommandLine) {
    const std::vector<std::string> args = {"--flag", "two words"};
    auto passive = msi_launch("C:\\Users\\A B\\app.msi", WindowsInstallMode::Passive, args, {}, "C:\\Windows");
    EXPECT_EQ(passive.file, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(passive.parameters,
              "/i \"C:\\Users\\A B\\app.msi\" /passive /promptrestart AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"--flag \"\"two words\"\"\"");
    auto quiet = msi_launch("app.msi", WindowsInstallMode::Quiet, {}, {"REBOOT=R"}, std::nullopt);
    EXPECT_EQ(quiet.file, "msiexec.exe");
    EXPECT_EQ(quiet.parameters, "/i app.msi /quiet /promptrestart REBOOT=R AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    EXPECT_EQ(msi_launch("app.msi", WindowsInstallMode::BasicUi, {}, {}, std::nullopt).parameters,
              "/i app.msi /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

}  // namespace
}  // namespace mq::updater
