#pragma once
// Left-to-right text inside right-to-left text.
//
// A path, a number with its unit or a Latin name put into a Persian sentence takes part in
// the sentence's reordering: "/srv/tavisk/parent/" comes out as "srv/tavisk/parent//" and a
// bracket after a number points the wrong way. Wrapped in a left-to-right isolate (U+2066
// ... U+2069) the piece is laid out on its own, left to right, and stands as one unit in the
// sentence. These helpers make that wrapping; the windows apply them where a text meets the
// right-to-left screen (messages, captions, grid cells, printed cells), never to the text
// that is stored, sent or compared.
//
// Texts are UTF-8; bytes that are not UTF-8 pass through unchanged.

#include <string>
#include <string_view>

namespace orv {

constexpr std::string_view kLeftToRightIsolate = "\u2066";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// The whole text in one left-to-right isolate; an empty text stays empty.
std::string IsolateLeftToRight(std::string_view utf8);

// Each left-to-right run of a text in its own isolate. A run begins at a Latin letter, a
// digit or a path separator followed by more of the path, takes in the signs that stand
// right before it ("-5", "./data", "#40"), and goes on up to the next right-to-left letter or
// line break; blanks, sentence signs and brackets it does not open are left out at its end.
// A run of digits and signs alone (a plain number) is left as it is: a right-to-left line
// shows it as it is. Text already inside isolates or embeddings is left as it is, so the
// function may be applied twice.
std::string IsolateLeftToRightRuns(std::string_view utf8);

}  // namespace orv
