/*
 * Sorts a caught database error by its number, for callers that skip a bad record or report a file
 * that cannot be written. The number is checked first against the layer's own conversion and
 * length codes; only for errors the engine raised is it also read as a SQLite result code.
 */
#include "db/clase_error.h"

#include <sqlite3.h>

#include "core/errores.h"
#include "db/tipos_columna.h"

namespace db {

bool esErrorDeDatos(const ErrorVB& error) {
  switch (error.numero()) {
    case kErrorTipoDatos:
    case kErrorCampoPequeno:
    case errores::kTiposIncompatibles:
    case errores::kUsoInvalidoDeNull:
    case errores::kDesbordamiento:
      return true;
    default:
      break;
  }
  // An extended result code carries its primary code in the low byte.
  const int primario = error.numero() > 0 ? (error.numero() & 0xff) : 0;
  return primario == SQLITE_CONSTRAINT || primario == SQLITE_TOOBIG || primario == SQLITE_MISMATCH;
}

QString motivoNoEscribible(const ErrorVB& error) {
  // Only ErrorMotor numbers are engine result codes: a plain ErrorVB with the same number (13 is
  // also a type mismatch) gives no reason.
  if (dynamic_cast<const ErrorMotor*>(&error) == nullptr) return QString();
  switch (error.numero()) {
    case SQLITE_PERM:
      return QStringLiteral("sin permiso de escritura");
    case SQLITE_READONLY:
      return QStringLiteral("solo lectura");
    case SQLITE_IOERR:
      return QStringLiteral("error de disco");
    case SQLITE_FULL:
      return QStringLiteral("disco lleno");
    case SQLITE_CANTOPEN:
      return QStringLiteral("no se puede abrir el archivo");
    default:
      return QString();
  }
}

}  // namespace db
