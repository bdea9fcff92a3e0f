/*
 * Keeps the journal of administrative actions: each entry is encoded as one line of JSON, a flat
 * object of string fields, and appended to a rotating log in the user's state directory.
 * ReadJournal reads those files back, DecodeEntry accepting only well-formed lines, and Matches,
 * ParseTime, EntryTime and LocalTime serve filtering and display. TJournaledWork stands in front
 * of the current user interface for one piece of work, remembers the last error and message, and
 * on destruction records whether the work was done, refused or failed. A failure to write never
 * stops the work: the first is shown once per process, later ones are only reported.
 */
#include "journal/journal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/append_log.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/safe_dir.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv::journal {

namespace {

// Zero means kJournalRotateBytes; only SetRotateBytesForTests changes it.
uint64_t g_rotate_bytes = 0;  // 0: kJournalRotateBytes
// When false, Append returns false before touching the disk.
std::atomic<bool> g_enabled{true};
std::mutex g_mutex;
// Whether the failure dialog was already shown; read and set only under g_mutex.
bool g_warned = false;

// ---- JSON of one flat object of strings ----

// Whether `s` is well-formed UTF-8; the length of the character at `i` (0 when it is not one).
size_t Utf8Length(std::string_view s, size_t i) {
  // The lead byte sets the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three, 11110xxx four;
  // a continuation byte or F8 and above gives 0.
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not a character.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms, code points past U+10FFFF and surrogates: C0 80 decodes to 0, below
  // the two-byte least of 0x80, and ED A0 80 decodes to D800; both give 0.
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// A field's text as the journal keeps it: bytes that are not UTF-8 become U+FFFD, and a text
// longer than kMaxFieldBytes is cut at a character and ends with "...".
std::string Clean(std::string_view s) {
  std::string out;
  out.reserve(std::min(s.size(), kMaxFieldBytes + 3));
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8Length(s, i);
    // An invalid byte becomes the three-byte U+FFFD and only that one byte is skipped, so the next
    // byte is tried as a character start.
    const std::string_view piece = n == 0 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, n);
    // A piece that would pass the limit is not split, so the result holds whole characters and is
    // at most kMaxFieldBytes + 3 bytes.
    if (out.size() + piece.size() > kMaxFieldBytes) {
      out += "...";
      break;
    }
    out += piece;
    i += n == 0 ? 1 : n;
  }
  return out;
}

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

struct TField {
  std::string_view name;
  std::string TEntry::*member;
};
// The order sets the order fields are written in and each field's bit in the reader's seen mask:
// time is bit 0, action 5, outcome 7.
constexpr TField kFields[] = {
    {"time", &TEntry::time},         {"station", &TEntry::station},
    {"server", &TEntry::server},     {"server_name", &TEntry::server_name},
    {"admin", &TEntry::admin},       {"action", &TEntry::action},
    {"object", &TEntry::object},     {"outcome", &TEntry::outcome},
    {"text", &TEntry::text},
};

// A strict reader of the lines EncodeEntry writes (and of any equivalent JSON object of
// strings): nothing but an object whose values are strings.
class TLineReader {
 public:
  explicit TLineReader(std::string_view s) : s_(s) {}

  // Names not in kFields are read and ignored, and a repeated name keeps its last value;
  // whitespace may sit between tokens, but nothing may follow the closing brace.
  std::optional<TEntry> Entry() {
    TEntry e;
    unsigned seen = 0;
    Space();
    if (!Take('{')) return std::nullopt;
    Space();
    if (!Take('}')) {
      for (;;) {
        std::string name, value;
        Space();
        if (!String(name)) return std::nullopt;
        Space();
        if (!Take(':')) return std::nullopt;
        Space();
        if (!String(value)) return std::nullopt;
        for (size_t k = 0; k < std::size(kFields); ++k) {
          if (kFields[k].name == name) {
            e.*kFields[k].member = std::move(value);
            seen |= 1u << k;
          }
        }
        Space();
        if (Take('}')) break;
        if (!Take(',')) return std::nullopt;
      }
    }
    Space();
    if (pos_ != s_.size()) return std::nullopt;
    // Time, action and outcome make an entry; the rest may be empty or missing.
    constexpr unsigned kNeeded = (1u << 0) | (1u << 5) | (1u << 7);
    if ((seen & kNeeded) != kNeeded) return std::nullopt;
    return e;
  }

 private:
  // No newline here: the caller has already split lines at it.
  void Space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
  }
  bool Take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Needs four hex digits left; the position moves past them.
  bool Hex4(uint32_t& v) {
    if (s_.size() - pos_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = Hex(s_[pos_++]);
      if (h < 0) return false;
      v = (v << 4) | static_cast<uint32_t>(h);
    }
    return true;
  }
  static void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Raw control bytes must be escaped inside a JSON string.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        // Unescaped bytes must be valid UTF-8, so every decoded value is too.
        const size_t n = Utf8Length(s_, pos_);
        if (n == 0) return false;
        out.append(s_.substr(pos_, n));
        pos_ += n;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low surrogate without a high one before it is refused.
            return false;
          }
          PutUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// The form ReadTime expects with a trailing Z, so EntryTime can read what Append wrote.
std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Lowers each byte on its own with std::tolower.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The needle must already be lowered; only the haystack is lowered, on every call.
bool Contains(std::string_view hay, const std::string& lowered_needle) {
  return Lower(hay).find(lowered_needle) != std::string::npos;
}

std::string_view WarningWords() {
  return PersianSystemTexts() ? "ثبت کارها در دفتر کارهاي مدير ممکن نيست؛ کار ادامه مي يابد: "
                              : "The journal of administrative actions cannot be written; the "
                                "work goes on: ";
}

// Says a failure once per process; the later ones go to the diagnostic reporter.
void Warn(const std::string& path, const std::error_code& ec) {
  const std::string text = std::string(WarningWords()) + RefusedPathText(path, ec);
  bool first;
  {
    std::lock_guard lock(g_mutex);
    first = !g_warned;
    g_warned = true;
  }
  // The dialog is shown outside the lock, so g_mutex guards only the flag.
  if (first) {
    ShowMessageDlg(text, TMsgDlgType::mtWarning, mbOK);
  } else {
    ReportDiagnostic(text);
  }
}

}  // namespace

// $XDG_STATE_HOME/orvane, else $HOME/.local/state/orvane; empty when neither variable holds an
// absolute path.
std::string JournalDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG path is to be ignored, as the base directory rules say.
  if (state && state[0] == '/') return platform::JoinPath(state, "orvane");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return platform::JoinPath(home, ".local/state/orvane");
  return {};
}

// Every field is written, empty or not, in kFields order; Clean makes each value UTF-8 and
// AppendString escapes newlines, so one entry is one line.
std::string EncodeEntry(const TEntry& entry) {
  std::string out = "{";
  bool first = true;
  for (const TField& f : kFields) {
    if (!first) out += ',';
    first = false;
    AppendString(out, f.name);
    out += ':';
    AppendString(out, Clean(entry.*f.member));
  }
  out += '}';
  return out;
}

std::optional<TEntry> DecodeEntry(std::string_view line) {
  // Over-long lines are refused before parsing.
  if (line.size() > kMaxLineBytes) return std::nullopt;
  return TLineReader(line).Entry();
}

void SetEnabled(bool enabled) { g_enabled = enabled; }

// Time and station are filled only when the caller left them empty; each failure below is warned
// about and gives false.
bool Append(TEntry entry) {
  if (!g_enabled) return false;
  if (entry.time.empty()) entry.time = NowUtc();
  if (entry.station.empty()) entry.station = platform::HostName();
  const std::string dir_path = JournalDirectory();
  std::error_code ec;
  if (dir_path.empty()) {
    // With no usable home, the warning names the usual path.
    Warn("~/.local/state/orvane", std::make_error_code(std::errc::no_such_file_or_directory));
    return false;
  }
  // EnsurePrivateDirectory is asked for mode 0700 before the directory is opened.
  if (!platform::EnsurePrivateDirectory(dir_path, 0700, ec, /*narrow=*/true)) {
    Warn(dir_path, ec);
    return false;
  }
  platform::TSafeDir dir = platform::TSafeDir::Open(dir_path, ec);
  if (!dir.IsOpen()) {
    Warn(dir_path, ec);
    return false;
  }
  const std::string line = EncodeEntry(entry) + "\n";
  platform::TLogRotation rotation;
  // The kept count matches the names ReadJournal looks for: kJournalFile and kJournalFile.1 up to
  // .kJournalKeptFiles.
  rotation.max_bytes = g_rotate_bytes != 0 ? g_rotate_bytes : kJournalRotateBytes;
  rotation.keep = kJournalKeptFiles;
  if (!platform::AppendToLog(dir, kJournalFile, line, rotation, ec)) {
    Warn(dir.PathOf(kJournalFile), ec);
    return false;
  }
  return true;
}

// Time and station are left empty for Append to fill; Append's result is dropped.
void Record(std::string_view server, std::string_view server_name, std::string_view admin,
            std::string_view action, std::string_view object, std::string_view outcome,
            std::string_view text) {
  TEntry e;
  e.server = server;
  e.server_name = server_name;
  e.admin = admin;
  e.action = action;
  e.object = object;
  e.outcome = outcome;
  e.text = text;
  Append(std::move(e));
}

namespace {
// Null until SetServerSource; ConnectedServer then gives an empty TServerInfo, and entries carry
// empty server fields.
TServerSource g_server_source = nullptr;
}  // namespace

void SetServerSource(TServerSource source) { g_server_source = source; }

TServerInfo ConnectedServer() { return g_server_source ? g_server_source() : TServerInfo{}; }

void RecordWork(std::string_view action, std::string_view object, std::string_view outcome,
                std::string_view text) {
  try {
    const TServerInfo server = ConnectedServer();
    Record(server.address, server.name, server.admin, action, object, outcome, text);
  } catch (...) {
    // The journal never stops the work.
  }
}

// Installs itself as the user interface for its lifetime, so messages shown during the work pass
// through it to the interface that was current before.
TJournaledWork::TJournaledWork(std::string action, std::string object)
    : action_(std::move(action)), object_(std::move(object)), previous_(&UserInterface()) {
  SetUserInterface(this);
}

TJournaledWork::~TJournaledWork() {
  // The previous interface is put back first, before forget_ is looked at, so it is restored
  // however the work ends.
  SetUserInterface(previous_);
  if (forget_) return;
  try {
    const TServerInfo server = ConnectedServer();
    std::string_view outcome = kDone;
    std::string text;
    // done_ gives kDone with no text; otherwise an error gives kFailed with its text, else the
    // last message or choice gives kRefused with its text, and with neither kRefused with "not
    // carried out".
    if (!done_) {
      outcome = last_error_.empty() ? kRefused : kFailed;
      text = last_error_.empty() ? last_message_ : last_error_;
      if (text.empty()) text = "not carried out";
    }
    Record(server.address, server.name, server.admin, action_, object_, outcome, text);
  } catch (...) {
    // The journal never stops the work, nor its unwinding.
  }
}

int TJournaledWork::ShowMessage(const TMessageRequest& request) {
  // Only error dialogs set last_error_, but every message sets last_message_; the request then
  // goes on unchanged.
  if (request.kind == TMsgDlgType::mtError) last_error_ = request.text;
  last_message_ = request.text;
  return previous_->ShowMessage(request);
}

int TJournaledWork::ShowChoice(const TChoiceRequest& request) {
  last_message_ = request.text;
  return previous_->ShowChoice(request);
}

std::unique_ptr<TProgress> TJournaledWork::CreateProgress() { return previous_->CreateProgress(); }

bool TJournaledWork::RightToLeft() const { return previous_->RightToLeft(); }

// An empty argument means JournalDirectory; with no directory at all, nothing is read and no
// problem is noted.
TJournalRead ReadJournal(const std::string& directory) {
  TJournalRead out;
  const std::string dir_path = directory.empty() ? JournalDirectory() : directory;
  if (dir_path.empty()) return out;
  std::error_code ec;
  platform::TSafeDir dir = platform::TSafeDir::Open(dir_path, ec);
  if (!dir.IsOpen()) {
    // A journal never written is not a problem; any other failure to open is.
    if (ec != std::errc::no_such_file_or_directory) out.problems.push_back(RefusedPathText(dir_path, ec));
    return out;
  }
  // The oldest rotated file first. A file is read whole, up to a bound well beyond the
  // rotation size (a file grown past it by another writer is still read).
  constexpr size_t kMaxFileBytes = 4 * kJournalRotateBytes + (1u << 20);
  // From kJournalFile.kJournalKeptFiles down to .1, then kJournalFile itself; missing files are
  // skipped.
  for (int i = kJournalKeptFiles; i >= 0; --i) {
    const std::string name =
        i == 0 ? std::string(kJournalFile) : std::string(kJournalFile) + "." + std::to_string(i);
    if (dir.KindOf(name) == platform::TEntryKind::kMissing) continue;
    auto bytes = dir.ReadWhole(name, kMaxFileBytes, ec);
    if (!bytes) {
      // An unreadable file is noted and the rest are still read.
      out.problems.push_back(RefusedPathText(dir.PathOf(name), ec));
      continue;
    }
    const std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      const bool whole = end != std::string_view::npos;
      if (!whole) end = all.size();
      const std::string_view line = all.substr(start, end - start);
      // For the last piece start lands past the text and the loop ends.
      start = end + 1;
      // Blank lines are skipped and not counted as damaged.
      if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      // A last line without its end was cut short (a write that did not finish).
      std::optional<TEntry> e = whole ? DecodeEntry(line) : std::nullopt;
      if (e) {
        out.entries.push_back(std::move(*e));
      } else {
        // A file with a valid line, a newline, then a valid line without one yields one entry and
        // one damaged count.
        ++out.damaged;
      }
    }
  }
  return out;
}

// Every filter that is set must match, by case-insensitive substring; an empty filter passes every
// entry.
bool Matches(const TEntry& entry, const TJournalFilter& filter) {
  if (!filter.server.empty()) {
    const std::string needle = Lower(filter.server);
    // The server filter looks at both the address and the name.
    if (!Contains(entry.server, needle) && !Contains(entry.server_name, needle)) return false;
  }
  if (filter.since) {
    const std::optional<int64_t> t = EntryTime(entry);
    // With a since bound, an entry whose time is missing or not UTC-marked is left out.
    if (!t || *t < *filter.since) return false;
  }
  if (!filter.text.empty()) {
    const std::string needle = Lower(filter.text);
    bool any = false;
    // The text filter searches every field, time and outcome included.
    for (const TField& f : kFields) any = any || Contains(entry.*f.member, needle);
    if (!any) return false;
  }
  return true;
}

namespace {

// Reads "YYYY-MM-DD[( |T)HH:MM[:SS]][Z]" into tm; `utc` says whether it ended in Z.
bool ReadTime(std::string_view text, std::tm& tm, bool& utc) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  // A trailing Z or z marks UTC and is removed before the shape is checked.
  utc = !s.empty() && (s.back() == 'Z' || s.back() == 'z');
  if (utc) s.pop_back();
  // Lengths 10, 16 and 19: date only, date with hours and minutes, date with seconds.
  if (s.size() != 10 && s.size() != 16 && s.size() != 19) return false;
  // The digits and separators in their places, nothing else.
  static constexpr std::string_view kShape = "dddd-dd-dd?dd:dd:dd";
  // kShape is read only as far as s goes, so shorter forms check the same leading positions.
  for (size_t i = 0; i < s.size(); ++i) {
    const char want = kShape[i];
    const char c = s[i];
    if (want == 'd' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    if (want == '?' && c != ' ' && c != 'T' && c != 't') return false;
    if (want != 'd' && want != '?' && c != want) return false;
  }
  // atoi sees only digits that passed the shape check.
  auto num = [&](size_t at, size_t n) { return std::atoi(s.substr(at, n).c_str()); };
  tm = {};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  if (s.size() >= 16) {
    tm.tm_hour = num(11, 2);
    tm.tm_min = num(14, 2);
  }
  if (s.size() == 19) tm.tm_sec = num(17, 2);
  // tm_sec may be 60 for a leap second.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60) {
    return false;
  }
  // 31 February and the like: the calendar must give back the same day.
  std::tm check = tm;
  // timegm carries an out-of-range day into the next month, so a changed day or month means the
  // date did not exist.
  if (timegm(&check) == -1 || check.tm_mday != tm.tm_mday || check.tm_mon != tm.tm_mon) return false;
  return true;
}

}  // namespace

std::optional<int64_t> ParseTime(std::string_view text) {
  std::tm tm{};
  bool utc = false;
  if (!ReadTime(text, tm, utc)) return std::nullopt;
  if (utc) return static_cast<int64_t>(timegm(&tm));
  // -1 lets mktime decide whether daylight saving applied.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::optional<int64_t> EntryTime(const TEntry& entry) {
  std::tm tm{};
  bool utc = false;
  // Only times ending in Z count; NowUtc writes them that way.
  if (!ReadTime(entry.time, tm, utc) || !utc) return std::nullopt;
  return static_cast<int64_t>(timegm(&tm));
}

std::string LocalTime(const TEntry& entry) {
  const std::optional<int64_t> t = EntryTime(entry);
  // A time that cannot be read is shown as stored.
  if (!t) return entry.time;
  const std::time_t tt = static_cast<std::time_t>(*t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Test hooks: the rotation size, and the once-per-process warning flag below.
void SetRotateBytesForTests(uint64_t bytes) { g_rotate_bytes = bytes; }

void ResetWarningForTests() {
  std::lock_guard lock(g_mutex);
  g_warned = false;
}

}  // namespace orv::journal
