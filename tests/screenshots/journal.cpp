// The journal window over a journal of a few entries: done, refused and failed, Persian and
// Latin objects, and one damaged line.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "journal/journal.h"
#include "journal/windows/journal_form.h"
#include "screenshots/shots.h"
#include "ui/messages.h"

namespace orv {

void ShootJournalWindows(TShots& shots) {
  // The journal picture writes files of its own, so it is skipped entirely unless it is wanted.
  if (!shots.Wanted("journal.png")) return;
  std::string dir = (std::filesystem::temp_directory_path() / "orvane-journal-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX of the template in place, which is why dir is passed as a
  // writable buffer. When the folder cannot be made, no picture is taken.
  if (!::mkdtemp(dir.data())) return;
  RunCommand([&] {
    struct Row {
      const char* time;
      const char* action;
      const char* object;
      std::string_view outcome;
      const char* text;
    };
    const Row rows[] = {
        {"2026-12-13T06:40:12Z", "user add", "user MARYAM", journal::kDone, ""},
        {"2026-12-13T06:41:03Z", "user password", "user MARYAM", journal::kDone, ""},
        {"2026-12-13T07:02:44Z", "db rename", "database 12 CENTRAL", journal::kDone, ""},
        {"2026-12-13T07:15:09Z", "user add", "user MARYAM", journal::kRefused,
         "خطاي شماره84 هنگام اجراي درخواست در \"سرور\"\r\nنام استفاده کننده تکراري است."},
        {"2026-12-13T09:30:00Z", "backup", "database 12 to /srv/backup/", journal::kDone, ""},
        {"2026-12-14T01:05:31Z", "restore", "database 14 from /srv/backup/پشتيبان شبانه",
         journal::kFailed, "فضاي کافي روي ديسک وجود ندارد."},
        {"2026-12-14T01:20:00Z", "master reorganize", "master file in /srv/db/CENTRAL",
         journal::kDone, ""},
    };
    {
      // Every row gets the same station, server and admin, so only the time, action, object,
      // outcome and text vary in the picture.
      std::ofstream out(dir + "/journal.jsonl");
      for (const Row& r : rows) {
        journal::TEntry e;
        e.time = r.time;
        e.station = "circulation-2";
        e.server = "192.168.10.4:4100";
        e.server_name = "Central Library";
        e.admin = "ADMINISTRATOR";
        e.action = r.action;
        e.object = r.object;
        e.outcome = r.outcome;
        e.text = r.text;
        out << journal::EncodeEntry(e) << "\n";
      }
      // A truncated JSON line after the good entries gives the window a damaged line to show.
      out << "{\"time\": damaged\n";
    }
    // The window is built only after the ofstream's block has closed it, so the file is flushed
    // before Load reads it.
    TJournalForm window(nullptr, dir);
    window.Load();
    window.show();
    shots.Save(&window, "journal.png");
  });
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing. The folder is removed after
  // RunCommand returns, whether or not the picture was saved.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace orv
