#pragma once
// The capability set of the window "main", compiled in, and the permission manifests.
#include <vector>

#include "framework/permissions.hpp"

namespace morvex::config {

// Every granted command: Local, window pattern "main", no web-view pattern.
framework::CapabilitySet make_capability_set();

// The permission sets of the core, its modules and the extensions that have commands.
std::vector<framework::PermissionManifest> make_permission_manifests();

}  // namespace morvex::config
