#pragma once
// Hands a reference model to the reference-model project's Python script.
#include <string>

#include "util/result.hpp"

namespace morvex::commands {

// Where one commit looks.
struct CommitSetup {
    std::string project_dir;     // holds commit_reference_model.py and exchange/output
    std::string executable_dir;  // searched first for `python`, then `python3`; empty skips it
    std::string search_path;     // PATH-style list searched next
};

// The setup of this process: the configured project folder (else "reference-models" in the
// user's documents folder), the running executable's folder and the PATH of the environment.
CommitSetup default_commit_setup();

// Answers the script's standard output, or one error text.
Result<std::string> commit_reference_model(const std::string& model_json, const std::string& category);
Result<std::string> commit_reference_model(const std::string& model_json, const std::string& category,
                                           const CommitSetup& setup);

}  // namespace morvex::commands
