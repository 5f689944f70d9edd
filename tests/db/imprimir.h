// Readable failure messages for the database tests: texts and values as text.
#pragma once

#include <QString>
#include <ostream>

#include "core/variant.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const Variant& v, std::ostream* os) {
  static const char* tipos[] = {"Vacio", "Nulo", "Booleano", "Entero", "Largo", "Simple", "Doble", "Moneda", "Decimal", "Fecha", "Texto"};
  *os << tipos[static_cast<int>(v.tipo())];
  if (!v.esNulo()) *os << "(" << v.aTexto().toStdString() << ")";
}
