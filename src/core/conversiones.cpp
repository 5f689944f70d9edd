/*
 * Implements the program's value conversions over Variant. Each C* function switches on the
 * variant's type, and numeric texts must pass esTextoNumerico before Qt parses them. Dates travel
 * as serial day numbers counted from fechaBase, and failures are thrown as ErrorVB through
 * errores::lanzar with the runtime's numbers. normalizarDecimal rebuilds a decimal text digit by
 * digit, so its rounding and range never pass through a double. The trimming and substring helpers
 * follow the language's 1-based, spaces-only conventions, and the Windows-1252 functions share one
 * 32-entry table for the bytes 0x80..0x9F.
 */
#include "core/conversiones.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/errores.h"

namespace vb {
namespace {

// Code points of the bytes 0x80..0x9F; the five bytes that Windows-1252 leaves undefined map
// to the C1 controls of the same value, as Windows does.
constexpr std::array<char16_t, 32> kAltos1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Shared raise of error 13 for texts that fail to parse; marked noreturn so callers need no value
// after the call.
[[noreturn]] void tiposIncompatibles() { errores::lanzar(errores::kTiposIncompatibles); }

// The serial is whole days from fechaBase plus the time as a fraction of 86400000 ms: one day
// after fechaBase at 18:00 gives 1 + 0.75 = 1.75, and one day before at 06:00 gives -1 - 0.25 =
// -1.25.
double fechaASerial(const QDateTime& f) {
  const qint64 dias = fechaBase().daysTo(f.date());
  const double fraccion = f.time().msecsSinceStartOfDay() / 86400000.0;
  // Serial numbers before day 0 keep the time as a positive fraction after the minus sign.
  return dias >= 0 ? dias + fraccion : dias - fraccion;
}

// Inverse of fechaASerial: the truncated part picks the day and the absolute fraction is always
// added as time, so -1.25 gives one day before fechaBase at 06:00. Non-finite or too large serials
// raise 6 before any date arithmetic.
QDateTime serialAFecha(double d) {
  if (!std::isfinite(d) || std::fabs(d) > 2958465.0) errores::lanzar(errores::kDesbordamiento);
  const double dias = std::trunc(d);
  const double fraccion = std::fabs(d - dias);
  const qint64 ms = std::llround(fraccion * 86400000.0);
  QDateTime f(fechaBase().addDays(static_cast<qint64>(dias)), QTime(0, 0), Qt::UTC);
  return f.addMSecs(ms);
}

}  // namespace

QDate fechaBase() { return QDate(1899, 12, 30); }

// nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5 gives 2
// and 3.5 gives 4.
double redondearPar(double d) { return std::nearbyint(d); }

// Zero is handled first so negative zero also prints "0"; 'g' with 15 digits drops trailing zeros
// and switches to an exponent, upper-cased here: 1e20 gives "1E+20".
QString textoDoble(double d) {
  if (d == 0) return QStringLiteral("0");
  QString s = QString::number(d, 'g', 15);
  s.replace(QLatin1Char('e'), QLatin1Char('E'));
  return s;
}

QString textoSimple(float f) {
  if (f == 0) return QStringLiteral("0");
  QString s = QString::number(static_cast<double>(f), 'g', 7);
  s.replace(QLatin1Char('e'), QLatin1Char('E'));
  return s;
}

// Currency is held as ten-thousandths: -12345 gives "-1.2345", 15000 gives "1.5" after trailing
// zeros are chopped, and 20000 gives "2". The magnitude is taken in unsigned arithmetic so
// negating the most negative int64 does not overflow.
QString textoMoneda(int64_t diezmilesimas) {
  const bool negativo = diezmilesimas < 0;
  const uint64_t a = negativo ? 0 - static_cast<uint64_t>(diezmilesimas) : static_cast<uint64_t>(diezmilesimas);
  QString s = QString::number(a / 10000);
  uint64_t frac = a % 10000;
  if (frac != 0) {
    // rightJustified restores the fraction's leading zeros: 50 becomes "0050", then "005", giving
    // "0.005".
    QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
    while (f.endsWith(QLatin1Char('0'))) f.chop(1);
    s += QLatin1Char('.') + f;
  }
  return negativo ? QLatin1Char('-') + s : s;
}

// A time on day 0 prints as time only, midnight as date only, anything else as both; day 0 at
// midnight therefore prints the date of fechaBase.
QString textoFecha(const QDateTime& f) {
  const bool sinHora = f.time() == QTime(0, 0);
  if (f.date() == fechaBase() && !sinHora) return f.time().toString(QLatin1String(kFormatoHora));
  if (sinHora) return f.date().toString(QLatin1String(kFormatoFechaCorta));
  return f.toString(QLatin1String(kFormatoFechaHora));
}

// Anchored, spaces only around; accepts "5.", ".5" and "1e3" but not "." alone, "1e", tabs or
// thousands separators. The empty text fails because at least one digit is required.
bool esTextoNumerico(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
  return re.match(s).hasMatch();
}

QString normalizarDecimal(const QString& entrada) {
  // The value is kept as a Decimal holds it: at most 29 integer digits (up to
  // 79228162514264337593543950335) and 28 significant digits after them, rounded halves to
  // even; beyond the integer range it overflows. Exponents are applied arithmetically so a
  // text like "1e999999999" never expands into a huge string.
  static const QLatin1String kMaximo("79228162514264337593543950335");
  QString s = Trim(entrada);
  bool negativo = false;
  if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) {
    negativo = s.startsWith(QLatin1Char('-'));
    s.remove(0, 1);
  }
  qint64 exponente = 0;
  // The exponent is split off first so the checks below see only digits and one point; "1e" or
  // "1e+" with no digits raises 13.
  const qsizetype e = s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
  if (e >= 0) {
    qsizetype i = e + 1;
    bool expNegativo = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) expNegativo = s[i++] == QLatin1Char('-');
    if (i >= s.size()) tiposIncompatibles();
    for (; i < s.size(); ++i) {
      const char16_t c = s[i].unicode();
      if (c < u'0' || c > u'9') tiposIncompatibles();
      // Digits stop accumulating once the exponent reaches one million, so a long exponent cannot
      // overflow qint64; such values then overflow or round to zero below.
      if (exponente < 1000000) exponente = exponente * 10 + (c - u'0');
    }
    if (expNegativo) exponente = -exponente;
    s.truncate(e);
  }
  // enteros counts the digits left of the point: "12.50" gives digitos "1250" and enteros 2.
  const qsizetype punto = s.indexOf(QLatin1Char('.'));
  QString digitos = s;
  qint64 enteros = s.size();
  if (punto >= 0) {
    digitos.remove(punto, 1);
    enteros = punto;
  }
  // A text with no digits, such as ".", raises 13, as does any non-digit left over, for instance a
  // second point.
  if (digitos.isEmpty()) tiposIncompatibles();
  for (QChar c : digitos)
    if (c.unicode() < u'0' || c.unicode() > u'9') tiposIncompatibles();
  enteros += exponente;
  // From here the value is 0.<digitos> x 10^enteros with a non-zero first digit.
  qsizetype ceros = 0;
  while (ceros < digitos.size() && digitos[ceros] == QLatin1Char('0')) ++ceros;
  // Trace: "0.0125e2" gives digitos "00125" and enteros 1 + 2 = 3; dropping two leading zeros
  // leaves "125" with enteros 1, that is 0.125 x 10^1 = 1.25.
  digitos.remove(0, ceros);
  enteros -= ceros;
  while (digitos.endsWith(QLatin1Char('0'))) digitos.chop(1);
  // Every all-zero input ends here, whatever its sign or exponent, so "-0.000e5" gives "0".
  if (digitos.isEmpty()) return QStringLiteral("0");
  if (enteros > 29) errores::lanzar(errores::kDesbordamiento);

  // For enteros from 1 to 28 exactly 28 digits are kept, for 29 only the integer digits, and for 0
  // or below 28 decimal places, so enteros -2 keeps 26 digits.
  const qint64 escalaMaxima = enteros > 0 ? std::max<qint64>(0, 28 - enteros) : 28;
  const qint64 conservar = enteros + escalaMaxima;  // digits at or above 10^-escalaMaxima
  if (digitos.size() > conservar) {
    // A negative count means every digit lies past the 28th decimal place, below half a unit of
    // the last kept place, so the value rounds to 0.
    if (conservar < 0) return QStringLiteral("0");
    const qsizetype k = static_cast<qsizetype>(conservar);
    const char16_t primero = digitos[k].unicode();
    bool restoNoCero = false;
    for (qsizetype i = k + 1; i < digitos.size() && !restoNoCero; ++i) restoNoCero = digitos[i] != QLatin1Char('0');
    // An exact 5 rounds up only if a non-zero digit follows it or the last kept digit is odd:
    // "125" kept to two digits stays "12", "135" becomes "14". With k 0 nothing is kept, which
    // counts as even.
    const bool ultimoImpar = k > 0 && (digitos[k - 1].unicode() - u'0') % 2 == 1;
    const bool subir = primero > u'5' || (primero == u'5' && (restoNoCero || ultimoImpar));
    digitos.truncate(k);
    // The carry turns trailing 9s into 0s; if every kept digit was 9, a leading 1 is added and
    // enteros grows, so "999" becomes "1" with one more integer digit. This is why overflow is
    // checked again below.
    if (subir) {
      qsizetype i = digitos.size() - 1;
      for (; i >= 0 && digitos[i] == QLatin1Char('9'); --i) digitos[i] = QLatin1Char('0');
      if (i >= 0) {
        digitos[i] = QChar(digitos[i].unicode() + 1);
      } else {
        digitos.prepend(QLatin1Char('1'));
        ++enteros;
      }
    }
    while (digitos.endsWith(QLatin1Char('0'))) digitos.chop(1);
    if (digitos.isEmpty()) return QStringLiteral("0");
  }
  if (enteros > 29) errores::lanzar(errores::kDesbordamiento);

  QString r;
  // With enteros 0 or below, zeros follow "0.": digitos "5" with enteros -2 gives "0.005". With
  // enteros at least the digit count, zeros are padded: "12" with enteros 4 gives "1200".
  // Otherwise the point is placed inside the digits.
  if (enteros <= 0) {
    r = QStringLiteral("0.") + QString(static_cast<qsizetype>(-enteros), QLatin1Char('0')) + digitos;
  } else if (enteros >= digitos.size()) {
    r = digitos + QString(static_cast<qsizetype>(enteros) - digitos.size(), QLatin1Char('0'));
    // Two texts of the same length compare like the numbers they hold, so a 29-digit result can be
    // checked against the maximum as text.
    if (r.size() == 29 && r > kMaximo) errores::lanzar(errores::kDesbordamiento);
  } else {
    const qsizetype n = static_cast<qsizetype>(enteros);
    if (n == 29 && digitos.left(29) > kMaximo) errores::lanzar(errores::kDesbordamiento);
    r = digitos.left(n) + QLatin1Char('.') + digitos.mid(n);
  }
  // Zero was returned earlier, so the sign never produces "-0".
  if (negativo) r.prepend(QLatin1Char('-'));
  return r;
}

// Three anchored patterns are tried in order: day/month/year, year-month-day with one separator
// repeated (the back-reference rejects "2024-01/05"), and a lone time placed on fechaBase. The day
// always comes before the month, never the reverse.
std::optional<QDateTime> leerFecha(const QString& s) {
  static const QString hora = QStringLiteral("(?:[ T]+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?");
  static const QRegularExpression dmy(QStringLiteral("^ *([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})") + hora + QStringLiteral(" *$"));
  static const QRegularExpression ymd(QStringLiteral("^ *([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})") + hora + QStringLiteral(" *$"));
  static const QRegularExpression soloHora(QStringLiteral("^ *([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))? *$"));

  // A date QDate rejects, such as a 31st of February, or a time QTime rejects, such as 25:00,
  // yields nullopt. When the hour matched, the pattern guarantees minutes too, and missing seconds
  // count as 0.
  auto armar = [](int y, int m, int d, const QString& hh, const QString& mm, const QString& ss) -> std::optional<QDateTime> {
    const QDate fecha(y, m, d);
    if (!fecha.isValid()) return std::nullopt;
    QTime t(0, 0);
    if (!hh.isEmpty()) {
      t = QTime(hh.toInt(), mm.toInt(), ss.isEmpty() ? 0 : ss.toInt());
      if (!t.isValid()) return std::nullopt;
    }
    return QDateTime(fecha, t, Qt::UTC);
  };
  if (auto m = dmy.match(s); m.hasMatch())
    return armar(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), m.captured(4), m.captured(5), m.captured(6));
  if (auto m = ymd.match(s); m.hasMatch())
    return armar(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5), m.captured(6), m.captured(7));
  if (auto m = soloHora.match(s); m.hasMatch()) {
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid()) return std::nullopt;
    return QDateTime(fechaBase(), t, Qt::UTC);
  }
  return std::nullopt;
}

// Empty gives the empty text and booleans "True"/"False"; Decimal is returned as stored, which
// Variant::decimal has already normalized.
QString CStr(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Vacio: return QString();
    case TipoVariant::Nulo: errores::lanzar(errores::kUsoInvalidoDeNull);
    case TipoVariant::Booleano: return v.booleano() ? QStringLiteral("True") : QStringLiteral("False");
    case TipoVariant::Entero:
    case TipoVariant::Largo: return QString::number(v.entero64());
    case TipoVariant::Simple: return textoSimple(static_cast<float>(v.doble()));
    case TipoVariant::Doble: return textoDoble(v.doble());
    case TipoVariant::Moneda: return textoMoneda(v.entero64());
    case TipoVariant::Decimal:
    case TipoVariant::Texto: return v.texto();
    case TipoVariant::Fecha: return textoFecha(v.fecha());
  }
  return QString();
}

// True converts to -1, the language's truth value; currency divides back, so 15000 gives 1.5; a
// date becomes its serial. A text must match esTextoNumerico (13 otherwise), and if Qt then still
// fails to parse the trimmed text, error 6 is raised.
double CDbl(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Vacio: return 0;
    case TipoVariant::Nulo: errores::lanzar(errores::kUsoInvalidoDeNull);
    case TipoVariant::Booleano: return v.booleano() ? -1 : 0;
    case TipoVariant::Entero:
    case TipoVariant::Largo: return static_cast<double>(v.entero64());
    case TipoVariant::Simple:
    case TipoVariant::Doble: return v.doble();
    case TipoVariant::Moneda: return static_cast<double>(v.entero64()) / 10000.0;
    case TipoVariant::Decimal: return v.texto().toDouble();
    case TipoVariant::Fecha: return fechaASerial(v.fecha());
    case TipoVariant::Texto: {
      if (!esTextoNumerico(v.texto())) tiposIncompatibles();
      bool ok = false;
      const double d = Trim(v.texto()).toDouble(&ok);
      if (!ok) errores::lanzar(errores::kDesbordamiento);
      return d;
    }
  }
  return 0;
}

// Range is checked on the double, so magnitudes beyond float range raise 6 instead of becoming
// infinity; smaller ones only lose precision.
float CSng(const Variant& v) {
  const double d = CDbl(v);
  if (std::fabs(d) > std::numeric_limits<float>::max()) errores::lanzar(errores::kDesbordamiento);
  return static_cast<float>(d);
}

namespace {
// Integer-like variants are range-checked as int64 without any rounding: True gives -1, and 40000
// into CInt raises 6. Every other type goes through CDbl and half-to-even rounding: 2.5 gives 2,
// and 32767.5 rounds to 32768 and overflows int16.
template <typename T>
T aEntero(const Variant& v) {
  if (v.tipo() == TipoVariant::Entero || v.tipo() == TipoVariant::Largo || v.tipo() == TipoVariant::Booleano) {
    const int64_t i = v.tipo() == TipoVariant::Booleano ? (v.booleano() ? -1 : 0) : v.entero64();
    if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) errores::lanzar(errores::kDesbordamiento);
    return static_cast<T>(i);
  }
  const double d = redondearPar(CDbl(v));
  // Written as a negated range test so NaN, for which both comparisons are false, also raises 6.
  if (!(d >= std::numeric_limits<T>::min() && d <= std::numeric_limits<T>::max()))
    errores::lanzar(errores::kDesbordamiento);
  return static_cast<T>(d);
}
}  // namespace

int16_t CInt(const Variant& v) { return aEntero<int16_t>(v); }
int32_t CLng(const Variant& v) { return aEntero<int32_t>(v); }

// "True"/"False" in any letter case, with spaces around, are read by name; everything else is
// numeric, so "0" is false, "2" true, Empty false, and other texts raise 13 through CDbl.
bool CBool(const Variant& v) {
  if (v.tipo() == TipoVariant::Booleano) return v.booleano();
  if (v.tipo() == TipoVariant::Texto) {
    const QString t = Trim(v.texto());
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  }
  return CDbl(v) != 0;
}

// A text is tried as a date first and only then as a serial, so "2" is day 2 after fechaBase while
// "2:00" is a time. Other types are taken as serials; Empty gives fechaBase at midnight.
QDateTime CDate(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Nulo: errores::lanzar(errores::kUsoInvalidoDeNull);
    case TipoVariant::Fecha: return v.fecha();
    case TipoVariant::Texto: {
      if (auto f = leerFecha(v.texto())) return *f;
      if (esTextoNumerico(v.texto())) return serialAFecha(CDbl(v));
      tiposIncompatibles();
    }
    default: return serialAFecha(CDbl(v));
  }
}

// Non-currency values go through CDbl and monedaDesde, which rounds to ten-thousandths and raises
// 6 outside the int64 range.
Variant CCur(const Variant& v) {
  if (v.tipo() == TipoVariant::Moneda) return v;
  return Variant::monedaDesde(CDbl(v));
}

// Empty and Boolean count as numeric, Null and dates do not. Texts use the same pattern CDbl
// checks, so a text that passes never raises 13 in CDbl.
bool IsNumeric(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Vacio:
    case TipoVariant::Booleano: return true;
    case TipoVariant::Nulo:
    case TipoVariant::Fecha: return false;
    case TipoVariant::Texto: return esTextoNumerico(v.texto());
    default: return true;
  }
}

// Only dates and date-shaped texts count; numbers do not, although CDate accepts them.
bool IsDate(const Variant& v) {
  if (v.tipo() == TipoVariant::Fecha) return true;
  if (v.tipo() == TipoVariant::Texto) return leerFecha(v.texto()).has_value();
  return false;
}

QString LTrim(const QString& s) {
  int i = 0;
  while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
  return s.mid(i);
}

QString RTrim(const QString& s) {
  int n = s.size();
  while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
  return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

// A negative count raises 5 with its text given here, because descripcionEstandar has no entry for
// 5; a count past the end returns the whole text.
QString Left(const QString& s, int n) {
  if (n < 0) errores::lanzar(5, QStringLiteral("Invalid procedure call or argument"));
  return s.left(n);
}

QString Right(const QString& s, int n) {
  if (n < 0) errores::lanzar(5, QStringLiteral("Invalid procedure call or argument"));
  return s.right(n);
}

// The start is 1-based: start 2 with count 3 on "abcdef" gives "bcd". A start past the end gives
// an empty text, and the default count -1 takes the rest.
QString Mid(const QString& s, int inicio1, int n) {
  if (inicio1 < 1) errores::lanzar(5, QStringLiteral("Invalid procedure call or argument"));
  return s.mid(inicio1 - 1, n);
}

// Below 0x80 and from 0xA0 to 0xFF Windows-1252 agrees with Unicode, so those code points are
// their own codes; anything else is looked up in the table and becomes '?' when absent.
int codigoAnsi(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i)
    if (kAltos1252[i] == u) return 0x80 + i;
  return '?';
}

// One byte per UTF-16 unit, so a character outside the Basic Multilingual Plane becomes two "?"
// bytes.
QByteArray aWindows1252(const QString& s) {
  QByteArray b;
  b.reserve(s.size());
  for (QChar c : s) b.append(static_cast<char>(codigoAnsi(c)));
  return b;
}

// Inverse lookup: only bytes 0x80..0x9F go through the table; every other byte is its own code
// point.
QChar caracterAnsi(unsigned char u) { return u >= 0x80 && u < 0xA0 ? QChar(kAltos1252[u - 0x80]) : QChar(u); }

// Every byte maps to exactly one character, so decoding cannot fail and the length is preserved.
QString desdeWindows1252(const QByteArray& b) {
  QString s;
  s.reserve(b.size());
  for (char ch : b) s.append(caracterAnsi(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace vb
