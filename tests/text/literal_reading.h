/*
 * Reading keeps one working byte string, t_, which each public conversion fills and then rewrites
 * in place. ToServer maps each UTF-16 unit to one server byte, reorders by the mode, drops the
 * 0x01 and 0x02 markers, shapes, drops 0x03 and 0x06 and merges one byte pair. FromServer
 * reorders, marks runs in mode 0, inserts 0x03 bytes, expands two bytes into pairs and maps each
 * byte back to one unit. Reorder serves both directions: it reads to_server_, which each public
 * method sets before calling it, and it resets base_ and last_strong_ on every call.
 */
#pragma once
// The conversions to and from the server text form written the plain way, step by step as
// they are described (markers inserted in place, the next strong class found by looking
// ahead each time, every byte its own run): slow, but easy to check against the description.
// The converter, which takes stretches of bytes at once, must agree with it on any input.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/server_tables.h"
#include "text/unicode_cnv.h"

namespace orv::test::literal {

using namespace server_text;

class Reading {
 public:
  std::string ToServer(int mode, const std::u16string& text) {
    to_server_ = true;
    t_.clear();
    for (char16_t c : text) t_.push_back(static_cast<char>(TUnicodeCnv::UnicodeCharToServer(c)));
    Reorder(mode);
    // The markers go before Shape, so shaping sees neighbours with no 0x01 or 0x02 between them;
    // 0x03 and 0x06 stay through shaping and are dropped only after it.
    Erase({0x01, 0x02});
    Shape();
    Erase({0x03, 0x06});
    // The search starts again from the beginning after each replacement; every replacement
    // shortens t_ by one byte, so the loop ends.
    for (size_t at; (at = t_.find("\x91\xF3")) != std::string::npos;) t_.replace(at, 2, "\xF2");
    return t_;
  }

  std::u16string FromServer(int mode, const std::string& bytes) {
    to_server_ = false;
    t_ = bytes;
    Reorder(mode);
    if (mode == 0) MarkRightToLeftRuns();
    // Join breaks.
    for (size_t i = 0; i + 1 < t_.size(); ++i) {
      if ((kSets[B(i)] & kBreaksJoin) && (kSets[B(i + 1)] & kLetter)) {
        t_.insert(t_.begin() + static_cast<long>(i) + 1, '\x03');
        // Skipping the inserted 0x03 stops it from being tested as a break in its own right.
        ++i;
      }
    }
    // Ligatures.
    std::string split;
    for (char c : t_) {
      if (c == '\xF2') {
        split += "\xF3\x91";
      } else {
        split += c;
      }
    }
    t_.clear();
    for (char c : split) {
      if (c == '\xB7') {
        t_ += "\x90\xF3";
      } else {
        t_ += c;
      }
    }
    std::u16string out;
    for (size_t i = 0; i < t_.size(); ++i) out.push_back(TUnicodeCnv::ServerCharToUnicode(B(i)));
    return out;
  }

 private:
  uint8_t B(size_t i) const { return static_cast<uint8_t>(t_[i]); }
  // Past the end the class is base_, so the end of the text acts like the base direction.
  uint8_t ClassAt(size_t p) const { return p < t_.size() ? kClass[B(p)] : base_; }

  // The look-ahead runs only with base 2 when reading from the server; it returns the first class
  // at or below 2 after p, or 1 if there is none. In every other case it returns the last strong
  // class already seen.
  uint8_t NextStrong(size_t p) const {
    if (base_ != 2 || to_server_) return last_strong_;
    for (size_t i = p + 1; i < t_.size(); ++i) {
      if (kClass[B(i)] <= 2) return kClass[B(i)];
    }
    return 1;
  }

  // Folds classes 1, 2, 3 and 6 into 2; any other class is returned unchanged.
  static uint8_t Side(uint8_t k) { return (k == 1 || k == 2 || k == 3 || k == 6) ? 2 : k; }

  // Adjoining spans merge: with (4,2) last in the list, Append(list, 6, 1) turns it into (4,3)
  // instead of adding a new entry.
  void Append(std::vector<std::pair<size_t, size_t>>& list, size_t start, size_t n) {
    if (!list.empty() && list.back().first + list.back().second == start) {
      list.back().second += n;
    } else {
      list.push_back({start, n});
    }
  }

  // Walks t_ one class group at a time: it settles classes 3, 4, 5 and 7 from their neighbours,
  // groups neutral runs and mirrors them, and records spans. Inner spans are reversed first and
  // then outer spans. Each inner span also lies inside an outer one, so its bytes keep their order
  // while they move. For example, an outer span "ab12" with inner "12" becomes "ab21" and then
  // "12ba".
  void Reorder(int mode) {
    base_ = mode == 0 ? 0 : 2;
    size_t pos = 0;
    uint8_t prev = base_, pfn = base_;
    last_strong_ = base_ == 2 ? 1 : 0;
    std::vector<std::pair<size_t, size_t>> inner, outer;
    while (pos < t_.size()) {
      uint8_t k = kClass[B(pos)];
      size_t n = 1;
      if (k == 3) {
        if (NextStrong(pos) == 2) k = 6;
      } else if (k == 4) {
        k = (prev == 3 && ClassAt(pos + 1) == 3) ? 3 : 8;
      } else if (k == 7) {
        uint8_t a = ClassAt(pos + 1);
        if (a == 3 && NextStrong(pos) == 2) a = 6;
        k = (prev == 3 && a == 3) ? 3 : (prev == 6 && a == 6) ? 6 : 8;
      } else if (k == 5) {
        while (ClassAt(pos + n) == 5) ++n;
        if (prev == 3) {
          k = 3;
        } else if (ClassAt(pos + n) == 3 && NextStrong(pos + n - 1) != 2) {
          k = 3;
        } else {
          k = 8;
        }
      }
      // Reading from the server, a 0x01 is inserted in front of a 3 or 6 that follows a strong 1
      // or 2. The inserted byte counts as class 0 for this round, which resets last_strong_ to 0.
      // The 3 or 6 is handled on the next pass without a second insertion.
      if (!to_server_ && (k == 3 || k == 6) && (last_strong_ == 1 || last_strong_ == 2)) {
        t_.insert(t_.begin() + static_cast<long>(pos), '\x01');
        n = 1;
        k = 0;
      }
      const bool noted = k == 3 && NextStrong(pos) == 0;
      const bool neutral = k == 8;
      // A neutral run extends over classes 4, 7 and 8, and over groups of 5 unless such a group
      // leads into a 3 whose next strong class is not 2. The run then takes the folded class after
      // it if that matches the side before it; otherwise it takes base_. For example, with 2 on
      // both sides the run resolves to 2 and its bytes are mirrored.
      if (neutral) {
        uint8_t r;
        for (;;) {
          r = ClassAt(pos + n);
          if (r == 5) {
            size_t g = 0;
            while (ClassAt(pos + n + g) == 5) ++g;
            if (ClassAt(pos + n + g) == 3 && NextStrong(pos + n + g - 1) != 2) break;
            n += g;
          } else if (r == 4 || r == 7 || r == 8) {
            ++n;
          } else {
            break;
          }
        }
        if (r == 5) r = 3;
        if (r == 3 && (NextStrong(pos + n - 1) == 0 || base_ == 0)) r = 0;
        r = Side(r);
        k = Side(pfn) != r ? base_ : r;
        if (k == 2) {
          for (size_t i = pos; i < pos + n; ++i) t_[i] = static_cast<char>(kMirror[B(i)]);
        }
      }
      // Class 0 spans are recorded only under base 2; in mode 0 they stay in place.
      if (k == 0 || (k == 3 && noted)) {
        if (base_ == 2) {
          Append(inner, pos, n);
          Append(outer, pos, n);
        }
      } else if (k == 1 || k == 2) {
        Append(outer, pos, n);
      } else if (k == 3 || k == 6) {
        Append(inner, pos, n);
        Append(outer, pos, n);
      }
      // Neutral runs never change last_strong_.
      if (!neutral) {
        if (k == 1 || k == 2) {
          last_strong_ = k;
        } else if (k == 0 || noted) {
          last_strong_ = 0;
        }
      }
      prev = k;
      // A 3 noted as followed by strong 0 is passed on as 0, so a following neutral run sees side
      // 0.
      pfn = noted ? 0 : k;
      pos += n;
    }
    for (auto [s, n] : inner)
      std::reverse(t_.begin() + static_cast<long>(s), t_.begin() + static_cast<long>(s + n));
    for (auto [s, n] : outer)
      std::reverse(t_.begin() + static_cast<long>(s), t_.begin() + static_cast<long>(s + n));
  }

  void Erase(std::initializer_list<char> bytes) {
    std::string out;
    for (char c : t_) {
      if (std::find(bytes.begin(), bytes.end(), c) == bytes.end()) out += c;
    }
    t_ = out;
  }

  // Each adjacent pair (x, y) is shaped with the byte after them as lookahead, left to right. Each
  // byte is therefore rewritten first as the right member of one pair and then as the left member
  // of the next. The last pair sees 0x20 as lookahead, and the last byte is paired with a 0x20
  // that is thrown away. A text of fewer than two bytes is left unshaped.
  void Shape() {
    const size_t n = t_.size();
    if (n < 2) return;
    auto pair = [](uint8_t& x, uint8_t& y, uint8_t z) {
      if ((kSets[x] & kCanJoinPrevious) && (kSets[y] & kJoinsNext)) {
        x = kJoinedToPrevious[x];
        if (y != 0x06) y = kJoinedToNext[y];
        if (y == 0xFB && (kSets[z] & kBeforeMedial)) y = 0xFA;
      } else {
        x = kNotJoinedToPrevious[x];
        if (kSets[y] & kHasNotJoinedForm) y = kNotJoinedToNext[y];
        if (y == 0xFD && (kSets[z] & kBeforeMedial)) y = 0xFC;
      }
    };
    auto* t = reinterpret_cast<uint8_t*>(t_.data());
    for (size_t i = 0; i + 2 < n; ++i) pair(t[i], t[i + 1], t[i + 2]);
    pair(t[n - 2], t[n - 1], 0x20);
    uint8_t outside = 0x20;
    pair(t[n - 1], outside, 0x20);
  }

  // Inserts 0x01 at the start of each run of class 2 bytes or of bytes 0x80 to 0x89. If a pending
  // stretch of 0x2F or class 8 bytes comes just before the run, the insertion point moves back to
  // the start of that stretch. Nothing is inserted at position 0 or after an existing 0x01, and
  // mark advances i so that it still points at the same byte.
  void MarkRightToLeftRuns() {
    bool pending = false, in_digits = false, in_letters = false;
    size_t s = 0;
    auto mark = [&](size_t& i) {
      if (!pending) s = i;
      if (s > 0 && t_[s - 1] != '\x01') {
        t_.insert(t_.begin() + static_cast<long>(s), '\x01');
        ++i;
      }
      pending = false;
    };
    for (size_t i = 0; i < t_.size(); ++i) {
      const uint8_t b = B(i);
      if (b == 0x2F) {
        const bool digit_follows = i + 1 < t_.size() && kClass[B(i + 1)] == 3;
        if ((!in_digits || !digit_follows) && !pending) {
          pending = true;
          s = i;
        }
      } else if (kClass[b] == 2) {
        if (!in_letters) {
          mark(i);
          in_letters = true;
          in_digits = false;
        }
      } else if (b >= 0x80 && b <= 0x89) {
        if (!in_digits) {
          mark(i);
          in_digits = true;
          in_letters = false;
        }
      } else if (kClass[b] == 8) {
        if (!pending) {
          pending = true;
          s = i;
        }
      } else {
        pending = in_digits = in_letters = false;
      }
    }
  }

  std::string t_;
  bool to_server_ = false;
  // The base class, set by Reorder: 0 in mode 0 and 2 in every other mode.
  uint8_t base_ = 0;
  // The last strong class seen, which NextStrong returns when it does not look ahead.
  uint8_t last_strong_ = 0;
};

}  // namespace orv::test::literal
