#pragma once
// Hands a reference model to the reference-model project's Python script.
#include <string>

#include "util/result.hpp"

namespace morvex::lib {

// Answers the script's standard output, or one error text.
Result<std::string> commit_reference_model(const std::string& model_json, const std::string& category);

}  // namespace morvex::lib
