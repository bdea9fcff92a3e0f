/*
 * Refuses an output path that platform::ClashingPath matches, first against the files the command
 * reads or keeps and then against the program's directories, showing one error that names both
 * paths and returning false.
 */
#include "ui/output_check.h"

#include "platform/file_identity.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The left-to-right mark after each path stops a left-to-right path from being reordered with the
// right-to-left words that follow it.
constexpr std::string_view kLrm = "\u200E";

}  // namespace

bool CheckOutputFile(const std::string& output, const std::vector<std::string>& files,
                     const std::vector<std::string>& dirs) {
  const std::string file = platform::ClashingPath(output, files);
  if (!file.empty()) {
    ShowError("فايل " + output + std::string(kLrm) + " همان فايل " + file + std::string(kLrm) +
              " است که اين فرمان آن را ميخواند يا نگه ميدارد و نوشتن روي آن، آن را از بين "
              "ميبرد. فايل ديگري انتخاب کنيد.");
    return false;
  }
  // Checked only after the files, so an output matching both gets the file message.
  const std::string dir = platform::ClashingPath(output, {}, dirs);
  if (!dir.empty()) {
    ShowError("فايل " + output + std::string(kLrm) + " در پوشه " + dir + std::string(kLrm) +
              " است که فايلهاي آن را برنامه نگه ميدارد. فايل ديگري بيرون از اين پوشه انتخاب "
              "کنيد.");
    return false;
  }
  return true;
}

}  // namespace orv
