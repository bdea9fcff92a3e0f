/*
 * Builds the term-bank messages that carry a count by joining the number into fixed UTF-8 text.
 */
#include "termbanks/bank_texts.h"

#include "termbanks/bank_file.h"

namespace orv::bank_text {

std::string TextLineProblem(size_t line, std::string_view why) {
  return "سطر " + std::to_string(line) + " فايل متن: " + std::string(why);
}

std::string ImportStopped(size_t n) {
  return "فراخواني عبارتها لغو شد؛ " + std::to_string(n) +
         " عبارت که پيش از آن خوانده شده بود در بانک ذخيره شد.";
}

std::string DuplicatesSkipped(size_t n) {
  return std::to_string(n) + " عبارت تکراري بود و فراخواني نشد.";
}

std::string TermsCut(size_t n) {
  return std::to_string(n) + " عبارت بلندتر از حداکثر طول مجاز بود و کوتاه شد.";
}

// The limit comes from kMaxTermLength, so the message follows any change to it; `n` is the stored
// term's byte size.
std::string TermTooLong(size_t n) {
  return "عبارت حداکثر " + std::to_string(kMaxTermLength) +
         " حرف ميتواند داشته باشد (متن وارد شده " + std::to_string(n) + " حرف است).";
}

std::string ConfirmRemoveDuplicates(size_t n) {
  return std::to_string(n) + " عبارت تکراري از بانک حذف خواهد شد. تاييد حذف عبارتهاي تکراري.";
}

}  // namespace orv::bank_text
