#include "ui/io_error.h"

#include "platform/safe_dir.h"

namespace orv {

std::string SafetyReasonText(const std::error_code& ec) {
  if (ec.category() != platform::SafetyCategory()) return "";
  switch (static_cast<platform::TUnsafe>(ec.value())) {
    case platform::TUnsafe::kLink:
      return "پيوند نمادين (symbolic link) است و دنبال نميشود";
    case platform::TUnsafe::kNotRegular:
      return "فايل عادي نيست (لوله، دستگاه يا سوکت) و باز نميشود";
    case platform::TUnsafe::kNotDirectory:
      return "دايرکتوري نيست";
    case platform::TUnsafe::kForeignOwner:
      return "متعلق به کاربر ديگري است";
    case platform::TUnsafe::kWritableByOthers:
      return "کاربران ديگر امکان نوشتن در آن را دارند";
    case platform::TUnsafe::kOpenToOthers:
      return "براي کاربران ديگر باز است (فقط براي مالک آن: chmod 600)";
    case platform::TUnsafe::kUnsafeName:
      return "نام ساده يک فايل نيست";
  }
  return ec.message();
}

std::string IOErrorText(const std::error_code& ec) {
  if (std::string reason = SafetyReasonText(ec); !reason.empty()) return reason;
  std::string text = "I/O error " + std::to_string(ec.value());
  std::string what = ec.message();
  if (!what.empty()) text += " (" + what + ")";
  return text;
}

std::string RefusedPathText(const std::string& path, const std::error_code& ec) {
  return "\u200e" + path + "\u200e: " + IOErrorText(ec) + "؛ بکار نميرود.";
}

}  // namespace orv
