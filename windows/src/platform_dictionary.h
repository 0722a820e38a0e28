#pragma once

namespace tqmapper::server {

// From now on the core's dictionaries (the error tally of a block) are the
// platform's own scripting-runtime Dictionary.
void install_platform_dictionary() noexcept;

}  // namespace tqmapper::server
