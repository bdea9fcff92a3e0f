#pragma once
// Conversion runs: an incoming ISO 2709, DBF or tagged text file into a Timu-2 exchange
// file, record by record, following a conversion method and the field definition table it
// names; and the preview of the first records of such a run.
//
// The method and the table come from a TImportDefSource: the server (the requests of the
// import definitions, under the list stamp read first) or an IMPFDT folder at hand.
//
// The exchange file is written under a temporary name beside the chosen path and renamed
// over it only when the run succeeds (or the administrator keeps what a cancelled run made);
// the incoming file itself is refused as the exchange file. Every run shows a progress
// window with a cancel button; a cancelled run reports "stopped after N records".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/encoding_report.h"
#include "import/fdt_file.h"
#include "import/imp_converter.h"
#include "import/imp_methods.h"
#include "import/imp_record.h"

namespace orv {

class TImportDefSource {
 public:
  virtual ~TImportDefSource() = default;
  // The method of the kind with this number; false after a message.
  virtual bool Method(TMethodKind kind, uint16_t number, TConvMethod& method) = 0;
  // The field table with this code; false after a message.
  virtual bool FieldTable(uint16_t code, TImpFieldTable& fields) = 0;
  // The methods of one kind (number and name), for a choice list; nullopt after a message.
  virtual std::optional<std::vector<TConvMethod>> Methods(TMethodKind kind) = 0;
};

// The server's definitions (slot 1), through GetImportDefLists and the reads under its stamp.
class TServerDefSource final : public TImportDefSource {
 public:
  bool Method(TMethodKind kind, uint16_t number, TConvMethod& method) override;
  bool FieldTable(uint16_t code, TImpFieldTable& fields) override;
  std::optional<std::vector<TConvMethod>> Methods(TMethodKind kind) override;

 private:
  bool Stamp();
  std::optional<uint16_t> stamp_;
};

// An IMPFDT folder at hand (ISO.DEF, DBF.DEF, TAGTEXT.DEF, IFDTDIR.DEF, IFDTnnnn.DEF).
class TFolderDefSource final : public TImportDefSource {
 public:
  explicit TFolderDefSource(std::string folder);
  bool Method(TMethodKind kind, uint16_t number, TConvMethod& method) override;
  bool FieldTable(uint16_t code, TImpFieldTable& fields) override;
  std::optional<std::vector<TConvMethod>> Methods(TMethodKind kind) override;

 private:
  std::string folder_;
};

// TGetFileRec: what the file choice gives.
struct TGetFileRec {
  std::string incoming;
  std::string exchange;
  std::string description;  // stored form, at most 60 bytes
  uint16_t method = 0;
};

enum class TRunOutcome { kDone, kStopped, kFailed };

struct TRunReport {
  TRunOutcome outcome = TRunOutcome::kFailed;
  uint64_t counted = 0;    // records the count pass found (the DBF header's count, bounded)
  uint64_t read = 0;       // records read
  uint64_t converted = 0;  // records written to the exchange file
  std::vector<TSkippedStretch> skipped;  // what the reader passed over (the first ones)
  uint64_t skipped_total = 0;
  // Records read at another length than they stated (the first ones).
  std::vector<TRepairedRecord> repaired;
  uint64_t repaired_total = 0;
  std::vector<std::string> messages;  // every message the run showed, in order
  bool kept = false;                  // the exchange file stands at its path
  // The first records against the method's character standard, looked at before the run.
  std::optional<TMethodEncodingCheck> encoding;
};

// The exchange file's description holds 60 bytes in the server text form: why a typed one
// (UTF-8) cannot be kept as typed, or "".
std::string DescriptionProblem(std::string_view typed);

// Runs the conversion of `files` with the method of `kind`. Everything is shown through the
// message interface; the report tells what happened. Before the run the first records are
// read against the method's character standard: when the text decidedly reads as another
// standard the administrator is asked whether to go on, and a No ends the run (failed,
// nothing written).
TRunReport RunConversion(TImportDefSource& source, TMethodKind kind, const TGetFileRec& files);

// One record of a preview: the incoming record and what it becomes.
struct TPreviewRecord {
  uint64_t number = 0;  // its place among the records read, from 1
  TImpRecord incoming;
  TImpRecord converted;
  TConvNotes notes;
};

struct TPreview {
  TConvMethod method;
  TImpFieldTable fields;
  std::vector<TPreviewRecord> records;
  // The first records against the method's character standard (its warning, if any).
  TMethodEncodingCheck encoding;
};

// Reads the first `count` records of the incoming file and converts them, and looks at the
// first records against the method's character standard; nullopt after a message.
std::optional<TPreview> PreviewConversion(TImportDefSource& source, TMethodKind kind,
                                          const std::string& incoming, uint16_t method,
                                          size_t count);

// Texts of a preview (UTF-8, logical order). An incoming field as the method reads it
// (1256, UTF-8 or the DOS code page, in the field's direction), its separators shown as "|".
std::string IncomingFieldText(std::string_view bytes, const TConvMethod& method,
                              const TImportFieldEntry* def = nullptr);
// A converted field: its sub-fields, "@" first, then "^" and the letter, each decoded from
// the stored form in the direction its definition gives it.
std::string ConvertedFieldText(std::string_view bytes, const TImportFieldEntry* def);

// The messages of a run's end.
std::string RunDoneText(TMethodKind kind);
std::string RunFailedText(TMethodKind kind);
std::string RunStoppedText(uint64_t records);
// The question before a run whose method does not fit the text.
std::string EncodingQuestion(const TMethodEncodingCheck& check);

}  // namespace orv
