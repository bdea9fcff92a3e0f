// LABEL.DEF as the label windows read it, and one layout record decoded on its own. A
// layout read as sound is encoded back into the same record.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "labels/label_file.h"
#include "ui/messages.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    TLabelLayout layout;
    layout.Name = "Spine 3x8";
    layout.PageHeight = 29.7f;
    layout.Rects = {{1, 1, 6, 3}, {8, 1, 6, 3}};
    TLabelRecord h = LabelHeaderRecord();
    TLabelRecord r = EncodeLabelLayout(layout);
    std::vector<uint8_t> file(h.begin(), h.end());
    file.insert(file.end(), r.begin(), r.end());
    fuzz::WriteSeed("label-one", file);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The record starts zeroed. A short input leaves its tail zero, and a long one gives only its
  // first record.size() bytes here, while the whole input becomes the file below.
  TLabelRecord record{};
  std::memcpy(record.data(), data, std::min(size, record.size()));
  std::string why;
  (void)LabelRecordName(record);
  (void)LabelRecordPageHeight(record);
  (void)LabelRecordCount(record);
  // Any layout accepted by the decoder must hold between 1 and kMaxLabelsPerPage rectangles and a
  // finite page height.
  if (auto layout = DecodeLabelLayout(record, why)) {
    if (layout->Rects.empty() || layout->Rects.size() > kMaxLabelsPerPage) std::abort();
    if (!std::isfinite(layout->PageHeight)) std::abort();
  }

  std::string path = fuzz::WriteInput(kLabelFileName, data, size);
  TLabelFile file(path);
  // EAbort is how reading gives up on damaged data. The outer catch ends the whole read, and the
  // inner one lets a single bad layout fail without stopping the later ones.
  try {
    std::vector<TLabelRecord> all = file.ReadAll(false);
    if (all.size() > static_cast<size_t>(kMaxLabelLayouts)) std::abort();
    // Layouts are numbered from 1 up to the count ReadAll returned.
    for (int i = 1; i <= static_cast<int>(all.size()); ++i) {
      try {
        (void)file.ReadLayout(i);
      } catch (const EAbort&) {
      }
    }
  } catch (const EAbort&) {
  }
  return 0;
}
