/*
 * Reads and writes whole files through the platform layer, putting the failed step and, for reads
 * and writes, the path as sent in front of its error text.
 */
#include "commands/text_files.hpp"

#include "platform/file_io.hpp"

namespace morvex::commands {

using platform::kPathSeparator;

// For "a//b.txt" end is 7, sep is 2 and keep is 0, giving "a". For "//x.txt" nothing but
// separators precedes the name, so keep is npos and the root "/" is returned.
std::optional<std::string> parent_folder(const std::string& path) {
    // A trailing separator does not make another component.
    const std::size_t end = path.find_last_not_of(kPathSeparator);
    if (end == std::string::npos) return std::nullopt;  // "" or only separators: the root
    const std::size_t sep = path.rfind(kPathSeparator, end);
    if (sep == std::string::npos) return std::string();
    const std::size_t keep = path.find_last_not_of(kPathSeparator, sep);
    return keep == std::string::npos ? path.substr(0, 1) : path.substr(0, keep + 1);
}

Result<std::string> read_text_file(const std::string& path) {
    auto data = platform::read_utf8_file(path);
    if (!data) return err("read " + path + ": " + data.error());
    return std::move(data).value();
}

Status write_text_file(const std::string& path, const std::string& content) {
    const auto parent = parent_folder(path);
    if (parent && !parent->empty()) {
        auto made = platform::create_dir_all(*parent);
        if (!made) return err("mkdir: " + made.error());
    }
    auto written = platform::write_file(path, content);
    if (!written) return err("write " + path + ": " + written.error());
    return ok_status();
}

}  // namespace morvex::commands
