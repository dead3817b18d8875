// A file created fresh for writing: never an entry that is already there, never the
// target of a link.
#pragma once

#include <cstdio>
#include <filesystem>

namespace launcher::platform {

// Opens `path` for writing in binary mode when no entry of that name exists (a file,
// folder or link, even a dangling one); null otherwise, with errno saying why (EEXIST
// for an entry in the way). The stream is not inherited by child processes.
std::FILE* create_new_file(const std::filesystem::path& path);

}  // namespace launcher::platform
