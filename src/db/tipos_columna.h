// Column types of the point-of-sale tables and the conversions the database applies to them:
// the kind of a declared type ("TEXT(50)", "YESNO", "DATETIME", ...), the conversion of a
// value written into a column (as Access converts: "5" into a number, "True" into a Boolean,
// "07/12/2026" into a date, or a "data type mismatch" error), and the Variant kind a stored
// value reads back as. Dates are stored as text in one canonical form, "yyyy-MM-dd" for a
// date alone and "yyyy-MM-dd HH:mm:ss" with a time, so that equality with a #date# literal
// works; Booleans are stored as -1 (true) and 0 (false), as Access stores them.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/variant.h"

namespace db {

enum class ClaseTipo { Desconocido, Texto, TextoLargo, Entero, Largo, Simple, Doble, Moneda, Decimal, Booleano, Fecha };

// Errors of the layer itself, numbered as the Access provider numbers them.
constexpr int kErrorTipoDatos = -2147217913;          // data type mismatch
constexpr int kErrorFaltaParametro = -2147217904;     // no value given for a parameter
constexpr int kErrorCampoPequeno = -2147217833;       // text too long for the field
constexpr int kErrorSobranParametros = -2147217900;   // more values than placeholders

struct InfoColumna {
  QString nombre;
  QString tipoDeclarado;
  ClaseTipo clase = ClaseTipo::Desconocido;
  int longitud = 0;            // declared text length; 0 when unlimited
  bool autonumerico = false;   // INTEGER PRIMARY KEY AUTOINCREMENT
};

struct InfoTabla {
  QString nombre;
  std::vector<InfoColumna> columnas;
  const InfoColumna* columna(const QString& nombre) const;  // case-insensitive; nullptr if absent
};

// A value as stored: SQL NULL, integer, real or text.
struct ValorSql {
  enum Tipo { Nulo, Entero, Real, Texto } tipo = Nulo;
  int64_t i = 0;
  double d = 0;
  QString s;
  static ValorSql nulo() { return {}; }
  static ValorSql entero(int64_t v) { ValorSql r; r.tipo = Entero; r.i = v; return r; }
  static ValorSql real(double v) { ValorSql r; r.tipo = Real; r.d = v; return r; }
  static ValorSql texto(const QString& v) { ValorSql r; r.tipo = Texto; r.s = v; return r; }
};

ClaseTipo clasificarTipo(const QString& tipoDeclarado, int* longitud = nullptr);
int tipoAdo(ClaseTipo clase);  // TipoCampo number

// Canonical stored text of a date.
QString textoFechaCanonica(const QDateTime& f);

// While one lives, a text longer than its column is cut to fit and reported through the
// function given, instead of raising kErrorCampoPequeno (the apply pass: a received record
// must never fail forever on a width). One at a time, on the one thread.
class RecorteTextos {
 public:
  explicit RecorteTextos(std::function<void(const QString&)> avisar);
  ~RecorteTextos();
  RecorteTextos(const RecorteTextos&) = delete;
  RecorteTextos& operator=(const RecorteTextos&) = delete;
};

// Converts a value written into a column of the given kind. Raises kErrorTipoDatos when the
// value cannot convert and kErrorCampoPequeno when a text exceeds the declared length.
// nombreColumna only serves the error message.
ValorSql convertirParaColumna(const Variant& v, ClaseTipo clase, int longitud, const QString& nombreColumna);
// As above, for a comparison: converts where it can (a date text into the canonical form)
// and otherwise binds the value as it is, raising nothing.
ValorSql convertirParaComparar(const Variant& v, ClaseTipo clase);
// A value without a known column: by its own kind.
ValorSql valorSqlDe(const Variant& v);

// The Variant a stored value reads as in a column of the given kind; Desconocido reads by
// the storage class (integer -> Largo or Doble when it does not fit, real -> Doble).
Variant variantDe(const ValorSql& v, ClaseTipo clase);

}  // namespace db
