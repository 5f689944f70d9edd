/*
 * Exposes VB-style conversion and text functions to SQL on a SQLite connection, computing each
 * result from its sqlite3_value arguments. Most functions read an argument through leer into a
 * Variant, hand it to the vb:: conversion of the same name and write the answer back with texto or
 * resultado. envolver catches a raised ErrorVB and turns it into a SQLite error text. Hot paths
 * work on the raw value and skip the Variant: UCASE and LCASE on ASCII text, and CINT, CLNG and
 * CDBL on numbers or number texts. registrarFuncionesJet binds every function to its SQL name and
 * argument count.
 */
#include "db/funciones_sql.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <optional>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/plegado.h"
#include "db/tipos_columna.h"

namespace db {
namespace {

// Maps a SQLite value to a Variant by its storage class; anything other than null, integer or
// real, text or blob, is read as UTF-16 text.
Variant leer(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Variant::nulo();
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      // Integers that fit 32 bits stay integral and wider ones become doubles, e.g. 3000000000
      // comes back as the double 3000000000.0.
      if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int32_t>(i));
      return Variant(static_cast<double>(i));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
    default: {
      const void* p = sqlite3_value_text16(v);
      const int bytes = sqlite3_value_bytes16(v);
      // bytes16 counts bytes, so halving it gives the number of UTF-16 code units; the text is
      // fetched before its byte count, as SQLite measures the form last converted to.
      return Variant(QString::fromUtf16(static_cast<const char16_t*>(p), bytes / 2));
    }
  }
}

// The length in bytes is twice the UTF-16 units, and SQLITE_TRANSIENT makes SQLite copy the text,
// since the QString may be gone before SQLite reads it.
void texto(sqlite3_context* ctx, const QString& s) {
  sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

// Writes a ValorSql as the result according to its tipo tag, reading only the member that tag
// selects.
void resultado(sqlite3_context* ctx, const ValorSql& v) {
  switch (v.tipo) {
    case ValorSql::Nulo: sqlite3_result_null(ctx); break;
    case ValorSql::Entero: sqlite3_result_int64(ctx, v.i); break;
    case ValorSql::Real: sqlite3_result_double(ctx, v.d); break;
    case ValorSql::Texto: texto(ctx, v.s); break;
  }
}

// Packs the error as "[[number]] description", e.g. number 5 with "Invalid procedure call or
// argument" becomes "[[5]] Invalid procedure call or argument".
void error(sqlite3_context* ctx, const ErrorVB& e) {
  const QByteArray m = QStringLiteral("[[%1]] %2").arg(e.numero()).arg(e.descripcion()).toUtf8();
  sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

bool esNulo(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// A text value that holds a date: canonical stored dates and the program's date texts.
std::optional<QDateTime> fechaDe(const Variant& v) {
  // Texts are parsed as dates and numbers go through CDate; a number CDate rejects yields no date
  // rather than an error, so Format falls back to plain text.
  if (v.esTexto()) return vb::leerFecha(v.texto());
  if (v.esNumero()) {
    try {
      return vb::CDate(v);
    } catch (const ErrorVB&) {
    }
  }
  return std::nullopt;
}

// Access's date format codes: d dd m mm yyyy yy h hh n nn s ss ("mm" after an hour means minutes).
QString formatoFecha(const QDateTime& f, const QString& formato) {
  QString r;
  // Set right after an hour code, so the next "m" run reads as minutes; literals in between don't
  // clear it, because they skip the assignment below.
  bool trasHora = false;
  for (int i = 0; i < formato.size();) {
    const QChar c = formato.at(i).toLower();
    int n = 1;
    while (i + n < formato.size() && formato.at(i + n).toLower() == c) ++n;
    auto dos = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    if (c == QLatin1Char('d')) {
      r += n >= 2 ? dos(f.date().day()) : QString::number(f.date().day());
    } else if (c == QLatin1Char('m') && trasHora) {
      r += n >= 2 ? dos(f.time().minute()) : QString::number(f.time().minute());
    } else if (c == QLatin1Char('m')) {
      r += n >= 2 ? dos(f.date().month()) : QString::number(f.date().month());
    } else if (c == QLatin1Char('y')) {
      // Three or more y's print the whole year; one or two print its last two digits zero-padded,
      // e.g. a year ending in 7 under "yy" gives "07".
      r += n >= 3 ? QString::number(f.date().year()) : dos(f.date().year() % 100);
    } else if (c == QLatin1Char('h')) {
      r += n >= 2 ? dos(f.time().hour()) : QString::number(f.time().hour());
    } else if (c == QLatin1Char('n')) {
      r += n >= 2 ? dos(f.time().minute()) : QString::number(f.time().minute());
    } else if (c == QLatin1Char('s')) {
      r += n >= 2 ? dos(f.time().second()) : QString::number(f.time().second());
    } else {
      // Any other run is copied as is; e.g. "dd/mm hh:mm" for day 5, month 3, 14:07 gives "05/03
      // 14:07", the ":" leaving trasHora set so the last "mm" is minutes.
      r += formato.mid(i, n);
      i += n;
      continue;
    }
    trasHora = c == QLatin1Char('h');
    i += n;
  }
  return r;
}

template <typename F>
void envolver(sqlite3_context* ctx, F f) {
  try {
    f();
  } catch (const ErrorVB& e) {
    error(ctx, e);
  }
}

// Plain ASCII text folded byte by byte, straight into the result; false (nothing done) for
// any other value, which goes the general way.
bool plegarAscii(sqlite3_context* ctx, sqlite3_value* v, bool mayusculas) {
  // Only a TEXT value qualifies; numbers and blobs take the Variant path so CStr formats them.
  if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
  const auto* p = sqlite3_value_text(v);
  const int n = sqlite3_value_bytes(v);
  for (int i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  char* r = static_cast<char*>(sqlite3_malloc(n + 1));
  if (!r) {
    sqlite3_result_error_nomem(ctx);
    return true;
  }
  for (int i = 0; i < n; ++i) {
    const char c = static_cast<char>(p[i]);
    // An ASCII letter and its other case differ by 32, e.g. 'a' is 0x61 and 'A' is 0x41.
    if (mayusculas) r[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    else r[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  r[n] = 0;
  // Ownership of r passes to SQLite, which frees it with sqlite3_free; the length n leaves out the
  // terminator written above.
  sqlite3_result_text(ctx, r, n, sqlite3_free);
  return true;
}

// A number read straight from the value, as CDbl reads it: integers, reals and texts (their
// UTF-8, without an intermediate string). Raises as CDbl does; nothing for other values.
std::optional<double> numeroDirecto(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: errores::lanzar(errores::kUsoInvalidoDeNull);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      double d = 0;
      // Text is parsed from its UTF-8 bytes; a non-number raises kTiposIncompatibles and one out
      // of range raises kDesbordamiento.
      switch (vb::leerNumero(p, sqlite3_value_bytes(v), d)) {
        case vb::LecturaNumero::NoEsNumero: errores::lanzar(errores::kTiposIncompatibles);
        case vb::LecturaNumero::FueraDeRango: errores::lanzar(errores::kDesbordamiento);
        case vb::LecturaNumero::Numero: return d;
      }
      return d;
    }
    // Blobs give no number, and the caller then uses the general conversion.
    default: return std::nullopt;
  }
}

// CINT and CLNG: an integer in range as it is, anything else rounded halves to even.
template <typename T>
void enteroDirecto(sqlite3_context* ctx, sqlite3_value* v, T (*general)(const Variant&)) {
  envolver(ctx, [&] {
    // An integer is range-checked but not rounded; e.g. CINT of 40000 raises kDesbordamiento,
    // since int16_t ends at 32767.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) errores::lanzar(errores::kDesbordamiento);
      return sqlite3_result_int64(ctx, i);
    }
    if (auto d = numeroDirecto(v)) {
      const double r = vb::redondearPar(*d);
      // The negated test also raises for NaN, which fails both comparisons.
      if (!(r >= std::numeric_limits<T>::min() && r <= std::numeric_limits<T>::max())) errores::lanzar(errores::kDesbordamiento);
      return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    }
    // Only values numeroDirecto does not read (blobs) reach the general conversion.
    sqlite3_result_int64(ctx, general(leer(v)));
  });
}

void fUcase(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Null in gives Null out, before any fast path.
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  // ASCII text is folded directly; any other text goes through CStr and Qt's Unicode toUpper.
  if (plegarAscii(ctx, a[0], true)) return;
  envolver(ctx, [&] { texto(ctx, vb::CStr(leer(a[0])).toUpper()); });
}
void fLcase(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  if (plegarAscii(ctx, a[0], false)) return;
  envolver(ctx, [&] { texto(ctx, vb::CStr(leer(a[0])).toLower()); });
}
// The comparison form of a text (see plegado.h); numbers compare by their text. With a
// second argument (LIKE), trailing spaces are kept.
void fPlegar(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  const auto* p = sqlite3_value_text(a[0]);
  int bytes = sqlite3_value_bytes(a[0]);
  // With one argument trailing spaces are cut, e.g. "ab  " of 4 bytes keeps 2; with two they stay.
  if (n == 1)
    while (bytes > 0 && p[bytes - 1] == ' ') --bytes;
  auto* r = static_cast<char*>(sqlite3_malloc(bytes + 1));
  if (r == nullptr) return sqlite3_result_error_nomem(ctx);
  // Folding keeps the byte length, so the result has exactly bytes bytes and needs no resizing.
  plegarUtf8(p, bytes, reinterpret_cast<unsigned char*>(r));
  sqlite3_result_text(ctx, r, bytes, sqlite3_free);
}
void fIsNumeric(sqlite3_context* ctx, int, sqlite3_value** a) {
  bool numerico;
  // Text is tested straight from its UTF-8; only blobs go through a Variant.
  switch (sqlite3_value_type(a[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: numerico = true; break;
    case SQLITE_NULL: numerico = false; break;
    case SQLITE_TEXT:
      numerico = vb::esTextoNumerico(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), sqlite3_value_bytes(a[0]));
      break;
    default: numerico = vb::IsNumeric(leer(a[0]));
  }
  // True is -1 and False 0, as VB represents Booleans.
  sqlite3_result_int(ctx, numerico ? -1 : 0);
}
void fIsNull(sqlite3_context* ctx, int, sqlite3_value** a) { sqlite3_result_int(ctx, esNulo(a[0]) ? -1 : 0); }
void fCstr(sqlite3_context* ctx, int, sqlite3_value** a) {
  envolver(ctx, [&] { texto(ctx, vb::CStr(leer(a[0]))); });
}
// An operand of Jet's "&": Null is empty text, a number its text form ("5", not "5.0").
void fAmp(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Unlike UCASE or LEN, Null does not propagate here.
  if (esNulo(a[0])) return texto(ctx, QString());
  envolver(ctx, [&] { texto(ctx, vb::CStr(leer(a[0]))); });
}
void fCint(sqlite3_context* ctx, int, sqlite3_value** a) { enteroDirecto<int16_t>(ctx, a[0], vb::CInt); }
void fClng(sqlite3_context* ctx, int, sqlite3_value** a) { enteroDirecto<int32_t>(ctx, a[0], vb::CLng); }
void fCdbl(sqlite3_context* ctx, int, sqlite3_value** a) {
  envolver(ctx, [&] {
    // The direct reading is used when it applies, the Variant path otherwise (blobs).
    if (auto d = numeroDirecto(a[0])) return sqlite3_result_double(ctx, *d);
    sqlite3_result_double(ctx, vb::CDbl(leer(a[0])));
  });
}
void fCsng(sqlite3_context* ctx, int, sqlite3_value** a) {
  envolver(ctx, [&] { sqlite3_result_double(ctx, vb::CSng(leer(a[0]))); });
}
void fCbool(sqlite3_context* ctx, int, sqlite3_value** a) {
  envolver(ctx, [&] { sqlite3_result_int(ctx, vb::CBool(leer(a[0])) ? -1 : 0); });
}
void fCdate(sqlite3_context* ctx, int, sqlite3_value** a) {
  // The date goes back to SQL as the text textoFechaCanonica gives.
  envolver(ctx, [&] { texto(ctx, textoFechaCanonica(vb::CDate(leer(a[0])))); });
}
void fNz(sqlite3_context* ctx, int n, sqlite3_value** a) {
  // A non-Null value is returned with its own type; with a second argument, Null is replaced by
  // that argument untouched, even if it is Null too.
  if (!esNulo(a[0])) return sqlite3_result_value(ctx, a[0]);
  if (n > 1) return sqlite3_result_value(ctx, a[1]);
  // Without a replacement Null becomes empty text; SQLITE_STATIC is enough since the literal
  // outlives the call.
  sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}
void fVal(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  const Variant v = leer(a[0]);
  // A number is its own value and keeps its SQLite type.
  if (v.esNumero()) return sqlite3_result_value(ctx, a[0]);
  QString s = v.texto();
  // Every space is removed first, so " 1 2 3" reads as 123.
  s.remove(QLatin1Char(' '));
  int fin = 0;
  // Grows the prefix one character at a time while it is numeric or a lone sign; e.g. "12kg" stops
  // at fin 2 once "12k" fails, giving 12.
  while (fin < s.size()) {
    const QString prefijo = s.left(fin + 1);
    if (!vb::esTextoNumerico(prefijo) && !(prefijo == QLatin1String("-") || prefijo == QLatin1String("+"))) break;
    ++fin;
  }
  const QString numero = s.left(fin);
  // A prefix that is empty or only a sign gives 0.
  sqlite3_result_double(ctx, vb::esTextoNumerico(numero) ? numero.toDouble() : 0.0);
}
void fLen(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] { sqlite3_result_int(ctx, static_cast<int>(vb::CStr(leer(a[0])).size())); });
}
void fTrim(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] { texto(ctx, vb::Trim(vb::CStr(leer(a[0])))); });
}
void fLeft(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] { texto(ctx, vb::Left(vb::CStr(leer(a[0])), vb::CLng(leer(a[1])))); });
}
void fRight(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] { texto(ctx, vb::Right(vb::CStr(leer(a[0])), vb::CLng(leer(a[1])))); });
}
void fMid(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] {
    const int inicio = vb::CLng(leer(a[1]));
    // A start below 1 raises error 5 before the text is read.
    if (inicio < 1) errores::lanzar(5, QStringLiteral("Invalid procedure call or argument"));
    // Without a third argument -1 is passed as the length.
    texto(ctx, vb::Mid(vb::CStr(leer(a[0])), inicio, n > 2 ? vb::CLng(leer(a[2])) : -1));
  });
}
void fFormat(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (esNulo(a[0])) return sqlite3_result_null(ctx);
  envolver(ctx, [&] {
    const Variant v = leer(a[0]);
    // A Null or absent format means no format, giving the value's CStr text.
    const QString formato = n > 1 && !esNulo(a[1]) ? vb::CStr(leer(a[1])) : QString();
    if (formato.isEmpty()) return texto(ctx, vb::CStr(v));
    // A format counts as a date format if it has d, y, h, s or n, or an m run next to "/" or "-";
    // e.g. "mm/yy" and "hh:mm" do, "0.00" does not.
    const bool deFecha = formato.contains(QRegularExpression(QStringLiteral("[dDyYhHsSnN]|^[mM]+[/\\-]|[/\\-][mM]")));
    if (deFecha) {
      // A date format on a value that is no date yields its plain text, not an error.
      if (auto f = fechaDe(v)) return texto(ctx, formatoFecha(*f, formato));
      return texto(ctx, vb::CStr(v));
    }
    if (vb::IsNumeric(v) && !formato.isEmpty()) {
      const int punto = formato.indexOf(QLatin1Char('.'));
      // The decimals are the characters after the first "."; e.g. "0.00" gives 4 - 1 - 1 = 2, so 3
      // prints as "3.00".
      const int decimales = punto < 0 ? 0 : static_cast<int>(formato.size() - punto - 1);
      return texto(ctx, QString::number(vb::CDbl(v), 'f', decimales));
    }
    texto(ctx, vb::CStr(v));
  });
}
void fConv(sqlite3_context* ctx, int, sqlite3_value** a) {
  envolver(ctx, [&] {
    // The arguments are the column's ClaseTipo as an integer, its length, its name and the value,
    // all passed on to convertirParaColumna.
    const auto clase = static_cast<ClaseTipo>(sqlite3_value_int(a[0]));
    const int longitud = sqlite3_value_int(a[1]);
    const QString columna = leer(a[2]).texto();
    resultado(ctx, convertirParaColumna(leer(a[3]), clase, longitud, columna));
  });
}

}  // namespace

int registrarFuncionesJet(sqlite3* db) {
  struct Funcion {
    const char* nombre;
    int argumentos;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
  };
  // nz, jet_mid, jet_format and jet_plegar appear twice, once per argument count; SQLite keeps one
  // function per name and count and calls the one that matches.
  static const Funcion funciones[] = {
      {"ucase", 1, fUcase},   {"lcase", 1, fLcase},        {"isnumeric", 1, fIsNumeric}, {"jet_isnull", 1, fIsNull},
      {"cstr", 1, fCstr},     {"cint", 1, fCint},          {"clng", 1, fClng},           {"cdbl", 1, fCdbl},
      {"csng", 1, fCsng},     {"cbool", 1, fCbool},        {"cdate", 1, fCdate},         {"nz", 1, fNz},
      {"nz", 2, fNz},         {"val", 1, fVal},            {"len", 1, fLen},             {"jet_trim", 1, fTrim},
      {"jet_left", 2, fLeft}, {"jet_right", 2, fRight},    {"jet_mid", 2, fMid},         {"jet_mid", 3, fMid},
      {"jet_format", 1, fFormat}, {"jet_format", 2, fFormat}, {"jet_conv", 4, fConv},
      {"jet_plegar", 1, fPlegar}, {"jet_plegar", 2, fPlegar},
      {"jet_amp", 1, fAmp}};
  for (const auto& f : funciones) {
    // SQLITE_DETERMINISTIC lets SQLite use these calls in index expressions and evaluate constant
    // calls once.
    const int rc = sqlite3_create_function_v2(db, f.nombre, f.argumentos, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.f,
                                              nullptr, nullptr, nullptr);
    // Stops at the first failure and returns its code; functions registered before it stay
    // registered.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace db
