// The tagged text reader under settings taken from the input: u8 tag column, u8 tag width,
// u8 content column, u8 header lines, a start text (length byte and bytes), then the file.
#include "fuzz_support.h"
#include "import/tagged_reader.h"
#include "import_checks.h"

using namespace orv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  if (fuzz::WantSeeds()) {
    std::string settings = std::string("\x01\x03\x05\x00", 4) + "\x04" + "*REC";
    fuzz::WriteSeed("tagged-two", settings +
                                      "*REC 1\r\n245 A title\r\n    continued\r\n100 Author\r\n"
                                      "*REC 2\n245 Another\n\n700 Someone\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  TTaggedSettings s;
  s.tag_column = in.Byte();
  s.tag_width = in.Byte() % 8;
  s.content_column = in.Byte();
  s.header_lines = in.Byte() % 8;
  s.header_field = 999;
  size_t start_len = in.Byte() % 21;
  for (size_t i = 0; i < start_len; ++i) s.start_text += static_cast<char>(in.Byte());
  std::string_view file = in.Rest();
  std::string path = fuzz::WriteInput("in.txt", file);
  TTaggedTextMngr reader(path, s);
  if (!reader.Ready()) return 0;
  fuzz::ReadAll(reader);
  (void)reader.FieldSurvey(kNoSeparator);
  reader.End();
  return 0;
}
