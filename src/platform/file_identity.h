#pragma once
// Which file a path names, whatever links lead there: for refusing to write a result over a
// file a command reads or keeps, or into a directory whose contents it packs.

#include <string>
#include <vector>

namespace orv::platform {

// Whether `path` (which need not exist yet) is `dir` itself or lies inside it: each existing
// directory on the way from `path` up to the root is compared with `dir` by device and inode,
// so a link to `dir`, or a name of it in another spelling, counts too. False when `dir`
// cannot be reached.
bool InsideDirectory(const std::string& path, const std::string& dir);

// The first of `files` that `output` names (the same file, through any link, or the same
// name in the same directory when the file is not there yet), or else the first of `dirs`
// that `output` lies in; "" when there is none.
std::string ClashingPath(const std::string& output, const std::vector<std::string>& files,
                         const std::vector<std::string>& dirs = {});

}  // namespace orv::platform
