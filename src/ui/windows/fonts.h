#pragma once
// The program's typefaces: a plain sans face for Latin text and faces drawn for Persian,
// preferred over whatever the desktop picks (which may lack Persian glyphs or join them
// poorly).

#include <QFont>
#include <QStringList>

namespace orv {

// The installed families of the program's choice, in order of preference.
QStringList PreferredFontFamilies();

// A font for printed pages and their preview: one face with both scripts, drawn from its
// outlines without hinting. A page is drawn for the printer's resolution and shown scaled
// in the preview; glyphs hinted for one size lose their dots at another, and glyphs of a
// fallback face are shown from the first face by their numbers (the dots of "پ", "چ" and
// "ي" vanish or move: "پايگاه" reads "بانگاه").
QFont PrintFont();

}  // namespace orv
