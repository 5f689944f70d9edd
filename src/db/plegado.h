// Case-insensitive text as Access compares it: every letter of Windows-1252 ignores its
// case ("Café con azúcar" equals "CAFÉ CON AZÚCAR"), while accents still count ("Cafe" is
// not "Café"). SQLite's NOCASE folds A to Z only. The layer compares the folded texts in
// the statements it runs (jet_plegar, registered on our connection only), and narrows a
// lookup first by a key that SQLite computes with its own functions, so that an index on
// that key serves lookups by name and code while the file keeps no collation or function
// of ours: the stock sqlite3 shell writes it and keeps such an index right.
#pragma once

#include <QString>

namespace db {

// The UTF-8 text with every Windows-1252 letter in upper case. Each folded letter keeps its
// length in UTF-8, so the n bytes of `utf8` become the n bytes written to `salida` (which may
// be `utf8` itself). The comparison form of "=" also drops trailing spaces, which Access ignores.
void plegarUtf8(const unsigned char* utf8, int n, unsigned char* salida);

// SQL text of the lookup key of an operand: equal texts under formaComparacion have equal keys
// (a few unequal ones share a key too, so the key only narrows). The key is the hex form of
// upper(rtrim(x)) with the UTF-8 of each lower-case letter outside A-Z made that of its capital;
// SQLite's parser nests calls only about thirty deep, too few for one replace() per letter.
// Both sides of a comparison and every index on text use this very text.
QString claveTextoSql(const QString& operandoSql);

// The replace() steps of the key, in order: (pattern, replacement), hexadecimal UTF-8.
struct PasoClave {
  const char* de;
  const char* a;
};
inline constexpr PasoClave kPasosClave[] = {
    {"C5B8", "C39F"},  // Ÿ, and ÿ below, share ß's code
    {"C3A", "C38"},    // à..ï -> À..Ï
    {"C3B", "C39"},    // ð..ÿ -> Ð..ß (÷ meets ×)
    {"C5A1", "C5A0"},  // š -> Š
    {"C593", "C592"},  // œ -> Œ
    {"C5BE", "C5BD"},  // ž -> Ž
};

}  // namespace db
