// The file-system extension: only paths on the run-time allowed list (chosen in a dialog or
// dropped onto the window) are reached.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "framework/assets.hpp"
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace morvex::framework {

namespace {

class FsExtension final : public Extension {
public:
    explicit FsExtension(ExtensionEnv env) : env_(env) {}
    std::string_view module() const override { return "fs"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        if (command == "write_file") return write_file(req);
        if (command != "exists" && command != "mkdir" && command != "read_dir" && command != "read_file" &&
            command != "read_text_file")
            return false;

        CommandArgs args(command, req.payload);
        auto path = args.text("path");
        if (!path) return reject(req, path.error());
        if (auto allowed = env_.fs_scope.check(*path); !allowed) return reject(req, allowed.error());

        if (command == "exists") {
            req.responder.resolve(json::Reply(platform::path_exists(*path)));
        } else if (command == "mkdir") {
            auto options = args.raw("options");
            bool recursive = options && options->is_object() && options->value("recursive", false);
            if (recursive) {
                if (auto made = platform::create_dir_all(*path); !made) return reject(req, made.error());
            } else if (::mkdir(path->c_str(), 0777) != 0) {
                return reject(req, "failed to create directory " + *path + ": " + platform::last_os_error());
            }
            req.responder.resolve(json::Reply());
        } else if (command == "read_dir") {
            DIR* dir = ::opendir(path->c_str());
            if (!dir) return reject(req, "failed to read directory " + *path + ": " + platform::last_os_error());
            json::Reply entries = json::Reply::array();
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                struct stat st {};
                std::string full = *path + "/" + name;
                bool is_link = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
                bool have = ::stat(full.c_str(), &st) == 0;
                json::Reply entry = json::Reply::object();
                entry["name"] = name;
                entry["isDirectory"] = have && S_ISDIR(st.st_mode);
                entry["isFile"] = have && S_ISREG(st.st_mode);
                entry["isSymlink"] = is_link;
                entries.push_back(std::move(entry));
            }
            ::closedir(dir);
            req.responder.resolve(entries);
        } else if (command == "read_file") {
            auto bytes = platform::read_file(*path);
            if (!bytes) return reject(req, bytes.error());
            json::Reply list = json::Reply::array();
            for (unsigned char c : *bytes) list.push_back(c);
            req.responder.resolve(list);
        } else {
            auto text = platform::read_utf8_file(*path);
            if (!text) return reject(req, text.error());
            req.responder.resolve(json::Reply(*text));
        }
        return true;
    }

private:
    // The file's bytes come as the request body and its path, percent-encoded, in a header.
    bool write_file(CommandRequest& req) {
        auto header = req.headers.find("path");
        if (header == req.headers.end()) return reject(req, "missing file path");
        std::string path = percent_decode_lossy(header->second);
        if (!req.payload.is_bytes()) return reject(req, "unexpected invoke body");
        if (auto allowed = env_.fs_scope.check(path); !allowed) return reject(req, allowed.error());
        const auto& bytes = req.payload.bytes();
        auto written =
            platform::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!written) return reject(req, written.error());
        req.responder.resolve(json::Reply());
        return true;
    }

    ExtensionEnv env_;
};

}  // namespace

std::shared_ptr<Extension> make_fs_extension(ExtensionEnv env) { return std::make_shared<FsExtension>(env); }

}  // namespace morvex::framework
