/*
 * Keeps the query, form and header lists as flat strings joined by '&' or CR LF, which
 * generarPeticion() puts together around the method, URI and host. convertirRespuesta() stores
 * three slices of the reply. The code and value getters read those slices again on every call.
 */
#include "net/cls_http.h"

#include <utility>

#include "core/conversiones.h"

namespace {
const QString kCRLF = QStringLiteral("\r\n");
}

// Only the upper-case "%2F" is decoded; any other escape stays as stored.
QString clsHTTP::comando() const {
  QString r = comando_;
  return r.replace(QLatin1String("%2F"), QLatin1String("/"));
}

void clsHTTP::setComando(const QString& v) {
  QString codificado = v;
  codificado.replace(QLatin1Char('/'), QLatin1String("%2F"));
  // Each call adds another "r" form parameter, while comando_ keeps only the latest value.
  addParam(QStringLiteral("r"), std::as_const(codificado), QStringLiteral("POST"));
  comando_ = codificado;
}

// Only ASCII letters and digits pass through; everything else, space included, becomes '%' plus
// the hex code. A code of 9 gives "%9", not "%09".
QString clsHTTP::codificarURL(const QString& s) {
  QString r;
  r.reserve(s.size() * 3);
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) {
      r.append(c);
    } else {
      // The code in the single-byte code page, upper-case hex without leading zeros.
      r.append(QLatin1Char('%'));
      r.append(QString::number(vb::codigoAnsi(c), 16).toUpper());
    }
  }
  return r;
}

void clsHTTP::addParam(const QString& clave, QString& valor, const QString& metodo) {
  const QString donde = metodo.toUpper();
  if (donde == QLatin1String("GET")) {
    // The encoded text is written back through the reference, so the caller sees what was sent.
    valor = codificarURL(valor);
    if (!consulta_.isEmpty()) consulta_ += QLatin1Char('&');
    consulta_ += clave + QLatin1Char('=') + valor;
  } else if (donde == QLatin1String("POST")) {
    if (!formulario_.isEmpty()) formulario_ += QLatin1Char('&');
    formulario_ += clave + QLatin1Char('=') + valor;
  } else if (donde == QLatin1String("HEADER")) {
    // Headers are joined without a trailing CR LF; generarPeticion() supplies the line ends after
    // the block.
    if (!encabezados_.isEmpty()) encabezados_ += kCRLF;
    encabezados_ += clave + QLatin1String(": ") + valor;
  }
}

void clsHTTP::addParam(const QString& clave, const QString& valor, const QString& metodo) {
  QString copia = valor;
  addParam(clave, copia, metodo);
}

QString clsHTTP::generarPeticion() {
  const QString consulta = consulta_.isEmpty() ? QString() : QLatin1Char('?') + consulta_;
  QString cuerpo;
  // Appended on every call, so a second call without limpiarParams() repeats Host and, for POST,
  // the two form headers.
  addParam(QStringLiteral("Host"), std::as_const(host_), QStringLiteral("HEADER"));
  if (metodo_ == QLatin1String("POST")) {
    cuerpo = formulario_;
    addParam(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("HEADER"));
    // The length counts the characters of the form text, taken before the request's final CR LF is
    // added.
    addParam(QStringLiteral("Content-Length"), QString::number(cuerpo.size()), QStringLiteral("HEADER"));
  }
  // Request line, header block, an empty line, the body, then one more CR LF.
  return metodo_ + QLatin1Char(' ') + uri_ + consulta + QLatin1String(" HTTP/1.0") + kCRLF + encabezados_ + kCRLF +
         kCRLF + cuerpo + kCRLF;
}

void clsHTTP::limpiarParams() {
  encabezados_.clear();
  consulta_.clear();
  formulario_.clear();
}

void clsHTTP::convertirRespuesta(const QString& sRespuesta) {
  const qsizetype a = sRespuesta.indexOf(kCRLF);
  const qsizetype b = sRespuesta.indexOf(QLatin1String("\r\n\r\n"));
  if (a < 0 || b < 0) {
    // Cannot be split: no status line, so the code reads as 0.
    lineaEstado_.clear();
    bloqueEncabezados_.clear();
    cuerpo_.clear();
    return;
  }
  lineaEstado_ = sRespuesta.left(a);
  // When the empty line starts right at the status line's CR LF, the header block is empty. For
  // example, "HTTP/1.0 200 OK\r\n\r\nx" gives a = b = 15 and body "x".
  bloqueEncabezados_ = b > a + 2 ? sRespuesta.mid(a + 2, b - a - 2) : QString();
  cuerpo_ = sRespuesta.mid(b + 4);
}

int16_t clsHTTP::getResponseCode() const {
  const qsizetype espacio = lineaEstado_.indexOf(QLatin1Char(' '));
  if (espacio < 0) return 0;
  const qsizetype p = espacio + 1;
  // In "HTTP/1.0 200 OK" the first space is at 8 and the next at 12, giving "200". A status line
  // with no reason phrase has no second space and reads as 0.
  const qsizetype q = lineaEstado_.indexOf(QLatin1Char(' '), p + 1);
  if (q < 0) return 0;
  const QString codigo = vb::Trim(lineaEstado_.mid(p, q - p));
  // Digits only: "2e2" or "200.0" are not status codes.
  if (codigo.isEmpty() || codigo.size() > 5) return 0;
  int valor = 0;
  for (QChar c : codigo) {
    if (c.unicode() < u'0' || c.unicode() > u'9') return 0;
    valor = valor * 10 + (c.unicode() - u'0');
  }
  return valor > 32767 ? 0 : static_cast<int16_t>(valor);
}

QString clsHTTP::valorTrasClave(const QString& texto, const QString& clave, int saltar) {
  // The first occurrence anywhere in the text counts, even inside a longer word.
  const qsizetype pos = texto.indexOf(clave);
  if (pos < 0) return QString();
  const qsizetype inicio = pos + clave.size() + saltar;
  if (inicio >= texto.size()) return QString();
  // The end is searched from one character after the start, so an empty value directly
  // followed by CR LF takes in the next line.
  const qsizetype fin = texto.indexOf(kCRLF, inicio + 1);
  return fin < 0 ? texto.mid(inicio) : texto.mid(inicio, fin - inicio);
}

QString clsHTTP::getBodyData(const QString& clave) const {
  const int16_t codigo = getResponseCode();
  // Any code other than 200, including 0 for an unsplit reply, gives the error text instead of a
  // value.
  if (codigo != 200) return QStringLiteral("Error HTTP: ") + QString::number(codigo);
  return valorTrasClave(cuerpo_, clave, 1);
}

QString clsHTTP::getHeaderData(const QString& clave) const { return valorTrasClave(bloqueEncabezados_, clave, 2); }
