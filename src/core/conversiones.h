// The program's conversions between values and texts, in one place: the regional conventions
// (short date "dd/MM/yyyy", decimal point ".", time "HH:mm:ss"), CStr/CDbl/CInt/CLng and the
// other conversions of the point-of-sale program's language, "reads as a number", "reads as a
// date", rounding of halves to the even neighbour, and the Windows-1252 wire encoding.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/variant.h"

namespace vb {

inline constexpr const char* kFormatoFechaCorta = "dd/MM/yyyy";
inline constexpr const char* kFormatoHora = "HH:mm:ss";
inline constexpr const char* kFormatoFechaHora = "dd/MM/yyyy HH:mm:ss";

// Day 0 of the date serial numbers: 30 December 1899.
QDate fechaBase();

// Text form of a value (CStr). Null raises error 94.
QString CStr(const Variant& v);
// Numbers. A text that does not read as a number raises 13, Null raises 94; integers that do
// not fit raise 6. Halves go to the even neighbour.
double CDbl(const Variant& v);
float CSng(const Variant& v);
int16_t CInt(const Variant& v);
int32_t CLng(const Variant& v);
bool CBool(const Variant& v);
QDateTime CDate(const Variant& v);  // a text that does not read as a date raises 13
Variant CCur(const Variant& v);

// "Reads as a number": optional blanks, optional sign, digits with an optional "." and an
// optional exponent. Empty counts as a number (0); the empty text and Null do not.
bool IsNumeric(const Variant& v);
bool esTextoNumerico(const QString& s);
// "Reads as a date": a date value, or a text "dd/MM/yyyy", "yyyy-MM-dd" or "yyyy/MM/dd"
// (day and month may have one digit) optionally followed by a time "HH:mm" or "HH:mm:ss",
// or a time alone.
bool IsDate(const Variant& v);
std::optional<QDateTime> leerFecha(const QString& s);

// Round half to even, as the program's integer conversions do.
double redondearPar(double d);

// Text form of numbers as CStr writes them: up to 15 significant digits for doubles, 7 for
// singles, "E" exponents outside 1e-5 .. 1e15.
QString textoDoble(double d);
QString textoSimple(float f);
QString textoMoneda(int64_t diezmilesimas);
QString textoFecha(const QDateTime& f);
// Canonical text of a decimal number: no exponent, no leading zeros, no trailing fractional
// zeros. REQUIRES: esTextoNumerico(s).
QString normalizarDecimal(const QString& s);

// Trim as the program's language does: spaces only, not tabs or line breaks.
QString Trim(const QString& s);
QString LTrim(const QString& s);
QString RTrim(const QString& s);
QString Left(const QString& s, int n);
QString Right(const QString& s, int n);
QString Mid(const QString& s, int inicio1, int n = -1);  // 1-based start

// Windows-1252, the server's wire encoding and the "ANSI code" of a character.
QByteArray aWindows1252(const QString& s);  // unmappable characters become "?"
QString desdeWindows1252(const QByteArray& b);
int codigoAnsi(QChar c);  // 0..255; 63 ("?") for a character outside the code page
QChar caracterAnsi(unsigned char codigo);  // the Windows-1252 character of a code

}  // namespace vb
