#pragma once
// Whether a text the administrator typed can be kept as given: in code page 1256 (Latin names,
// passwords, addresses) or in the server text form (Persian names and texts), within the bytes
// its field holds. A value that cannot be kept as given is refused with a message that says
// why (the character the form lacks, or the field's limit); nothing is cut or replaced.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

enum class TTextForm {
  kCodePage,  // code page 1256, as typed
  kServer,    // the server text form
};

// The first character of `typed` (UTF-8) that `form` has no place for (it would become "?" or
// a blank), as UTF-8; nullopt when there is none.
std::optional<std::string> UnstorableCharacter(std::string_view typed, TTextForm form);

// The bytes `typed` takes in `form`.
size_t StoredLength(std::string_view typed, TTextForm form);

// Why `typed` cannot be kept as given in a field of `capacity` bytes in `form` (of which
// `reserved` go to a mark in front, such as the "~" of a stored Persian name): a message
// naming the field (`what`, as the window labels it), or "" when it can be kept.
std::string StorableProblem(std::string_view what, std::string_view typed, TTextForm form,
                            size_t capacity, size_t reserved = 0);

// The byte offset of the first ill-formed UTF-8 sequence in `text` (a stray or missing
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a cut end), or
// nullopt when all of it is well formed.
std::optional<size_t> InvalidUtf8At(std::string_view text);

// The number (from 1) of the line that holds byte `offset` of `text` (lines end at LF, or at
// a CR not followed by LF).
size_t LineNumberAt(std::string_view text, size_t offset);

// The two names of a stored name ("~" and the Persian name in the server text form when one
// is given, else the Latin name) in a field of `capacity` bytes: "" or the message.
std::string StoredNameProblem(std::string_view persian, std::string_view latin, size_t capacity,
                              std::string_view persian_what, std::string_view latin_what);

}  // namespace orv
