#include "platform/file_io.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

TEST(Utf8, AcceptsOnlyWellFormedScalarValues) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xEF\xBB\xBFwith bom", true},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},  // "Привет"
        {"\xF0\x9F\x98\x80", true},                                  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},                                  // U+10FFFF
        {"\xCF\xF0\xE8\xE2\xE5\xF2", false},                        // "Привет" in Windows-1251
        {"\xC0\xAF", false},                                         // overlong "/"
        {"\xE0\x80\xAF", false},                                     // overlong, three bytes
        {"\xED\xA0\x80", false},                                     // a surrogate
        {"\xF4\x90\x80\x80", false},                                 // above U+10FFFF
        {"\xE2\x82", false},                                         // cut short at the end
        {"\x80", false},                                             // lone continuation byte
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

class CreateDirAll : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("morvex-file-io-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }
    fs::path root_;
};

TEST_F(CreateDirAll, MakesTheWholeChainAndAcceptsExistingFolders) {
    ASSERT_TRUE(create_dir_all(at("a/b//c/")).ok());
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_TRUE(create_dir_all(at("a/b/c")).ok());
    EXPECT_TRUE(create_dir_all("").ok());
    EXPECT_TRUE(create_dir_all("/").ok());
}

TEST_F(CreateDirAll, AFileInTheWayGivesTheAlreadyExistsError) {
    std::ofstream(at("file")) << "x";
    for (const char* rel : {"file", "file/sub", "file/sub/deeper"}) {
        auto s = create_dir_all(at(rel));
        ASSERT_FALSE(s.ok()) << rel;
        EXPECT_EQ(s.error(), "File exists (os error 17)") << rel;
    }
}

TEST(WriteFile, CreatesWithTheModeAskedForAndTruncates) {
    TempDir dir;
    const std::string path = (dir.path() / "entry").string();
    const mode_t saved_mask = ::umask(022);
    const Status first = write_file(path, "the longer text", 0640);
    const Status second = write_file(path, "short");  // an existing file keeps its mode
    ::umask(saved_mask);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(*read_file(path), "short");
}

}  // namespace
}  // namespace morvex::platform
