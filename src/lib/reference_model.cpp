/*
 * Answers the same error text whatever model or category is given.
 */
#include "lib/reference_model.hpp"

namespace morvex::lib {

Result<std::string> commit_reference_model(const std::string&, const std::string&) {
    return err("Failed to run Python: program not found");
}

}  // namespace morvex::lib
