#pragma once
#include <string>

namespace morvex::settings {

// The remote generation service's base address (MORVEX_SERVICE_URL overrides the built-in one).
std::string service_url();
// The reference-model project folder (MORVEX_REFERENCE_MODEL_PROJECT_DIR overrides the built-in
// one); empty when neither names one.
std::string reference_model_project_dir();
// The exchange folder the pages start with: BazisExchange in the user's home folder ($HOME, else
// the account's entry).
std::string default_exchange_dir();

}  // namespace morvex::settings
