/*
 * Exercises GivenUpKeys through real files: keys outlive the object that added them, their text
 * stays out of the file, and dropping the last one removes the file. Further tests cover a file
 * that cannot be read, an empty path and where the file is placed.
 */
#include "platform/given_up_keys.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

TEST(GivenUpKeys, RemembersKeysAcrossInstancesWithoutTheirText) {
    TempDir dir;
    const std::string path = (dir.path() / "app" / "given-up-secrets").string();  // folder made on demand
    const std::string key = "zelk_token";
    {
        GivenUpKeys keys(path);
        EXPECT_FALSE(keys.contains(key));
        ASSERT_TRUE(keys.add(key).ok());
        // The repeated add must succeed without a second line, which the count of two lines below
        // confirms.
        ASSERT_TRUE(keys.add(key).ok());
        ASSERT_TRUE(keys.add("other key\nwith a line break").ok());
    }
    GivenUpKeys after_restart(path);
    EXPECT_TRUE(after_restart.contains(key));
    EXPECT_TRUE(after_restart.contains("other key\nwith a line break"));
    // Digests are compared whole, so a key that merely begins with a stored one is not found.
    EXPECT_FALSE(after_restart.contains("zelk_token2"));
    const std::string text = slurp(path);
    EXPECT_EQ(text.find("zelk"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

    ASSERT_TRUE(after_restart.drop(key).ok());
    // A fresh object has only the file to go by, so this shows that the drop was written out.
    EXPECT_FALSE(GivenUpKeys(path).contains(key));
    EXPECT_TRUE(GivenUpKeys(path).contains("other key\nwith a line break"));
    ASSERT_TRUE(after_restart.drop("other key\nwith a line break").ok());
    // Nothing left to remember: no file, and no temporary one beside it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "app"));
    // Dropping a key that is not stored succeeds, even with the file gone.
    ASSERT_TRUE(after_restart.drop(key).ok());
}

TEST(GivenUpKeys, AFileThatCannotBeReadNamesEveryKey) {
    TempDir dir;
    const fs::path path = dir.path() / "given-up-secrets";
    fs::create_directory(path);  // no reading a folder as a file, whoever runs the test
    GivenUpKeys keys(path.string());
    EXPECT_TRUE(keys.contains("zelk_token"));
    // The add reports success without writing, because an unreadable file already covers the key.
    EXPECT_TRUE(keys.add("zelk_token").ok());
    EXPECT_TRUE(keys.contains("anything"));
}

TEST(GivenUpKeys, WithoutAPlaceNothingIsRemembered) {
    GivenUpKeys keys("");
    EXPECT_FALSE(keys.add("zelk_token").ok());
    EXPECT_FALSE(keys.contains("zelk_token"));
}

TEST(GivenUpKeys, LivesInTheApplicationsDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(given_up_keys_path("com.quorrinvel.zelk"), "/data/home/com.quorrinvel.zelk/given-up-secrets");
    // A variable that was unset is unset again, not left empty, so later tests see the same
    // environment.
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace morvex::platform
