#include "commands/reference_model.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/child_process.hpp"
#include "platform/file_io.hpp"
#include "platform/text.hpp"
#include "platform/user_dirs.hpp"
#include "util/settings.hpp"

namespace morvex::commands {

CommitSetup default_commit_setup() {
    CommitSetup setup;
    setup.project_dir = settings::reference_model_project_dir();
    // Without a setting: the folder in the documents of the user who runs the program.
    if (setup.project_dir.empty()) setup.project_dir = platform::documents_dir() + "/reference-models";
    if (auto exe = platform::executable_path()) setup.executable_dir = platform::parent_folder(*exe);
    if (const char* path = std::getenv("PATH")) setup.search_path = path;
    return setup;
}

Result<std::string> commit_reference_model(const std::string& model_json, const std::string& category) {
    return commit_reference_model(model_json, category, default_commit_setup());
}

Result<std::string> commit_reference_model(const std::string& model_json, const std::string& category,
                                           const CommitSetup& setup) {
    const std::string script = setup.project_dir + "/commit_reference_model.py";
    const std::string temp = setup.project_dir + "/exchange/output/temp_model_commit.json";
    // Refused before anything is written: the script would get only the text before the NUL.
    if (platform::has_nul(category)) return err(std::string("Failed to run Python: ") + platform::kNulInArgument);

    if (auto written = platform::write_file(temp, model_json); !written)
        return err("Failed to write temp JSON: " + written.error());

    std::vector<std::string> folders;
    if (!setup.executable_dir.empty()) folders.push_back(setup.executable_dir);
    for (std::string& f : platform::path_folders(setup.search_path)) folders.push_back(std::move(f));
    auto python = platform::find_program("python", folders);
    // Debian and others ship the interpreter only as `python3`.
    if (!python) python = platform::find_program("python3", folders);
    if (!python) return err("Failed to run Python: program not found");

    auto run = platform::run_captured(*python, {script, "--model", temp, "--category", category});
    if (!run) return err("Failed to run Python: " + run.error());
    ::unlink(temp.c_str());  // the script has run; a failure to remove is of no consequence

    if (run->success) return platform::utf8_lossy(run->out);
    return err("Python script failed:\n" + platform::utf8_lossy(run->err));
}

}  // namespace morvex::commands
