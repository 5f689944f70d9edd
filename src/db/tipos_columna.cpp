/*
 * Translates between a column's declared SQLite type and the values this program holds.
 * clasificarTipo reduces the declared type text to a ClaseTipo and a text length, and tipoAdo
 * turns that class into the field-type number shown to callers. convertirParaColumna shapes a
 * Variant into the ValorSql written for that class, raising type-mismatch or too-small errors,
 * while variantDe turns a stored ValorSql back into a Variant of the class, keeping the value's
 * own storage form when it does not fit. convertirParaComparar follows the same rules but falls
 * back instead of raising, and a live RecorteTextos turns over-long text from an error into a
 * reported cut.
 */
#include "db/tipos_columna.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <optional>

#include "core/conversiones.h"
#include "core/errores.h"

namespace db {

// Case-insensitive lookup by column name; null when absent, first match when names repeat.
const InfoColumna* InfoTabla::columna(const QString& n) const {
  for (const auto& c : columnas)
    if (c.nombre.compare(n, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

ClaseTipo clasificarTipo(const QString& tipoDeclarado, int* longitud) {
  // Upper-cased so that each substring test below ignores case.
  const QString t = tipoDeclarado.trimmed().toUpper();
  if (longitud) {
    *longitud = 0;
    // Only a single whole number in parentheses counts, and only for text types: VARCHAR(50) gives
    // 50, while DECIMAL(10,2) and INT(11) give 0.
    static const QRegularExpression re(QStringLiteral("\\(\\s*([0-9]+)\\s*\\)"));
    if (auto m = re.match(t); m.hasMatch() && (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))))
      *longitud = m.captured(1).toInt();
  }
  if (t.isEmpty()) return ClaseTipo::Desconocido;
  // Order matters because the tests are substring checks: LONGTEXT, MEMO and CLOB come before the
  // TEXT of plain text, and SMALLINT before the INT of Largo; BIGINT and INTEGER reach Largo,
  // DATETIME reaches Fecha, NVARCHAR(20) reaches Texto.
  if (t.startsWith(QLatin1String("LONGTEXT")) || t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("CLOB")))
    return ClaseTipo::TextoLargo;
  if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))) return ClaseTipo::Texto;
  // BIT and BOOL count only as prefixes, YESNO anywhere in the name.
  if (t.contains(QLatin1String("YESNO")) || t.startsWith(QLatin1String("BIT")) || t.startsWith(QLatin1String("BOOL")))
    return ClaseTipo::Booleano;
  if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) return ClaseTipo::Fecha;
  if (t.contains(QLatin1String("CURRENCY")) || t.contains(QLatin1String("MONEY"))) return ClaseTipo::Moneda;
  if (t.contains(QLatin1String("SMALLINT")) || t.contains(QLatin1String("SHORT")) || t.contains(QLatin1String("BYTE")))
    return ClaseTipo::Entero;
  if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("LONG")) || t.contains(QLatin1String("COUNTER")))
    return ClaseTipo::Largo;
  if (t.contains(QLatin1String("SINGLE"))) return ClaseTipo::Simple;
  if (t.contains(QLatin1String("DOUBLE")) || t.contains(QLatin1String("FLOAT")) || t.contains(QLatin1String("REAL")))
    return ClaseTipo::Doble;
  if (t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL"))) return ClaseTipo::Decimal;
  // A type matching none of the tests, such as BLOB, is Desconocido.
  return ClaseTipo::Desconocido;
}

// The numbers match the TipoCampo values of the recordset header; Desconocido is reported as text.
int tipoAdo(ClaseTipo clase) {
  switch (clase) {
    case ClaseTipo::Texto: return 202;
    case ClaseTipo::TextoLargo: return 203;
    case ClaseTipo::Entero: return 2;
    case ClaseTipo::Largo: return 3;
    case ClaseTipo::Simple: return 4;
    case ClaseTipo::Doble: return 5;
    case ClaseTipo::Moneda: return 6;
    case ClaseTipo::Decimal: return 131;
    case ClaseTipo::Booleano: return 11;
    case ClaseTipo::Fecha: return 7;
    case ClaseTipo::Desconocido: return 202;
  }
  return 202;
}

QString textoFechaCanonica(const QDateTime& f) {
  // A time of exactly midnight is written as the date alone, in the form yyyy-MM-dd.
  if (f.time() == QTime(0, 0)) return f.date().toString(QStringLiteral("yyyy-MM-dd"));
  return f.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Builds the mismatch error from the value's text, cut to 80 characters; a value CStr refuses,
// such as Null, is shown as Null.
[[noreturn]] void noConvierte(const Variant& v, const QString& columna) {
  QString valor;
  try {
    valor = vb::CStr(v);
  } catch (const ErrorVB&) {
    valor = QStringLiteral("Null");
  }
  throw ErrorVB(kErrorTipoDatos, QStringLiteral("Data type mismatch: the value '%1' does not convert to the type of column %2.")
                                     .arg(valor.left(80), columna));
}

// A number written as text, or nothing.
std::optional<double> numeroDeTexto(const QString& s) {
  if (!vb::esTextoNumerico(s)) return std::nullopt;
  bool ok = false;
  const double d = vb::Trim(s).toDouble(&ok);
  // A non-finite result is refused, so no infinity or NaN reaches a column.
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

ValorSql enteroEnRango(double d, int64_t minimo, int64_t maximo, const Variant& v, const QString& columna) {
  // Rounds before the range test, so the limits apply to the whole number that is stored, and the
  // negated test also refuses NaN: for Entero, 32767.4 gives 32767 and 40000 raises a mismatch.
  const double r = vb::redondearPar(d);
  if (!(r >= static_cast<double>(minimo) && r <= static_cast<double>(maximo))) noConvierte(v, columna);
  return ValorSql::entero(static_cast<int64_t>(r));
}

// The number a value stands for when written into a numeric column.
double numeroDe(const Variant& v, const QString& columna) {
  switch (v.tipo()) {
    // True is -1, as boolean columns store it.
    case TipoVariant::Booleano: return v.booleano() ? -1 : 0;
    case TipoVariant::Texto: {
      auto d = numeroDeTexto(v.texto());
      if (!d) noConvierte(v, columna);
      return *d;
    }
    // Every other type goes through CDbl; one it cannot convert becomes a data-type mismatch
    // naming the column.
    default:
      try {
        return vb::CDbl(v);
      } catch (const ErrorVB&) {
        noConvierte(v, columna);
      }
  }
}

std::optional<QDateTime> fechaDe(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Fecha: return v.fecha();
    case TipoVariant::Texto: return vb::leerFecha(v.texto());
    // A boolean is never taken as a date.
    case TipoVariant::Booleano: return std::nullopt;
    default:
      // Numbers convert through CDate; other types, and numbers CDate refuses, give no date.
      if (!v.esNumero()) return std::nullopt;
      try {
        return vb::CDate(v);
      } catch (const ErrorVB&) {
        return std::nullopt;
      }
  }
}

// Points at the callback of the live RecorteTextos; null means over-long text raises an error
// instead of being cut.
const std::function<void(const QString&)>* recorte = nullptr;

// The file keeps text as UTF-8, which has no form for half of a surrogate pair: such a
// text would be stored changed, so it is refused instead.
void exigirTextoAlmacenable(const QString& s, const QString& col) {
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    if (!c.isSurrogate()) continue;
    // A high surrogate followed by a low one is a valid pair, and both are skipped; a lone low
    // surrogate at index 2 is reported at position 3.
    if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    throw ErrorVB(kErrorTipoDatos, QStringLiteral("Data type mismatch: the value for column %1 holds an unpaired surrogate "
                                                  "(U+%2 at position %3), which the database cannot store.")
                                       .arg(col)
                                       .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                       .arg(i + 1));
  }
}

}  // namespace

RecorteTextos::RecorteTextos(std::function<void(const QString&)> avisar) {
  // One callback serves the whole process: constructing another RecorteTextos replaces it, and
  // destroying any of them turns cutting off.
  static std::function<void(const QString&)> activa;
  activa = std::move(avisar);
  recorte = &activa;
}

RecorteTextos::~RecorteTextos() { recorte = nullptr; }

ValorSql convertirParaColumna(const Variant& v, ClaseTipo clase, int longitud, const QString& col) {
  // Null and Empty store NULL, except in a boolean column, where they store 0 (False).
  if (v.esNulo() || v.esVacio()) {
    if (clase == ClaseTipo::Booleano) return ValorSql::entero(0);
    return ValorSql::nulo();
  }
  switch (clase) {
    // An undeclared type stores the value in its own storage form.
    case ClaseTipo::Desconocido: return valorSqlDe(v);
    case ClaseTipo::Texto:
    case ClaseTipo::TextoLargo: {
      const QString s = vb::CStr(v);
      exigirTextoAlmacenable(s, col);
      // Length 0 means no limit. A longer text is cut to the declared length while a RecorteTextos
      // is live, which is told the length and the first 40 characters; without one it raises the
      // too-small error.
      if (longitud > 0 && s.size() > longitud && recorte) {
        (*recorte)(QStringLiteral("Texto de %1 caracteres recortado a %2 para la columna %3: %4")
                       .arg(s.size())
                       .arg(longitud)
                       .arg(col, s.left(40)));
        return ValorSql::texto(s.left(longitud));
      }
      if (longitud > 0 && s.size() > longitud)
        throw ErrorVB(kErrorCampoPequeno, QStringLiteral("The field is too small to accept the amount of data you attempted "
                                                         "to add: column %1 holds %2 characters, the value has %3.")
                                              .arg(col)
                                              .arg(longitud)
                                              .arg(s.size()));
      return ValorSql::texto(s);
    }
    case ClaseTipo::Booleano: {
      // Booleans store -1 for True and 0 for False.
      if (v.tipo() == TipoVariant::Booleano) return ValorSql::entero(v.booleano() ? -1 : 0);
      if (v.esTexto()) {
        const QString t = vb::Trim(v.texto());
        // Blank text is False; True, Yes and On and False, No and Off are read in any case; other
        // text must be a number, nonzero meaning True: "2" stores -1, "maybe" raises a mismatch.
        if (t.isEmpty()) return ValorSql::entero(0);
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0)
          return ValorSql::entero(-1);
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("Off"), Qt::CaseInsensitive) == 0)
          return ValorSql::entero(0);
      }
      return ValorSql::entero(numeroDe(v, col) != 0 ? -1 : 0);
    }
    case ClaseTipo::Fecha: {
      // Blank text clears a date column; other values are stored as canonical date text.
      if (v.esTexto() && vb::Trim(v.texto()).isEmpty()) return ValorSql::nulo();
      auto f = fechaDe(v);
      if (!f) noConvierte(v, col);
      return ValorSql::texto(textoFechaCanonica(*f));
    }
    case ClaseTipo::Entero:
    case ClaseTipo::Largo:
    case ClaseTipo::Simple:
    case ClaseTipo::Doble:
    case ClaseTipo::Moneda:
    case ClaseTipo::Decimal: {
      // Blank text clears a numeric column rather than failing.
      if (v.esTexto() && vb::Trim(v.texto()).isEmpty()) return ValorSql::nulo();
      // Integer Variants into Entero or Largo columns go straight to the range test: 70000 into
      // Entero raises a mismatch.
      if (clase == ClaseTipo::Entero && (v.tipo() == TipoVariant::Entero || v.tipo() == TipoVariant::Largo))
        return enteroEnRango(static_cast<double>(v.entero64()), -32768, 32767, v, col);
      if (clase == ClaseTipo::Largo && (v.tipo() == TipoVariant::Entero || v.tipo() == TipoVariant::Largo))
        return enteroEnRango(static_cast<double>(v.entero64()), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), v, col);
      // A currency Variant holds ten-thousandths in entero64, so 12345 stores 1.2345.
      if (v.tipo() == TipoVariant::Moneda && clase != ClaseTipo::Entero && clase != ClaseTipo::Largo)
        return ValorSql::real(static_cast<double>(v.entero64()) / 10000.0);
      const double d = numeroDe(v, col);
      if (clase == ClaseTipo::Entero) return enteroEnRango(d, -32768, 32767, v, col);
      if (clase == ClaseTipo::Largo)
        return enteroEnRango(d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v, col);
      // Currency keeps four decimal places: 1.23456 becomes 12345.6, rounds to 12346 and stores
      // 1.2346.
      if (clase == ClaseTipo::Moneda) return ValorSql::real(std::nearbyint(d * 10000.0) / 10000.0);
      // Single passes through float, so the stored double carries only single precision.
      if (clase == ClaseTipo::Simple) return ValorSql::real(static_cast<double>(static_cast<float>(d)));
      // A whole Decimal below 9e15 in magnitude stores as an integer, so 42.0 stores 42; any other
      // Decimal stores as real.
      if (clase == ClaseTipo::Decimal && d == std::trunc(d) && std::fabs(d) < 9e15) return ValorSql::entero(static_cast<int64_t>(d));
      return ValorSql::real(d);
    }
  }
  return valorSqlDe(v);
}

// Shapes a value for comparison with a column: dates and booleans take their stored form, and text
// columns compare with the value's text; other classes, and any conversion that raises, fall back
// to the plain storage form.
ValorSql convertirParaComparar(const Variant& v, ClaseTipo clase) {
  try {
    switch (clase) {
      case ClaseTipo::Fecha:
      case ClaseTipo::Booleano: return convertirParaColumna(v, clase, 0, QString());
      case ClaseTipo::Texto:
      case ClaseTipo::TextoLargo:
        if (v.esNulo() || v.esVacio()) return valorSqlDe(v);
        return ValorSql::texto(vb::CStr(v));
      default: return valorSqlDe(v);
    }
  } catch (const ErrorVB&) {
    return valorSqlDe(v);
  }
}

ValorSql valorSqlDe(const Variant& v) {
  switch (v.tipo()) {
    case TipoVariant::Vacio:
    case TipoVariant::Nulo: return ValorSql::nulo();
    // Storage form by Variant type: booleans -1 or 0, currency scaled from ten-thousandths,
    // Decimal parsed from its text, dates as canonical text.
    case TipoVariant::Booleano: return ValorSql::entero(v.booleano() ? -1 : 0);
    case TipoVariant::Entero:
    case TipoVariant::Largo: return ValorSql::entero(v.entero64());
    case TipoVariant::Simple:
    case TipoVariant::Doble: return ValorSql::real(v.doble());
    case TipoVariant::Moneda: return ValorSql::real(static_cast<double>(v.entero64()) / 10000.0);
    case TipoVariant::Decimal: return ValorSql::real(v.texto().toDouble());
    case TipoVariant::Fecha: return ValorSql::texto(textoFechaCanonica(v.fecha()));
    case TipoVariant::Texto: return ValorSql::texto(v.texto());
  }
  return ValorSql::nulo();
}

namespace {

Variant porAlmacenamiento(const ValorSql& v) {
  switch (v.tipo) {
    case ValorSql::Nulo: return Variant::nulo();
    case ValorSql::Entero:
      // Integers within 32-bit range become Long Variants; wider ones become Double.
      if (v.i >= std::numeric_limits<int32_t>::min() && v.i <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(v.i));
      return Variant(static_cast<double>(v.i));
    case ValorSql::Real: return Variant(v.d);
    case ValorSql::Texto: return Variant(v.s);
  }
  return Variant::nulo();
}

// Reads a stored value as a double; *ok is false only for text that is not a number.
double dobleDe(const ValorSql& v, bool* ok) {
  *ok = true;
  if (v.tipo == ValorSql::Entero) return static_cast<double>(v.i);
  if (v.tipo == ValorSql::Real) return v.d;
  auto d = numeroDeTexto(v.s);
  *ok = d.has_value();
  return d.value_or(0);
}

}  // namespace

Variant variantDe(const ValorSql& v, ClaseTipo clase) {
  // NULL reads as Null whatever the class.
  if (v.tipo == ValorSql::Nulo) return Variant::nulo();
  bool ok = true;
  switch (clase) {
    // For each class, a value that does not fit falls back to porAlmacenamiento, so a stored value
    // still reads instead of failing.
    case ClaseTipo::Desconocido: return porAlmacenamiento(v);
    case ClaseTipo::Texto:
    case ClaseTipo::TextoLargo:
      if (v.tipo == ValorSql::Texto) return Variant(v.s);
      // A number in a text column reads as its text, so integer 12 reads as "12".
      if (v.tipo == ValorSql::Entero) return Variant(QString::number(v.i));
      return Variant(vb::textoDoble(v.d));
    case ClaseTipo::Booleano: {
      const double d = dobleDe(v, &ok);
      if (!ok) return porAlmacenamiento(v);
      // Any nonzero number reads True; text that is not a number keeps its storage form.
      return Variant(d != 0);
    }
    case ClaseTipo::Fecha: {
      // Text dates are parsed and numbers go through CDate; when either fails the stored form is
      // kept.
      if (v.tipo == ValorSql::Texto) {
        if (auto f = vb::leerFecha(v.s)) return Variant(*f);
        return porAlmacenamiento(v);
      }
      try {
        return Variant(vb::CDate(Variant(v.tipo == ValorSql::Entero ? static_cast<double>(v.i) : v.d)));
      } catch (const ErrorVB&) {
        return porAlmacenamiento(v);
      }
    }
    case ClaseTipo::Entero: {
      const double d = dobleDe(v, &ok);
      // Values outside the Integer range keep their storage form, so 40000 reads as the Long
      // 40000.
      if (!ok || std::fabs(d) > 32767.5) return porAlmacenamiento(v);
      return Variant::entero(static_cast<int16_t>(vb::redondearPar(d)));
    }
    case ClaseTipo::Largo: {
      const double d = dobleDe(v, &ok);
      if (!ok || std::fabs(d) > 2147483647.0) return porAlmacenamiento(v);
      return Variant(static_cast<int32_t>(vb::redondearPar(d)));
    }
    case ClaseTipo::Simple: {
      const double d = dobleDe(v, &ok);
      if (!ok) return porAlmacenamiento(v);
      return Variant(static_cast<float>(d));
    }
    case ClaseTipo::Doble: {
      const double d = dobleDe(v, &ok);
      if (!ok) return porAlmacenamiento(v);
      return Variant(d);
    }
    case ClaseTipo::Moneda: {
      const double d = dobleDe(v, &ok);
      if (!ok) return porAlmacenamiento(v);
      return Variant::monedaDesde(d);
    }
    case ClaseTipo::Decimal: {
      // Integers become decimal text directly, without a double, so large ones keep every digit.
      if (v.tipo == ValorSql::Entero) return Variant::decimal(QString::number(v.i));
      const double d = dobleDe(v, &ok);
      if (!ok) return porAlmacenamiento(v);
      return Variant::decimal(vb::textoDoble(d));
    }
  }
  return porAlmacenamiento(v);
}

}  // namespace db
