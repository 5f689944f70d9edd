// Fuzzes the HTTP response splitter and the readers of status code, body and header values.
// The first input byte chooses the length of a key taken from the input itself.
#include <cstdint>
#include <cstdlib>

#include "core/conversiones.h"
#include "net/cls_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString texto = vb::desdeWindows1252(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QString clave = size > 0 ? texto.mid(1, data[0] % 8) : QString();
  clsHTTP http;
  http.convertirRespuesta(texto);
  const int16_t codigo = http.getResponseCode();
  if (codigo < 0) std::abort();
  // Without CR LF, or without the empty line, the reply cannot be taken as a success.
  if (codigo == 200 && (!texto.contains(QLatin1String("\r\n\r\n")))) std::abort();
  const QString dato = http.getBodyData(QStringLiteral("dato"));
  if (codigo != 200 && dato != QStringLiteral("Error HTTP: ") + QString::number(codigo)) std::abort();
  (void)http.getBodyData(clave);
  (void)http.getHeaderData(clave);
  (void)http.getHeaderData(QStringLiteral("Content-Length"));
  return 0;
}
