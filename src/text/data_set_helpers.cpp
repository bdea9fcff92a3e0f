/*
 * Each helper that walks the table sets RecNo from 1 to RecordCount, then sets back the record
 * that was current if that record number was valid.
 */
#include "text/data_set_helpers.h"

#include <algorithm>
#include <limits>

#include "ui/messages.h"

namespace orv {

void FillListFromDataSet(TListLines& list, TDataSet& data, std::string_view text_field,
                         std::string_view extra_field, std::string_view number_field) {
  list.clear();
  if (!data.Active()) return;
  const int keep = data.RecNo();
  const int count = data.RecordCount();
  list.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    data.SetRecNo(i);
    TListLine line;
    line.text = data.FieldText(text_field);
    if (!extra_field.empty()) line.text += " (" + data.FieldText(extra_field) + ")";
    if (!number_field.empty()) line.value = data.FieldInteger(number_field);
    list.push_back(std::move(line));
  }
  // With no current record (RecNo 0), the walk leaves the last record current.
  if (keep >= 1 && keep <= count) data.SetRecNo(keep);
}

int64_t ComboSelectedObject(const TListLines& items, int selected, int index) {
  // An index of -1 takes the selected item; a selection of -1 then fails the range check.
  if (index == -1) index = selected;
  if (index < 0 || index >= static_cast<int>(items.size())) {
    ShowErrorAndAbort("System Err: Invalid INDEX");
  }
  return items[static_cast<size_t>(index)].value.value_or(0);
}

int64_t NextNumber(TDataSet& data, std::string_view field) {
  if (!data.Active() || data.RecordCount() <= 0) return 1;
  const int keep = data.RecNo();
  const int count = data.RecordCount();
  // Starting at 0 gives 1 when all values are zero or negative. Values 3, 7 and 5 give 8, and the
  // largest int64 is returned unchanged rather than overflowing.
  int64_t largest = 0;
  for (int i = 1; i <= count; ++i) {
    data.SetRecNo(i);
    largest = std::max(largest, data.FieldInteger(field));
  }
  data.SetRecNo(keep >= 1 && keep <= count ? keep : 1);
  return largest == std::numeric_limits<int64_t>::max() ? largest : largest + 1;
}

void GotoRecNoOrFirst(TDataSet& data, int recno) {
  const int count = data.Active() ? data.RecordCount() : 0;
  if (count <= 0) return;
  data.SetRecNo(recno < 1 || recno > count ? 1 : recno);
}

void RunKeepingPosition(TDataSet& data, const std::function<void()>& procedure) {
  const int keep = data.Active() ? data.RecNo() : 0;
  data.DisableControls();
  {
    // The destructor turns updates back on even when the procedure throws, and this happens before
    // the position is restored.
    struct Enable {
      TDataSet& data;
      ~Enable() { data.EnableControls(); }
    } enable{data};
    procedure();
  }
  GotoRecNoOrFirst(data, keep);
}

void InsertAfterCurrent(TDataSet& data) {
  const int current = data.RecNo();
  // A current record of 0, or the last record, appends. With record 2 of 5 current, this moves to
  // record 3 and inserts the new record there.
  if (current < 1 || current >= data.RecordCount()) {
    data.Append();
  } else {
    data.SetRecNo(current + 1);
    data.Insert();
  }
}

}  // namespace orv
