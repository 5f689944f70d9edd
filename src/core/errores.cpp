/*
 * Builds the ErrorVB exceptions raised across the program. lanzar fills an empty description with
 * the runtime's standard English text for the number, and the message carries both as "Error N:
 * text".
 */
#include "core/errores.h"

ErrorVB::ErrorVB(int numero, const QString& descripcion)
    : std::runtime_error(QString("Error %1: %2").arg(numero).arg(descripcion).toStdString()),
      numero_(numero),
      descripcion_(descripcion) {}

namespace errores {

// Numbers without an entry, such as 5, get the generic application-defined text.
QString descripcionEstandar(int numero) {
  switch (numero) {
    case kDesbordamiento: return QStringLiteral("Overflow");
    case kSubindiceFueraDeRango: return QStringLiteral("Subscript out of range");
    case kTiposIncompatibles: return QStringLiteral("Type mismatch");
    case kUsoInvalidoDeNull: return QStringLiteral("Invalid use of Null");
    case kElementoNoEncontrado:
      return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    default: return QStringLiteral("Application-defined or object-defined error");
  }
}

void lanzar(int numero, const QString& descripcion) {
  throw ErrorVB(numero, descripcion.isEmpty() ? descripcionEstandar(numero) : descripcion);
}

}  // namespace errores
