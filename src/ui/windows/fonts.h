#pragma once
// The program's typefaces: a plain sans face for Latin text and faces drawn for Persian,
// preferred over whatever the desktop picks (which may lack Persian glyphs or join them
// poorly).

#include <QStringList>

namespace orv {

// The installed families of the program's choice, in order of preference.
QStringList PreferredFontFamilies();

}  // namespace orv
