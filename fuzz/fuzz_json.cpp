// Fuzzes the JSON reader: any byte string (read as the wire's Windows-1252) must be read
// without crash or hang, and an escaped text must read back as what was escaped.
#include <cstdint>
#include <cstdlib>

#include "core/conversiones.h"
#include "json/json.h"

namespace {

// Touches every value so that faults in the parsed structure show up here.
void recorrer(const JsonValor& v) {
  switch (v.tipo()) {
    case JsonValor::Tipo::Objeto:
      for (const auto& m : v.miembros()) {
        if (v.miembro(m.first) == nullptr) std::abort();
        recorrer(m.second);
      }
      break;
    case JsonValor::Tipo::Arreglo:
      for (const auto& e : v.elementos()) recorrer(e);
      break;
    case JsonValor::Tipo::Numero:
    case JsonValor::Tipo::Texto:
      (void)v.aTexto();
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString texto = vb::desdeWindows1252(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const JsonValor v = leerJSON(texto);
  const QString errores = getErroresJSON();
  if (!v.esVacio() && !v.esObjeto() && !v.esArreglo()) std::abort();
  if (v.esVacio() && errores.isEmpty()) std::abort();
  recorrer(v);

  // Escaping then reading gives the text back with apostrophes as spaces: the text came from
  // single-byte codes, and the reader takes \u0080 to \u009F as the Windows-1252 characters
  // the writer escaped that way.
  QString esperado = texto;
  esperado.replace(QLatin1Char('\''), QLatin1Char(' '));
  const JsonValor lista = leerJSON(QStringLiteral("[\"") + escaparTextoJSON(texto) + QStringLiteral("\"]"));
  if (!getErroresJSON().isEmpty() || lista.cantidad() != 1 || lista.elementos()[0].aTexto() != esperado) std::abort();
  return 0;
}
