#pragma once
// Helpers over a window's in-memory table (a data set) and its choice lists.
//
// The windows keep their tables as models; each model offers this small cursor interface,
// so the helpers below serve every window and run without one in tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// An in-memory table with a current record.
class TDataSet {
 public:
  virtual ~TDataSet() = default;
  virtual bool Active() const = 0;  // open
  virtual int RecordCount() const = 0;
  // The current record, counted from 1; 0 when there is none.
  virtual int RecNo() const = 0;
  // Makes record 1 to RecordCount() current.
  virtual void SetRecNo(int recno) = 0;
  // Fields of the current record; an empty field reads as "" and 0.
  virtual std::string FieldText(std::string_view field) const = 0;
  virtual int64_t FieldInteger(std::string_view field) const = 0;
  // Display updates of the windows that show the table, off and on again (nested).
  virtual void DisableControls() = 0;
  virtual void EnableControls() = 0;
  // A new record after the last / before the current one, made current.
  virtual void Append() = 0;
  virtual void Insert() = 0;
};

// One line of a list box or choice list, with its attached value.
struct TListLine {
  std::string text;
  std::optional<int64_t> value;
};
using TListLines = std::vector<TListLine>;

// Clears the list and gives it one line per record, in record order: the text field, then
// " (" + the extra field + ")" when an extra field is named; with a number field the line
// carries that field's value. The current record is restored afterwards.
void FillListFromDataSet(TListLines& list, TDataSet& data, std::string_view text_field,
                         std::string_view extra_field = {}, std::string_view number_field = {});

// The value attached to item `index` of a choice list (-1: the selected item, `selected`
// being -1 when nothing is selected); 0 for an item without one. An index of -1 with nothing
// selected, or one past the last item, ends the command with "System Err: Invalid INDEX".
int64_t ComboSelectedObject(const TListLines& items, int selected, int index);

// One more than the largest value of the field over all records, and at least 1. The
// current record is restored (record 1 when the table has records but none was current).
int64_t NextNumber(TDataSet& data, std::string_view field);

// Makes the record current, or the first one when the number is below 1 or past the end.
void GotoRecNoOrFirst(TDataSet& data, int recno);

// Runs the procedure with the display updates off (on again even when it fails), then goes
// back to the record that was current (the first when the table was closed).
void RunKeepingPosition(TDataSet& data, const std::function<void()>& procedure);

// A new record right after the current one: appended when the current record is the last
// (or the table is empty), else inserted before the next record.
void InsertAfterCurrent(TDataSet& data);

}  // namespace orv
