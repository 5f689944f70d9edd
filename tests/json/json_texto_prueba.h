// A compact text form of a parsed JSON value, for comparing results in tests.
#pragma once

#include <QStringList>

#include "json/json_valor.h"

// Renders a value recursively on one line. Object keys are bare, and strings are wrapped in quotes
// with no escaping. Members are joined by commas with no spaces, in the order miembros() yields
// them. An empty value shows as <vacio>, so it never matches a parsed null.
inline QString describir(const JsonValor& v) {
  switch (v.tipo()) {
    case JsonValor::Tipo::Vacio: return QStringLiteral("<vacio>");
    case JsonValor::Tipo::Nulo: return QStringLiteral("null");
    case JsonValor::Tipo::Booleano: return v.valorBooleano() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValor::Tipo::Numero: return v.aTexto();
    case JsonValor::Tipo::Texto: return QLatin1Char('"') + v.aTexto() + QLatin1Char('"');
    case JsonValor::Tipo::Objeto: {
      QStringList partes;
      for (const auto& m : v.miembros()) partes.append(m.first + QLatin1Char(':') + describir(m.second));
      return QLatin1Char('{') + partes.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case JsonValor::Tipo::Arreglo: {
      QStringList partes;
      for (const auto& e : v.elementos()) partes.append(describir(e));
      return QLatin1Char('[') + partes.join(QLatin1Char(',')) + QLatin1Char(']');
    }
  }
  // Reached only by a tipo outside the cases above.
  return QString();
}
