#pragma once
// Persian text written in each character standard the conversion knows, made by the
// conversion's own tables: the bytes of a phrase in a standard convert (right to left into
// right to left) into the phrase's stored form, as the run would store it.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "import/encoding_report.h"
#include "text/import_text.h"
#include "text/unicode_cnv.h"

namespace orv::test {

// Bibliographic phrases: titles, names, places; one with Latin words in it.
inline const std::vector<std::u16string>& PersianPhrases() {
  static const std::vector<std::u16string> phrases = {
      u"تاريخ ادبيات ايران در دوره معاصر",
      u"کتابخانه ملي جمهوري اسلامي ايران",
      u"مجموعه مقالات همايش بين المللي زبان فارسي",
      u"سفرنامه ناصر خسرو قبادياني با مقدمه و تعليقات",
      u"ترجمه و تحقيق دکتر محمد جعفر ياحقي",
      u"راهنماي فهرستنويسي بر اساس MARC و ISBD",
      u"شاهنامه فردوسي چاپ مسکو",
      u"فرهنگ جامع اصطلاحات کتابداري و اطلاع رساني",
  };
  return phrases;
}

// The phrase as the exchange file stores a right-to-left text.
inline std::string StoredForm(std::u16string_view phrase) {
  TUnicodeCnv cnv;
  std::string s = cnv.UnicodeToServer(2, phrase);
  std::reverse(s.begin(), s.end());
  return s;
}

inline TImpTextConverter ConverterOf(TEncoding e) {
  const TEncodingInfo& info = EncodingInfo(e);
  return TImpTextConverter(info.standard, info.by_content, info.kind);
}

// How each stored byte (80h and above) is written: the first byte that the standard's
// converter turns, alone, into it, or else the first two bytes it turns into it together
// (the two-byte letters of the pair tables). Empty when the standard cannot write it.
inline std::array<std::string, 256> WritingsOf(TEncoding e) {
  std::array<std::string, 256> writing;
  TImpTextConverter cnv = ConverterOf(e);
  for (int b = 0x80; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const std::string out = cnv.Convert(1, in, 1);
    if (out.size() == 1 && static_cast<uint8_t>(out[0]) >= 0x80 &&
        writing[static_cast<uint8_t>(out[0])].empty()) {
      writing[static_cast<uint8_t>(out[0])] = in;
    }
  }
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0x80; b < 256; ++b) {
      const std::string in = {static_cast<char>(a), static_cast<char>(b)};
      const std::string out = cnv.Convert(1, in, 1);
      if (out.size() == 1 && writing[static_cast<uint8_t>(out[0])].empty()) {
        writing[static_cast<uint8_t>(out[0])] = in;
      }
    }
  }
  return writing;
}

inline std::string MapBytes(std::string_view stored, const std::array<std::string, 256>& writing) {
  std::string out;
  for (char c : stored) {
    const auto b = static_cast<uint8_t>(c);
    out += b < 0x80 || writing[b].empty() ? std::string(1, c) : writing[b];
  }
  return out;
}

inline std::string Utf8Of(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The phrase written in a standard.
inline std::string WriteIn(TEncoding e, std::u16string_view phrase) {
  const std::string stored = StoredForm(phrase);
  switch (e) {
    case TEncoding::kIranSystem:
      return stored;
    case TEncoding::kSayeh:
    case TEncoding::kPaniz:
      return MapBytes(stored, WritingsOf(e));
    case TEncoding::kParsAzarakhsh: {
      // Latin runs (stored turned around) between the markers that switch to left to right.
      std::string out;
      for (size_t i = 0; i < stored.size();) {
        const auto latin = [&](size_t k) {
          const char c = stored[k];
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        };
        if (!latin(i)) {
          out.push_back(stored[i++]);
          continue;
        }
        size_t j = i;
        while (j < stored.size() && latin(j)) ++j;
        std::string run = stored.substr(i, j - i);
        std::reverse(run.begin(), run.end());
        out += "}" + run + "{";
        i = j;
      }
      return out;
    }
    case TEncoding::kUtf8:
      return Utf8Of(phrase);
    case TEncoding::kWindows:
      return TUnicodeCnv::UnicodeToAnsi(phrase);
    case TEncoding::kWindows95:
    case TEncoding::kCdsIsis: {
      // Logical order, every letter in its base form.
      std::string base;
      for (char16_t c : phrase) base.push_back(static_cast<char>(TUnicodeCnv::UnicodeCharToServer(c)));
      return e == TEncoding::kCdsIsis ? base : MapBytes(base, WritingsOf(e));
    }
  }
  return stored;
}

inline std::vector<TEncoding> AllEncodings() {
  return {TEncoding::kIranSystem, TEncoding::kSayeh,     TEncoding::kPaniz,
          TEncoding::kUtf8,       TEncoding::kWindows,   TEncoding::kWindows95,
          TEncoding::kCdsIsis,    TEncoding::kParsAzarakhsh};
}

}  // namespace orv::test
