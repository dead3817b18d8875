// A server's optional assemblies with the player's stored choice, and storing a new choice.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

// "fetch_assemblies": the profile under kProfileKey; answers the entries meant for it with
// the stored selection.
Result<std::string> fetch_assemblies_command(const desktop::CommandRequest& request);
// "save_assembly_selection": the profile and the selection (kSelectionKey), stored as given.
Result<std::string> save_assembly_selection_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
