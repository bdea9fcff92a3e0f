#pragma once
// A result written to a file the administrator names (an export, a PDF, an exchange file)
// must never land on a file the command reads or keeps, or among the files the program keeps
// in a folder of its own: the check compares what the names lead to, not how they are
// spelled.

#include <string>
#include <vector>

namespace orv {

// Whether `output` may be written: it is not one of `files` (the same file through any link
// or spelling) and does not lie inside one of `dirs`. A refusal is shown, naming both.
bool CheckOutputFile(const std::string& output, const std::vector<std::string>& files,
                     const std::vector<std::string>& dirs = {});

}  // namespace orv
