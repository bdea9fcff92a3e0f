/*
 * Converts one incoming ISO 2709, DBF or tagged-text file into a new exchange file, and also
 * offers a preview and display helpers for the same conversion. RunConversion installs a
 * TRecordingUI that copies every message into the report, then runs TRun::Go. Go prepares the
 * method, field table, converter and a temporary file, then checks the encoding on the first
 * records and counts the records. It then creates the exchange file with that many slots and
 * converts record after record through Put and Step. Finish then either renames the temporary file
 * over the chosen path or leaves it to be removed. The method and field table come from a
 * TImportDefSource: TServerDefSource asks the server, and TFolderDefSource reads the definition
 * files in a folder.
 */
#include "import/imp_run.h"

#include <algorithm>
#include <cmath>

#include "import/dbf_reader.h"
#include "import/iso_reader.h"
#include "import/tagged_reader.h"
#include "import/xmf_file.h"
#include "platform/files.h"
#include "platform/import_files.h"
#include "platform/interrupt.h"
#include "platform/termbank_files.h"
#include "requests/operations.h"
#include "text/display_text.h"
#include "text/import_text.h"
#include "text/storable.h"
#include "text/text_helpers.h"
#include "ui/io_error.h"
#include "ui/messages.h"

namespace orv {
namespace {

// The first argument of every server request made below.
constexpr int kSlot = 1;
// Record slots added to the exchange file each time a tagged file yields more records than its
// counting pass found.
constexpr int32_t kTaggedStep = 100000;

// Index into the server's per-kind lists: ISO 0, tagged 1, DBF 2.
int ServerKindIndex(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return 1;
    case TMethodKind::kDbf:
      return 2;
    default:
      return 0;
  }
}

// Forwards everything to the interface it replaces and keeps the text of every message.
class TRecordingUI final : public TUserInterface {
 public:
  // Installs itself as the interface and keeps the one it replaced, then restores that one on
  // destruction. Nested instances must therefore end in reverse order of creation.
  explicit TRecordingUI(std::vector<std::string>& texts)
      : texts_(texts), previous_(SetUserInterface(this)) {}
  ~TRecordingUI() override { SetUserInterface(previous_); }
  int ShowMessage(const TMessageRequest& request) override {
    texts_.push_back(request.text);
    return previous_->ShowMessage(request);
  }
  int ShowChoice(const TChoiceRequest& request) override {
    texts_.push_back(request.text);
    return previous_->ShowChoice(request);
  }
  std::unique_ptr<TProgress> CreateProgress() override { return previous_->CreateProgress(); }
  bool RightToLeft() const override { return previous_->RightToLeft(); }

 private:
  std::vector<std::string>& texts_;
  TUserInterface* previous_;
};

// The temporary exchange file: removed unless it was renamed over the chosen path.
class TTempFile {
 public:
  // Removal errors are ignored. An empty path means the file was renamed into place or never made.
  ~TTempFile() {
    if (!path.empty()) {
      std::error_code ec;
      platform::RemoveFile(path, ec);
    }
  }
  std::string path;
};

std::string KindWord(TMethodKind kind) {
  switch (kind) {
    case TMethodKind::kTagged:
      return "متني";
    case TMethodKind::kDbf:
      return "DBF";
    default:
      return "ISO";
  }
}

// The text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and
    // 11110xxx 4. A stray continuation byte, or any byte 0xF8 and above, gives 0 and is replaced.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= text.size();
    // Each following byte must be 10xxxxxx. "\xC3\xA9" is kept, while "\xC3A" gives U+FFFD then
    // "A", because only the lead byte is dropped and scanning resumes after it.
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

int Percent(uint64_t i, uint64_t n) {
  // A total of 0 counts as complete. Otherwise the value is rounded, so 1 of 3 is 33 and 2 of 3 is
  // 67.
  if (n == 0) return 100;
  return static_cast<int>(std::lround(100.0 * static_cast<double>(i) / static_cast<double>(n)));
}

// Stands in when the interface gives no progress window.
class TNoProgress final : public TProgress {
 public:
  void ShowAnimated(std::string_view, int) override {}
  void ShowProgress(std::string_view, bool) override {}
  void SetText(std::string_view) override {}
  void SetPosition(int) override {}
  void ProcessEvents() override {}
  // Always running, so a run without a progress window is never cancelled through it.
  bool Running() const override { return true; }
  void Close() override {}
};

// One run, from the reader's first record to the exchange file kept or dropped.
class TRun {
 public:
  TRun(TImportDefSource& source, TMethodKind kind, const TGetFileRec& files, TRunReport& report)
      : source_(source), kind_(kind), files_(files), report_(report) {}

  void Go();

 private:
  bool Prepare();
  // The first records against the method's standard; false when the administrator does not
  // go on. The reader is back at the top of its file after it.
  bool CheckEncoding(TImpReader& reader);
  bool CreateExchange(int32_t slots);
  // Converts and writes one record as number n; false when the run fails.
  bool Put(int32_t n, TImpRecord& record);
  // Progress and cancel after record n of `of`; false when the administrator cancelled.
  bool Step(uint64_t n, uint64_t of);
  void Finish(bool ok, bool cancelled);
  void Fail();

  // Ctrl+C, which a progress window takes as its cancel, never ends the program between
  // the temporary exchange file's making and its renaming or removal.
  platform::TInterruptScope interrupts_;
  TImportDefSource& source_;
  TMethodKind kind_;
  const TGetFileRec& files_;
  TRunReport& report_;
  TConvMethod method_;
  TImpFieldTable fields_;
  std::unique_ptr<TImpConverter> converter_;
  std::unique_ptr<TProgress> progress_;
  std::unique_ptr<TAdminXMFMngr> xmf_;
  // Declared after interrupts_, so it is destroyed first and its removal happens while the
  // interrupt scope still holds.
  TTempFile temp_;
  TImpRecord converted_;
  // -1 matches no percentage, so the first Step always sets the position.
  int last_percent_ = -1;
};

bool TRun::Prepare() {
  if (!source_.Method(kind_, files_.method, method_)) return false;
  if (!source_.FieldTable(method_.FieldTable(), fields_)) return false;
  // The exchange file takes over its path at the end, so making it the incoming file is refused.
  if (platform::SameFile(files_.incoming, files_.exchange)) {
    ShowError("فايل Timu-2 همان فايل وارده است. فايل ديگري براي Timu-2 تعيين کنيد.");
    return false;
  }
  const bool tagged = kind_ == TMethodKind::kTagged;
  const TIsoImportDef& d = method_.iso;
  const TTextImportDef& t = method_.text;
  // Tagged methods keep these settings in `text`, while ISO and DBF methods keep them in `iso`.
  converter_ = std::make_unique<TImpConverter>(
      tagged ? t.Separator : d.Separator, fields_, tagged ? t.Standard : d.Standard,
      (tagged ? t.DirByContent : d.DirByContent) != 0, tagged ? t.ContentKind : d.ContentKind);
  if (!converter_->Ready()) {
    ShowError("حافظه کافى براى انجام عمليات وجود ندارد.");
    return false;
  }
  std::error_code ec;
  // The exchange file is written under a temporary name beside its final path and renamed onto
  // that path in Finish.
  temp_.path = platform::CreateTempBeside(files_.exchange, ec);
  if (temp_.path.empty()) {
    ShowError(IOErrorText(ec, TFileAction::kCreating, files_.exchange));
    return false;
  }
  return true;
}

bool TRun::CheckEncoding(TImpReader& reader) {
  // The check result is stored in the report whether or not it warns. A warning leads to the
  // question, and any answer but Yes ends the run.
  report_.encoding = CheckMethodEncoding(reader, method_, kEncodingCheckRecords);
  if (report_.encoding->warn &&
      ShowMessageDlg(EncodingQuestion(*report_.encoding), TMsgDlgType::mtWarning, mbYesNo) !=
          mrYes) {
    return false;
  }
  // The check consumed records, so the reader goes back to the top before the real pass.
  return reader.Rewind();
}

bool TRun::CreateExchange(int32_t slots) {
  // Sized to the counted records; Finish shrinks it when fewer were converted.
  xmf_ = std::make_unique<TAdminXMFMngr>(temp_.path, fields_, slots, files_.description);
  return xmf_->Ready() && xmf_->Open();
}

bool TRun::Put(int32_t n, TImpRecord& record) {
  TConvNotes notes;
  converter_->ConvertRecord(record, converted_, notes);
  // Both notes only warn. The record is still appended in its limited or cut form and counted as
  // converted.
  if (notes.over_limit) {
    ShowMessageDlg(
        "اندازه رکورد پس از تغييرات لازم بيش از گنجايش سيستم (64 کيلوبايت) مىباشد. رکورد "
        "بطور کامل ذخيره نمىگردد.\nشماره رکورد: " +
            std::to_string(n),
        TMsgDlgType::mtError, mbOK);
  }
  if (notes.text_cut != 0) {
    ShowMessageDlg("متن بخشي از فيلدهاي رکورد شماره " + std::to_string(n) +
                       " بيش از گنجايش مبدل است و کوتاه شد.",
                   TMsgDlgType::mtError, mbOK);
  }
  // A failed append ends the run, so report_.converted counts only records actually written.
  if (!xmf_->AppendRec(n, converted_)) return false;
  ++report_.converted;
  return true;
}

bool TRun::Step(uint64_t n, uint64_t of) {
  // The window is updated only when the rounded percentage changes. Events are processed on every
  // call, so a cancel is seen after the current record.
  const int p = std::min(Percent(n, of), 100);
  if (p != last_percent_) {
    progress_->SetPosition(p);
    last_percent_ = p;
  }
  progress_->ProcessEvents();
  return progress_->Running();
}

void TRun::Fail() {
  // A run can fail before xmf_ or progress_ exist, so each is checked first.
  if (xmf_) xmf_->Abandon();
  if (progress_) progress_->Close();
  report_.outcome = TRunOutcome::kFailed;
  ShowMessageDlg("عمل تبديل فايل " + KindWord(kind_) + " با خطا متوقف گرديد.", TMsgDlgType::mtError,
                 mbOK);
}

void TRun::Finish(bool ok, bool cancelled) {
  if (!ok) return Fail();
  const int32_t n = static_cast<int32_t>(report_.converted);
  if (cancelled) {
    if (progress_) progress_->Close();
    // After a cancel, the administrator chooses whether to keep the records converted so far. The
    // outcome is stopped either way; on any answer but Yes, the temporary file is removed when
    // temp_ is destroyed.
    const int answer = ShowMessageDlg(
        RunStoppedText(report_.converted) + " آيا فايل Timu-2 با رکوردهاي تبديل شده نگه داشته شود؟",
        TMsgDlgType::mtConfirmation, mbYesNo);
    report_.outcome = TRunOutcome::kStopped;
    if (answer != mrYes) {
      xmf_->Abandon();
      return;
    }
  }
  // Drops unused slots. An ISO run cancelled and kept after 40 of 100 records ends with 40; a
  // tagged file extended by kTaggedStep ends with the count it converted.
  if (n < xmf_->RecordCount() && !xmf_->Shrink(n)) return Fail();
  // On disk before it takes the chosen name, which may be an older exchange file's.
  if (!xmf_->Sync()) return Fail();
  xmf_->Close();
  xmf_->Done();
  std::error_code ec;
  if (!platform::RenameReplacing(temp_.path, files_.exchange, ec)) {
    ShowError(IOErrorText(ec, TFileAction::kRenaming, temp_.path));
    return Fail();
  }
  // Cleared so the TTempFile destructor leaves the renamed file alone.
  temp_.path.clear();
  // Its error is ignored, since the file already carries its final name.
  platform::SyncDirectory(platform::DirName(files_.exchange), ec);  // the rename, on disk too
  report_.kept = true;
  if (progress_) progress_->Close();
  // A kept partial run reports the stop rather than completion, and its outcome stays stopped.
  if (cancelled) {
    ShowMessageDlg(RunStoppedText(report_.converted), TMsgDlgType::mtInformation, mbOK);
    return;
  }
  report_.outcome = TRunOutcome::kDone;
  ShowMessageDlg(RunDoneText(kind_), TMsgDlgType::mtInformation, mbOK);
}

void TRun::Go() {
  if (!Prepare()) {
    report_.outcome = TRunOutcome::kFailed;
    return;
  }
  // Created only after Prepare, so no window opens for a run that cannot start.
  progress_ = UserInterface().CreateProgress();
  if (!progress_) progress_ = std::make_unique<TNoProgress>();
  TImpRecord record;
  bool cancelled = false;
  // Copies the reader's skipped stretches and repaired records into the report; it is called where
  // a pass has ended.
  auto keep_skipped = [&](const TImpReader& reader) {
    report_.skipped = reader.Skipped().Items();
    report_.skipped_total = reader.Skipped().Total();
    report_.repaired = reader.Skipped().Repaired();
    report_.repaired_total = reader.Skipped().RepairedTotal();
  };

  if (kind_ == TMethodKind::kIso) {
    TIsoMngr reader(files_.incoming);
    if (!reader.Ready()) return Fail();
    if (!CheckEncoding(reader)) {
      reader.ForceClose();
      report_.outcome = TRunOutcome::kFailed;
      return;
    }
    progress_->ShowProgress("لطفا کمي صبر کنيد...", true);
    // A first pass counts the records. No count means the reading error has already been shown.
    std::optional<uint64_t> count = reader.CountRecords();
    if (!count) {
      progress_->Close();
      return;  // the read error has been shown
    }
    report_.counted = *count;
    if (*count == 0) {
      progress_->Close();
      ShowError("هيچ رکوردي در فايل ISO موجود نيست.");
      return;
    }
    // Slot counts are int32_t, so a count above 2147483647 fails the run. Rewind returns the
    // reader to the first record after counting.
    if (*count > 0x7FFFFFFF || !CreateExchange(static_cast<int32_t>(*count)) || !reader.Rewind()) {
      return Fail();
    }
    bool ok = true;
    for (uint64_t i = 1; i <= *count; ++i) {
      if (reader.Next(record) != TReadResult::kRecord) {
        ok = false;
        break;
      }
      ++report_.read;
      if (!Put(static_cast<int32_t>(i), record)) {
        ok = false;
        break;
      }
      if (!Step(i, *count)) {
        // A cancel seen after the last record counts as finishing: with 10 records, a cancel after
        // record 10 leaves cancelled false.
        cancelled = i < *count;
        break;
      }
    }
    keep_skipped(reader);
    reader.ForceClose();
    return Finish(ok, cancelled);
  }

  if (kind_ == TMethodKind::kDbf) {
    TDBFMngr reader(files_.incoming);
    if (!reader.Ready()) return Fail();
    if (!CheckEncoding(reader)) {
      report_.outcome = TRunOutcome::kFailed;
      return;
    }
    // What the file can hold bounds what its header promises.
    std::error_code ec;
    uint64_t count = reader.RecordCount();
    platform::File f = platform::File::OpenRead(files_.incoming, ec);
    const long long size = f.IsOpen() ? f.Size(ec) : -1;
    f.Close();
    if (size < 0) {
      ShowError(IOErrorText(ec, TFileAction::kReading, files_.incoming));
      return Fail();
    }
    const uint64_t body = static_cast<uint64_t>(size) > reader.HeaderLength()
                              ? static_cast<uint64_t>(size) - reader.HeaderLength()
                              : 0;
    // A record length of 0 gives a capacity of 0 instead of dividing by zero.
    const uint64_t holds = reader.RecordLength() ? body / reader.RecordLength() : 0;
    // With a header length of 100, 50-byte records and a size of 5130, the file holds 100 whole
    // records. A header claiming 200 then adds a skipped stretch at byte 5100 of 30 bytes as
    // record 101, and the run converts 100.
    if (holds < count) {
      const uint64_t at = reader.HeaderLength() + holds * reader.RecordLength();
      reader.Skipped().Add({at, static_cast<uint64_t>(size) > at ? size - at : 0, holds + 1,
                            "the header promises " + std::to_string(count) +
                                " records, the file holds " + std::to_string(holds) + " whole"});
      count = holds;
    }
    report_.counted = count;
    // This tests the header's own count, not the bounded one.
    if (reader.RecordCount() == 0) {
      ShowError("هيچ رکوردي در فايل DBF موجود نيست.");
      keep_skipped(reader);
      return;
    }
    progress_->ShowProgress("سيستم در حال آمادهسازي فايل وارده تيمو ميباشد.", true);
    // The DBF reader is opened for record reads only after the exchange file exists.
    if (count > 0x7FFFFFFF || !CreateExchange(static_cast<int32_t>(count)) || !reader.Open()) {
      keep_skipped(reader);
      return Fail();
    }
    bool ok = true;
    // DBF records are read by number, 1 to count, rather than through Next.
    for (uint32_t i = 1; i <= count; ++i) {
      if (!reader.ReadRecord(i, record)) {
        ok = false;
        break;
      }
      ++report_.read;
      if (!Put(static_cast<int32_t>(i), record)) {
        ok = false;
        break;
      }
      if (!Step(i, count)) {
        cancelled = i < count;
        break;
      }
    }
    reader.Close();
    keep_skipped(reader);
    return Finish(ok, cancelled);
  }

  // Tagged text.
  TTaggedTextMngr reader(files_.incoming, TaggedSettingsOf(method_.text));
  if (!reader.Ready()) return Fail();
  {
    std::error_code ec;
    platform::File f = platform::File::OpenRead(files_.incoming, ec);
    // A file that opens with size 0 gets the empty-file message. A failed open goes straight to
    // Fail without a message of its own.
    if (!f.IsOpen() || f.Size(ec) <= 0) {
      if (f.IsOpen()) ShowError("فايل Tagged Format خالي است.");
      return Fail();
    }
  }
  if (!CheckEncoding(reader)) {
    reader.End();
    report_.outcome = TRunOutcome::kFailed;
    return;
  }
  progress_->ShowProgress("سيستم در حال آمادهسازي فايل وارده تيمو ميباشد.", true);
  // A counting pass first, so that the exchange file's index is made once at its size.
  uint64_t count = 0;
  // Start begins a pass. It is called again below, so the conversion reads the file from the top a
  // second time.
  if (!reader.Start()) return Fail();
  for (;;) {
    const TReadResult r = reader.Next(record);
    if (r == TReadResult::kEnd) break;
    if (r == TReadResult::kFailed) {
      keep_skipped(reader);
      reader.End();
      return Fail();
    }
    ++count;
    // Events are processed every 256 records, so a cancel during counting stops the run before the
    // exchange file exists.
    if ((count & 255) == 0) {
      progress_->ProcessEvents();
      if (!progress_->Running()) {
        reader.End();
        report_.outcome = TRunOutcome::kStopped;
        ShowMessageDlg(RunStoppedText(0), TMsgDlgType::mtInformation, mbOK);
        return;
      }
    }
  }
  report_.counted = count;
  // Clamped to the largest slot count an int32_t can hold.
  int32_t capacity = static_cast<int32_t>(std::min<uint64_t>(count, 0x7FFFFFFF));
  if (!CreateExchange(capacity)) {
    reader.End();
    return Fail();
  }
  progress_->SetText("سيستم در حال تبديل فايل متني به فايل وارده تيمو ميباشد.");
  progress_->ProcessEvents();
  bool ok = reader.Start();
  int32_t n = 0;
  while (ok) {
    const TReadResult r = reader.Next(record);
    if (r == TReadResult::kEnd) break;
    if (r == TReadResult::kFailed) {
      ok = false;
      break;
    }
    ++report_.read;
    // Entries are ordered by tag before conversion; stable_sort keeps repeated tags in their file
    // order.
    std::stable_sort(record.dir.begin(), record.dir.end(),
                     [](const TImpDirEntry& a, const TImpDirEntry& b) { return a.tag < b.tag; });
    // When more records arrive than were counted, the slots grow by kTaggedStep. The guard keeps
    // capacity + kTaggedStep within int32_t.
    if (n == capacity) {
      // The file grew since it was counted.
      if (capacity > 0x7FFFFFFF - kTaggedStep || !xmf_->Extend(capacity + kTaggedStep)) {
        ok = false;
        break;
      }
      capacity += kTaggedStep;
    }
    if (!Put(n + 1, record)) {
      ok = false;
      break;
    }
    ++n;
    // Progress is measured against the slot count, which may be the extended one. Unlike ISO and
    // DBF, any cancel here counts as a stop, because the pass cannot know it has reached the last
    // record.
    if (!Step(static_cast<uint64_t>(n), static_cast<uint64_t>(capacity))) {
      cancelled = true;
      break;
    }
  }
  keep_skipped(reader);
  reader.End();
  if (ok && !cancelled) {
    progress_->SetText(
        "سيستم در حال نهايي کردن فايل وارده تيمو ميباشد.\nتعداد رکوردهاي تبديل شده: " +
        std::to_string(n));
    progress_->ProcessEvents();
  }
  Finish(ok, cancelled);
}

}  // namespace

// ---- sources ----

bool TServerDefSource::Stamp() {
  // The version stamp is fetched once per source and reused by later Method and FieldTable
  // requests. Any reply other than 10 counts as failure.
  if (stamp_) return true;
  TImportDefLists lists;
  uint16_t error = 0;
  if (GetImportDefLists(kSlot, lists, error) != 10) return false;
  stamp_ = lists.Version;
  return true;
}

bool TServerDefSource::Method(TMethodKind kind, uint16_t number, TConvMethod& method) {
  if (!Stamp()) return false;
  // Reset before the request, so a failure leaves defaults with the kind set.
  method = TConvMethod{};
  method.kind = kind;
  uint16_t error = 0;
  switch (kind) {
    case TMethodKind::kTagged:
      return GetTextImportDef(kSlot, *stamp_, number, method.text, error) == 10;
    case TMethodKind::kDbf:
      // DBF methods are received in the iso form, whose layout they share.
      return GetDBFImportDef(kSlot, *stamp_, number, method.iso, error) == 10;
    default:
      return GetIsoImportDef(kSlot, *stamp_, number, method.iso, error) == 10;
  }
}

bool TServerDefSource::FieldTable(uint16_t code, TImpFieldTable& fields) {
  if (!Stamp()) return false;
  uint16_t error = 0;
  return GetImportFieldTable(kSlot, *stamp_, code, fields, error) == 10;
}

std::optional<std::vector<TConvMethod>> TServerDefSource::Methods(TMethodKind kind) {
  TImportDefLists lists;
  uint16_t error = 0;
  if (GetImportDefLists(kSlot, lists, error) != 10) return std::nullopt;
  // Listing refreshes the stamp, so later Method calls ask with the version whose list was read.
  stamp_ = lists.Version;
  std::vector<TConvMethod> out;
  // Only number and name come from the list. The other settings stay at their defaults until
  // Method fetches the full method.
  for (const TImportDefName& n : lists.Lists[ServerKindIndex(kind)]) {
    TConvMethod m;
    m.kind = kind;
    m.iso.Number = m.text.Number = n.Number;
    m.iso.Name = m.text.Name = n.Name;
    out.push_back(std::move(m));
  }
  return out;
}

TFolderDefSource::TFolderDefSource(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

bool TFolderDefSource::Method(TMethodKind kind, uint16_t number, TConvMethod& method) {
  // Checked first because TImpDefMngr would otherwise create the missing file with only its
  // header.
  if (!platform::FileExists(folder_ + MethodFileName(kind))) {
    ShowError("فايل " + MethodFileName(kind) + " در پوشه تعريفها يافت نشد.");
    return false;
  }
  TImpDefMngr m(kind, folder_);
  if (!m.Ready()) return false;
  std::optional<TConvMethod> found = m.Find(number);
  if (!found) {
    ShowError("روش تبديل شماره " + std::to_string(number) + " تعريف نشده است.");
    return false;
  }
  method = *found;
  return true;
}

bool TFolderDefSource::FieldTable(uint16_t code, TImpFieldTable& fields) {
  TImpFDTMngr m(folder_);
  if (!m.Ready()) return false;
  const int position = m.FindCode(code);
  // Position 0 means no table carries this code.
  if (position == 0) {
    ShowError("جدول تعريف فيلد شماره " + std::to_string(code) + " تعريف نشده است.");
    return false;
  }
  TImpFDTDirEntry entry;
  return m.LoadFDT(position, entry, fields);
}

std::optional<std::vector<TConvMethod>> TFolderDefSource::Methods(TMethodKind kind) {
  // A missing file is an empty list rather than an error, and it is not created.
  if (!platform::FileExists(folder_ + MethodFileName(kind))) return std::vector<TConvMethod>{};
  TImpDefMngr m(kind, folder_);
  if (!m.Ready()) return std::nullopt;
  return m.ReadAll();
}

// ---- runs ----

std::string DescriptionProblem(std::string_view typed) {
  // The description is checked in server text form with a limit of 60; an empty result means no
  // problem was found.
  return StorableProblem("شرح", typed, TTextForm::kServer, 60);
}

std::string RunDoneText(TMethodKind kind) {
  return "عمل تبديل فايل " + KindWord(kind) + " به پايان رسيد.";
}
std::string RunFailedText(TMethodKind kind) {
  return "عمل تبديل فايل " + KindWord(kind) + " با خطا متوقف گرديد.";
}
std::string RunStoppedText(uint64_t records) {
  return "عمل تبديل پس از " + std::to_string(records) + " رکورد متوقف شد.";
}
std::string EncodingQuestion(const TMethodEncodingCheck& check) {
  return check.warning + "\nآيا تبديل با همين روش ادامه يابد؟";
}

TRunReport RunConversion(TImportDefSource& source, TMethodKind kind, const TGetFileRec& files) {
  TRunReport report;
  // Declared before run, so the previous interface comes back only after run and its temporary
  // file are gone.
  TRecordingUI recording(report.messages);
  TRun run(source, kind, files, report);
  run.Go();
  return report;
}

// ---- preview ----

std::optional<TPreview> PreviewConversion(TImportDefSource& source, TMethodKind kind,
                                          const std::string& incoming, uint16_t number,
                                          size_t count) {
  TPreview p;
  // Same preparation as a run, but nothing is written and no temporary file is made.
  if (!source.Method(kind, number, p.method)) return std::nullopt;
  if (!source.FieldTable(p.method.FieldTable(), p.fields)) return std::nullopt;
  std::unique_ptr<TImpReader> reader;
  const bool tagged = kind == TMethodKind::kTagged;
  if (kind == TMethodKind::kIso) {
    auto r = std::make_unique<TIsoMngr>(incoming);
    if (!r->Ready()) return std::nullopt;
    reader = std::move(r);
  } else if (kind == TMethodKind::kDbf) {
    auto r = std::make_unique<TDBFMngr>(incoming);
    // Only the DBF reader needs Open before records can be read through Next.
    if (!r->Ready() || !r->Open()) return std::nullopt;
    reader = std::move(r);
  } else {
    auto r = std::make_unique<TTaggedTextMngr>(incoming, TaggedSettingsOf(p.method.text));
    if (!r->Ready()) return std::nullopt;
    reader = std::move(r);
  }
  const TIsoImportDef& d = p.method.iso;
  const TTextImportDef& t = p.method.text;
  TImpConverter converter(
      tagged ? t.Separator : d.Separator, p.fields, tagged ? t.Standard : d.Standard,
      (tagged ? t.DirByContent : d.DirByContent) != 0, tagged ? t.ContentKind : d.ContentKind);
  // The encoding check consumes records, so the reader is rewound before the preview pass.
  p.encoding = CheckMethodEncoding(*reader, p.method, kEncodingCheckRecords);
  if (!reader->Rewind()) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    TPreviewRecord rec;
    // Stops at the file's end or a failed read, so fewer than `count` records may come back.
    if (reader->Next(rec.incoming) != TReadResult::kRecord) break;
    rec.number = i + 1;
    if (tagged) {
      // Sorted as in a run, so the preview converts the same directory order.
      std::stable_sort(rec.incoming.dir.begin(), rec.incoming.dir.end(),
                       [](const TImpDirEntry& a, const TImpDirEntry& b) { return a.tag < b.tag; });
    }
    converter.ConvertRecord(rec.incoming, rec.converted, rec.notes);
    p.records.push_back(std::move(rec));
  }
  return p;
}

std::string IncomingFieldText(std::string_view bytes, const TConvMethod& method,
                              const TImportFieldEntry* def) {
  const bool tagged = method.kind == TMethodKind::kTagged;
  const uint8_t sep = tagged ? method.text.Separator : method.iso.Separator;
  const uint8_t standard = tagged ? method.text.Standard : method.iso.Standard;
  const bool by_content = (tagged ? method.text.DirByContent : method.iso.DirByContent) != 0;
  const uint8_t kind = tagged ? method.text.ContentKind : method.iso.ContentKind;
  std::string shown(bytes);
  for (char& c : shown) {
    // A non-space separator byte shows as '|'; a space separator is left as it is.
    if (static_cast<uint8_t>(c) == sep && sep != ' ') c = '|';
  }
  // UTF-8 is chosen by the content kind when direction goes by content, and otherwise by the
  // method's standard.
  if ((by_content && kind == kContentUnicode) || (!by_content && standard == kStandardUtf8)) {
    return ValidUtf8(shown);
  }
  if (by_content && (kind == kContentWindows || kind == kContentWindows95)) {
    return AnsiToDisplay(shown);
  }
  // The DOS code page, in visual order when the field reads right to left.
  if (def && def->fld_Dir) return ServerTextToDisplay(shown);
  return AnsiToDisplay(DecodeServerText(false, shown));
}

std::string ConvertedFieldText(std::string_view raw, const TImportFieldEntry* def) {
  // Looks up a subfield's direction by its id in the field's definition. An unknown id or a
  // missing definition reads left to right.
  auto rtl_of = [&](uint8_t id) {
    if (!def) return false;
    for (const TImportSubFieldEntry& s : def->SubFields) {
      if (s.sf_Char == id) return s.sf_Dir != 0;
    }
    return false;
  };
  std::string out;
  size_t i = 0;
  uint8_t id = '@';
  // Splits raw at each '^' followed by A to Z. For example, "abc^Bdef" yields "abc" under id '@'
  // with no marker, then "^B" and "def" read with B's direction. A '^' as the last byte stays in
  // its piece, and an empty raw gives an empty result.
  while (i <= raw.size()) {
    size_t next = i;
    while (next + 1 < raw.size() &&
           !(raw[next] == '^' && raw[next + 1] >= 'A' && raw[next + 1] <= 'Z')) {
      ++next;
    }
    // No marker remains before the end, so the rest of raw is the last piece.
    if (next + 1 >= raw.size()) next = raw.size();
    if (id != '@') out += std::string("^") + static_cast<char>(id);
    const std::string_view piece = raw.substr(i, next - i);
    // As a window shows a server text: code page 1256, Persian digits as ASCII digits.
    out += AnsiToDisplay(TUnicodeCnv::UnicodeToAnsi(ReadImportedText(rtl_of(id), piece)));
    if (next >= raw.size()) break;
    id = static_cast<uint8_t>(raw[next + 1]);
    i = next + 2;
  }
  return out;
}

}  // namespace orv
