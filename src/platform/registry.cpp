/*
 * Stores string values in a text file of "[key]" lines, each followed by "name=value" lines,
 * keeping blank and comment lines as they stand. Each read, write or delete loads and parses the
 * whole file, then finds the key and value regardless of ASCII case. A change edits only its own
 * line, and the whole text is then written back atomically. Failures come as error codes of a
 * category of its own.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace orv::platform {
namespace {

// 4u << 20 bytes is 4 MiB, passed to ReadWholeFile as its size limit.
constexpr size_t kMaxRegistryFile = 4u << 20;
constexpr const char* kDefaultRegistryFile = "/etc/orvane/registry";

class RegistryCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "registry"; }
  std::string message(int e) const override {
    switch (static_cast<RegistryError>(e)) {
      case RegistryError::kDamaged:
        return "the registry file is damaged";
      case RegistryError::kNoKey:
        return "no such registry key";
      case RegistryError::kNoValue:
        return "no such registry value";
      case RegistryError::kBadName:
        return "a registry key, value name or value that cannot be stored";
    }
    // Reached for codes outside the enumeration.
    return "registry error";
  }
};

// Only ASCII letters are folded, so the bytes of UTF-8 names compare exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// "" and "@" both name the default value.
std::string_view CanonicalValueName(std::string_view name) {
  // Example: " @ " and "" both give "", and " Path " gives "Path".
  name = Trim(name);
  return name == "@" ? std::string_view() : name;
}

bool HasLineBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; a view built from the C string alone would
  // stop before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

enum class LineKind { kOther, kKey, kValue };

struct Line {
  std::string text;  // as it stands in the file, without the line end
  LineKind kind = LineKind::kOther;
  std::string key;   // kKey: the key path
  std::string name;  // kValue: the canonical value name
  std::string value;
};

// The registry file split into lines, each kept as it stands so that a rewrite changes
// only the lines it means to.
class RegistryText {
 public:
  // Reads and parses a file; a missing file gives an empty text when missing_ok.
  bool Load(const std::string& file, bool missing_ok, std::error_code& ec) {
    auto data = ReadWholeFile(file, ec, kMaxRegistryFile);
    if (!data) {
      // A missing file counts as empty only for writes and deletes; ReadRegistryValue passes
      // missing_ok false.
      if (missing_ok && ec == std::errc::no_such_file_or_directory) {
        ec.clear();
        return true;
      }
      return false;
    }
    std::string_view all(reinterpret_cast<const char*>(data->data()), data->size());
    while (!all.empty()) {
      size_t end = all.find('\n');
      std::string_view one = all.substr(0, end);
      // Lines end at LF, and a CR before the LF is dropped; a final line end adds no empty line,
      // since the loop stops once nothing is left.
      all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
      if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
      lines_.push_back(Line{std::string(one)});
    }
    bool in_key = false;
    for (Line& line : lines_) {
      // in_key carries over from line to line, so a value line before the first key makes the
      // whole file damaged.
      if (!Parse(line, in_key)) {
        ec = RegistryError::kDamaged;
        return false;
      }
    }
    return true;
  }

  // The index of the value line, or of the key line when the key has no such value
  // (*found_value false), or npos when there is no such key.
  size_t Find(std::string_view key, std::string_view name, bool* found_value) const {
    *found_value = false;
    size_t key_line = std::string_view::npos;
    bool in_key = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.kind == LineKind::kKey) {
        in_key = EqualNoCase(line.key, key);
        // Only the first line of a repeated key is remembered, but values are looked for in every
        // section with that key.
        if (in_key && key_line == std::string_view::npos) key_line = i;
      } else if (in_key && line.kind == LineKind::kValue && EqualNoCase(line.name, name)) {
        *found_value = true;
        return i;
      }
    }
    return key_line;
  }

  const Line& At(size_t i) const { return lines_[i]; }

  void Replace(size_t i, std::string text) { Reparse(i, std::move(text)); }
  void Erase(size_t i) { lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i)); }

  // Inserts a value line right after the key line at key_index.
  void InsertAfter(size_t key_index, std::string text) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(key_index) + 1, Line{});
    Reparse(key_index + 1, std::move(text));
  }

  void AppendKey(std::string_view key, std::string value_line) {
    // A blank line separates the new key from the text before it, unless the file is empty or
    // already ends in a blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(Line{});
    Reparse(lines_.size() - 1, "[" + std::string(key) + "]");
    lines_.push_back(Line{});
    Reparse(lines_.size() - 1, std::move(value_line));
  }

  std::string Serialize() const {
    std::string out;
    for (const Line& line : lines_) {
      out += line.text;
      // Every line, the last one too, ends in LF, so a file read with CRLF is written back with
      // LF.
      out += '\n';
    }
    return out;
  }

 private:
  static bool Parse(Line& line, bool& in_key) {
    std::string_view t = Trim(line.text);
    line.kind = LineKind::kOther;
    if (t.empty() || t.front() == ';' || t.front() == '#') return true;
    if (t.front() == '[') {
      // A lone "[", or "[]", or "[  ]" is damage, as is a line that opens with "[" and does not
      // close.
      if (t.back() != ']' || t.size() < 2 || Trim(t.substr(1, t.size() - 2)).empty()) {
        return false;
      }
      line.kind = LineKind::kKey;
      line.key = Trim(t.substr(1, t.size() - 2));
      in_key = true;
      return true;
    }
    // The first '=' splits the line: "Path = a=b" gives the name "Path" and the value " a=b",
    // which is kept untrimmed.
    size_t eq = line.text.find('=');
    // Any other non-empty line, or a value line outside every key, makes the file damaged.
    if (eq == std::string::npos || !in_key) return false;
    line.kind = LineKind::kValue;
    line.name = CanonicalValueName(std::string_view(line.text).substr(0, eq));
    line.value = line.text.substr(eq + 1);
    return true;
  }

  void Reparse(size_t i, std::string text) {
    lines_[i].text = std::move(text);
    // Replaced and inserted lines always lie inside a key, and CheckKeyAndName has ruled out names
    // that would not parse, so the result of Parse is not looked at.
    bool in_key = true;
    Parse(lines_[i], in_key);
  }

  std::vector<Line> lines_;
};

bool CheckKeyAndName(std::string_view key, std::string_view name, std::error_code& ec) {
  key = Trim(key);
  std::string_view trimmed_name = Trim(name);
  // A '=' in the name would move the split, and a name starting with '[', ';' or '#' would read
  // back as a key line or a comment line.
  if (key.empty() || HasLineBreakOrNul(key) || HasLineBreakOrNul(name) ||
      name.find('=') != std::string_view::npos ||
      (!trimmed_name.empty() && (trimmed_name.front() == '[' || trimmed_name.front() == ';' ||
                                 trimmed_name.front() == '#'))) {
    ec = RegistryError::kBadName;
    return false;
  }
  return true;
}

std::string ValueLine(std::string_view name, std::string_view value) {
  name = CanonicalValueName(name);
  // The default value is written as "@": ("", "1") gives "@=1", and (" Mode ", "x") gives
  // "Mode=x".
  return (name.empty() ? std::string("@") : std::string(name)) + "=" + std::string(value);
}

bool Save(const std::string& file, const RegistryText& text, std::error_code& ec) {
  std::string dir = DirName(file);
  // The directory is made first; an empty DirName, for a bare file name, needs none.
  if (!dir.empty() && !EnsureDirectory(dir, ec)) return false;
  std::string out = text.Serialize();
  return WriteFileAtomically(file, out.data(), out.size(), ec);
}

}  // namespace

const std::error_category& RegistryCategory() {
  static const RegistryCategoryImpl category;
  return category;
}

std::error_code make_error_code(RegistryError e) {
  return {static_cast<int>(e), RegistryCategory()};
}

std::string MachineRegistryFile() {
  // An empty ORVANE_REGISTRY counts as unset.
  if (const char* env = std::getenv("ORVANE_REGISTRY"); env && *env) return env;
  return kDefaultRegistryFile;
}

std::optional<std::string> ReadRegistryValue(const std::string& file, std::string_view key,
                                             std::string_view value_name, std::error_code& ec) {
  RegistryText text;
  if (!text.Load(file, false, ec)) return std::nullopt;
  bool found_value = false;
  size_t i = text.Find(Trim(key), CanonicalValueName(value_name), &found_value);
  // Without the key the error is kNoKey; with the key but not the value, it is kNoValue.
  if (i == std::string_view::npos) {
    ec = RegistryError::kNoKey;
    return std::nullopt;
  }
  if (!found_value) {
    ec = RegistryError::kNoValue;
    return std::nullopt;
  }
  ec.clear();
  return std::string(text.At(i).value);
}

bool WriteRegistryValue(const std::string& file, std::string_view key, std::string_view value_name,
                        std::string_view value, std::error_code& ec) {
  if (!CheckKeyAndName(key, value_name, ec)) return false;
  if (HasLineBreakOrNul(value)) {
    ec = RegistryError::kBadName;
    return false;
  }
  // Trimmed after the check, so " Setup " is stored and found as "[Setup]".
  key = Trim(key);
  RegistryText text;
  if (!text.Load(file, true, ec)) return false;
  bool found_value = false;
  size_t i = text.Find(key, CanonicalValueName(value_name), &found_value);
  if (found_value) {
    text.Replace(i, ValueLine(value_name, value));
  } else if (i != std::string_view::npos) {
    text.InsertAfter(i, ValueLine(value_name, value));
  } else {
    text.AppendKey(key, ValueLine(value_name, value));
  }
  return Save(file, text, ec);
}

bool DeleteRegistryValue(const std::string& file, std::string_view key, std::string_view value_name,
                         std::error_code& ec) {
  RegistryText text;
  if (!text.Load(file, true, ec)) return false;
  bool found_value = false;
  size_t i = text.Find(Trim(key), CanonicalValueName(value_name), &found_value);
  // Deleting an absent value, key or file succeeds without writing; the key line stays even when
  // its last value is erased.
  if (!found_value) {
    ec.clear();
    return true;
  }
  text.Erase(i);
  return Save(file, text, ec);
}

std::optional<std::string> ReadMachineValue(std::string_view key, std::string_view value_name,
                                            std::error_code& ec) {
  return ReadRegistryValue(MachineRegistryFile(), key, value_name, ec);
}

bool WriteMachineValue(std::string_view key, std::string_view value_name, std::string_view value,
                       std::error_code& ec) {
  return WriteRegistryValue(MachineRegistryFile(), key, value_name, value, ec);
}

bool DeleteMachineValue(std::string_view key, std::string_view value_name, std::error_code& ec) {
  return DeleteRegistryValue(MachineRegistryFile(), key, value_name, ec);
}

}  // namespace orv::platform
