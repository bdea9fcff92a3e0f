#include "import/imp_converter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {
namespace {

constexpr uint8_t kFlagMerge = 1;
constexpr uint8_t kFlag9AsA = 2;
constexpr uint8_t kFlag4AsO = 4;

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }
bool ValidId(uint8_t c) { return c >= '@' && c <= 'Z'; }

// The length of the UTF-8 sequence at text[i], 1 when it is no valid sequence.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto b = static_cast<uint8_t>(text[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (n == 1 || i + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Calls piece(start, end) for every stretch of `bytes` between separators, from the left: one
// more than there are separators. The separators are found sixteen bytes at a time.
template <typename F>
void ForEachPiece(std::string_view bytes, char separator, F&& piece) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t start = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // The separator in every byte (from a general register, not through memory).
  const __m128i sep = _mm_shuffle_epi32(
      _mm_cvtsi32_si128(static_cast<int>(static_cast<uint8_t>(separator) * 0x01010101u)), 0);
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, sep)));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      piece(start, at);
      start = at + 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == separator) {
      piece(start, i);
      start = i + 1;
    }
  }
  piece(start, n);
}

// Copies n bytes, eight at a time and then the rest, with no call for the short pieces most
// copies are.
inline void CopyBytes(char* dst, const char* src, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, 8);
    std::memcpy(dst + i, &v, 8);
  }
  if (n - i >= 4) {
    uint32_t v;
    std::memcpy(&v, src + i, 4);
    std::memcpy(dst + i, &v, 4);
    i += 4;
  }
  if (n - i >= 2) {
    uint16_t v;
    std::memcpy(&v, src + i, 2);
    std::memcpy(dst + i, &v, 2);
    i += 2;
  }
  if (i < n) dst[i] = src[i];
}

}  // namespace

std::string ReverseUtf8(std::string_view text) {
  std::string out;
  ReverseUtf8(text, out);
  return out;
}

void ReverseUtf8(std::string_view text, std::string& out) {
  out.resize(text.size());
  size_t i = 0;
  size_t end = text.size();
  while (i < text.size()) {
    const size_t n = Utf8Length(text, i);
    end -= n;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(i),
              text.begin() + static_cast<std::ptrdiff_t>(i + n),
              out.begin() + static_cast<std::ptrdiff_t>(end));
    i += n;
  }
}

TImpConverter::TImpConverter(uint8_t separator, const TImpFieldTable& fields, uint8_t standard,
                             bool direction_by_content, uint8_t kind)
    : separator_(separator),
      standard_(standard),
      by_content_(direction_by_content),
      fields_(fields),
      index_(kConvMaxTag + 1, 0) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const uint16_t tag = fields_[i].fld_Tag;
    if (tag >= 1 && tag <= kConvMaxTag) index_[tag] = static_cast<uint16_t>(i + 1);
  }
  // The direction of each identifier in each field: the first sub-field of that identifier
  // gives it, left to right when there is none.
  info_.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::array<bool, kIds> seen{};
    info_[i].flags = fields_[i].fld_Flags;
    info_[i].make_whole = fields_[i].fld_MakeWholeSubField != 0;
    info_[i].whole =
        fields_[i].fld_WholeSubFieldChar == '*' ? '@' : fields_[i].fld_WholeSubFieldChar;
    for (const TImportSubFieldEntry& sub : fields_[i].SubFields) {
      if (!ValidId(sub.sf_Char) || seen[sub.sf_Char - '@']) continue;
      seen[sub.sf_Char - '@'] = true;
      info_[i].dirs[sub.sf_Char - '@'] = sub.sf_Dir;
    }
  }
  text_ = std::make_unique<TImpTextConverter>(standard, direction_by_content, kind);
  for (std::string& a : acc_) a.reserve(256);
  ready_ = true;
}

const TImportFieldEntry* TImpConverter::Definition(uint16_t tag) const {
  if (tag < 1 || tag > kConvMaxTag || index_[tag] == 0) return nullptr;
  return &fields_[index_[tag] - 1];
}

void TImpConverter::ClearAccumulators() {
  for (uint32_t left = filled_; left != 0; left &= left - 1) {
    acc_[static_cast<size_t>(__builtin_ctz(left))].clear();
  }
  filled_ = 0;
}

void TImpConverter::ConvertText(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                                TConvNotes& notes, std::string& out) {
  using A = TImpTextConverter::TAlgorithm;
  const A algorithm = text_->Algorithm();
  switch (algorithm) {
    case A::Reorderer:
      if (text.size() > TImpTextConverter::kReordererInput) ++notes.text_cut;
      break;
    case A::Sayeh:
    case A::Paniz:
    case A::ParsAzarakhsh:
      if (text.size() > TImpTextConverter::kBufferLimit) ++notes.text_cut;
      break;
    case A::TurnOnly:
      // UTF-8 text turned around character by character, never inside a character.
      if (standard_ == kStandardUtf8 && !by_content_ && (source_dir == 0) != (target_dir == 0)) {
        ReverseUtf8(text, out);
        return;
      }
      break;
    default:
      break;
  }
  text_->Convert(source_dir, text, target_dir, out);
  if (algorithm == A::Unicode && out.size() >= TImpTextConverter::kPieceLimit &&
      text.size() > TImpTextConverter::kPieceLimit) {
    ++notes.text_cut;
  }
}

void TImpConverter::AppendConverted(uint8_t source_dir, std::string_view text,
                                    uint8_t target_dir, TConvNotes& notes, std::string& out) {
  if (text_->Algorithm() == TImpTextConverter::TAlgorithm::Unicode) {
    const size_t at = out.size();
    text_->AppendUnicode(source_dir, text, target_dir, out);
    if (out.size() - at >= TImpTextConverter::kPieceLimit &&
        text.size() > TImpTextConverter::kPieceLimit) {
      ++notes.text_cut;
    }
  } else if (out.empty()) {
    ConvertText(source_dir, text, target_dir, notes, out);
  } else {
    ConvertText(source_dir, text, target_dir, notes, piece_);
    out.append(piece_);
  }
}

void TImpConverter::JoinConverted(uint8_t source_dir, std::string_view text, uint8_t target_dir,
                                  TConvNotes& notes, std::string& out) {
  const size_t before = out.size();
  if (before != 0 && out.back() != ' ') out.push_back(' ');
  const size_t at = out.size();
  AppendConverted(source_dir, text, target_dir, notes, out);
  if (out.size() == at) out.resize(before);
}

void TImpConverter::AddSegment(uint8_t source, uint8_t target, std::string_view text,
                               const std::array<uint8_t, kIds>& dirs, TConvNotes& notes) {
  source = Upper(source);
  target = Upper(target);
  if (!ValidId(source) || !ValidId(target)) return;
  const size_t t = target - '@';
  std::string& acc = acc_[t];
  JoinConverted(dirs[source - '@'], text, dirs[t], notes, acc);
  if (!acc.empty()) filled_ |= uint32_t{1} << t;
}

template <typename F>
void TImpConverter::ForEachSegment(std::string_view bytes, uint8_t flags, F&& use) const {
  // The first segment is "@" (even when empty); each later one that is not empty is named by
  // its first byte (9 as A and 4 as O where the field says so).
  auto map_id = [&](uint8_t id) {
    id = Upper(id);
    if (id == '9' && (flags & kFlag9AsA)) return static_cast<uint8_t>('A');
    if (id == '4' && (flags & kFlag4AsO)) return static_cast<uint8_t>('O');
    return id;
  };
  bool first = true;
  ForEachPiece(bytes, static_cast<char>(separator_), [&](size_t start, size_t end) {
    if (first) {
      first = false;
      use(static_cast<uint8_t>('@'), bytes.substr(start, end - start));
    } else if (end > start) {
      use(map_id(static_cast<uint8_t>(bytes[start])), bytes.substr(start + 1, end - start - 1));
    }
  });
}

void TImpConverter::ConvertField(std::string_view bytes, const TFieldInfo& info,
                                 TConvNotes& notes) {
  // The segments are taken as the separators are found; the field is split once for each
  // pass over its segments, and no list of them is kept.
  if (info.make_whole) {
    const uint8_t whole = info.whole;
    ForEachSegment(bytes, info.flags, [&](uint8_t id, std::string_view text) {
      if (!text.empty()) AddSegment(id, whole, text, info.dirs, notes);
    });
  }
  const bool merge = (info.flags & kFlagMerge) != 0;
  int prev = -1;
  ForEachSegment(bytes, info.flags, [&](uint8_t id, std::string_view text) {
    if (!text.empty()) {
      const bool free = !ValidId(id) || !((filled_ >> (id - '@')) & 1);
      if (merge || free) {
        AddSegment(id, id, text, info.dirs, notes);
      } else if (prev >= 0) {
        AddSegment(id, static_cast<uint8_t>(prev), text, info.dirs, notes);
      }
    }
    prev = id;
  });
}

bool TImpConverter::ConvertFieldInPlace(std::string_view bytes, const TFieldInfo& info,
                                        TConvNotes& notes, std::string& out, size_t& used) {
  // The segments go where ConvertField sends them, decided by the same rules, but each is
  // converted straight onto the end of `out`: the sub-field it goes to must be the last one
  // written (it joins its text) or one after it (it begins, behind its "^X").
  //
  // The field is written into the room beyond the `used` bytes of `out`, made once: no
  // conversion makes a piece longer than its text, and "^X" or a blank stands where a
  // separator and an identifier stood, so the field's own length (and some to spare) is room
  // enough. A piece that would not fit anyway gives false, as a segment out of order does.
  const size_t room = bytes.size() + 16;
  if (out.size() < used + room) out.resize(used + room);
  char* const base = out.data() + used;
  size_t w = 0;  // bytes of the field written
  const bool unicode = text_->Algorithm() == TImpTextConverter::TAlgorithm::Unicode;
  // Writes a converted piece at base + w.
  auto put = [&](uint8_t source_dir, std::string_view text, uint8_t target_dir) {
    if (unicode && TImpTextConverter::KeptAsItIs(source_dir, text)) {
      if (text.size() > room - w) return false;
      if (target_dir == 0) {
        CopyBytes(base + w, text.data(), text.size());
      } else {
        TImpTextConverter::CopyReversed(base + w, text);
      }
      w += text.size();
      return true;
    }
    piece_.clear();
    AppendConverted(source_dir, text, target_dir, notes, piece_);
    if (piece_.size() > room - w) return false;
    if (!piece_.empty()) std::memcpy(base + w, piece_.data(), piece_.size());
    w += piece_.size();
    return true;
  };
  const std::array<uint8_t, kIds>& dirs = info.dirs;
  const bool merge = (info.flags & kFlagMerge) != 0;
  int prev = -1;
  int last = -1;  // the sub-field whose text ends the field ("@" 0, "A".."Z" 1..26), or -1
  bool done = true;
  ForEachSegment(bytes, info.flags, [&](uint8_t id, std::string_view text) {
    if (!done) return;
    if (!text.empty() && ValidId(id)) {
      const bool free = !((filled_ >> (id - '@')) & 1);
      const int target = merge || free ? id : prev;
      if (target >= 0 && ValidId(static_cast<uint8_t>(target))) {
        const int t = target - '@';
        const size_t before = w;
        if (t == last) {
          // Behind a blank, unless the text ends with one (it holds some: it was written).
          if (base[w - 1] != ' ' && w < room) base[w++] = ' ';
          const size_t at = w;
          done = put(dirs[id - '@'], text, dirs[t]);
          if (w == at) w = before;
        } else if (t > last && room - w >= 2) {
          if (t != 0) {
            base[w++] = '^';
            base[w++] = static_cast<char>(target);
          }
          const size_t at = w;
          done = put(dirs[id - '@'], text, dirs[t]);
          if (w == at) {
            w = before;
          } else {
            last = t;
            filled_ |= uint32_t{1} << t;
          }
        } else {
          done = false;
        }
      }
    }
    prev = id;
  });
  used += w;
  return done;
}

bool TImpConverter::ConvertRecord(const TImpRecord& in, TImpRecord& out, TConvNotes& notes) {
  out.Clear();
  notes.Clear();
  if (!ready_) return false;
  // Fields converted in place are written into room made beyond the `used` bytes of
  // out.data, room for the whole record at once (no field comes out longer than it went in);
  // out.data holds exactly the used bytes while the accumulators' fields are added, and at
  // the end.
  size_t used = 0;
  out.data.resize(in.data.size() + 64);
  for (size_t e = 0; e < in.dir.size(); ++e) {
    const TImpDirEntry& d = in.dir[e];
    if (d.length == 0 || static_cast<size_t>(d.start) + d.length > in.data.size()) continue;
    const size_t at = d.tag <= kConvMaxTag ? index_[d.tag] : 0;
    if (at == 0) continue;
    const TFieldInfo& info = info_[at - 1];
    if (notes.over_limit) {
      ++notes.fields_left_out;
      continue;
    }
    const std::string_view field = std::string_view(in.data).substr(d.start, d.length);
    const size_t field_start = used;
    ClearAccumulators();
    // Most fields name their sub-fields in order: they are converted straight into the
    // record. One that goes back to an earlier sub-field, or passes the record limit, is
    // converted again through the accumulators, which put its sub-fields in order.
    if (!info.make_whole && out.dir.size() < kImpMaxFields) {
      const size_t cut = notes.text_cut;
      if (ConvertFieldInPlace(field, info, notes, out.data, used) && used <= kConvRecordLimit) {
        if (used > field_start) {
          out.dir.push_back({d.tag, static_cast<uint16_t>(field_start),
                             static_cast<uint16_t>(used - field_start)});
        }
        filled_ = 0;  // the accumulators hold nothing
        continue;
      }
      used = field_start;
      notes.text_cut = cut;
      filled_ = 0;
    }
    out.data.resize(used);
    ConvertField(field, info, notes);
    for (uint32_t left = filled_; left != 0; left &= left - 1) {
      const int id = __builtin_ctz(left);  // "@", "A" .. "Z" in that order
      const std::string& a = acc_[static_cast<size_t>(id)];
      if (out.data.size() + a.size() > kConvRecordLimit || out.dir.size() >= kImpMaxFields) {
        out.data.resize(field_start);
        notes.over_limit = true;
        ++notes.fields_left_out;
        break;
      }
      if (id != 0) {
        out.data.push_back('^');
        out.data.push_back(static_cast<char>('@' + id));
      }
      out.data.append(a);
    }
    if (!notes.over_limit && out.data.size() > field_start) {
      out.dir.push_back({d.tag, static_cast<uint16_t>(field_start),
                         static_cast<uint16_t>(out.data.size() - field_start)});
    }
    used = out.data.size();
  }
  out.data.resize(used);
  ClearAccumulators();
  return true;
}

}  // namespace orv
