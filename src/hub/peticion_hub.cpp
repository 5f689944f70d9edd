/*
 * Turns the bytes received so far on one connection into a request decision, splits the agent's
 * form body into its three fields, and writes HTTP/1.0 replies. analizarPeticion is meant to be
 * called again on the growing buffer as more bytes arrive. It returns a default, Incompleta value
 * until the line, headers or body it needs are present. It returns an Invalida value, carrying the
 * status to answer, as soon as the bytes show a fault. textoEstado supplies the reason phrase
 * respuestaHTTP writes, and claveAutorizacion takes the key out of the Authorization value
 * analizarPeticion kept.
 */
#include "hub/peticion_hub.h"

#include <QList>

#include "core/conversiones.h"

namespace hub {

namespace {

// Builds an Invalida result with the status to answer and its reason; method, path and body stay
// empty.
PeticionHub invalida(int codigo, const QString& motivo) {
  PeticionHub p;
  p.estado = PeticionHub::Estado::Invalida;
  p.codigoError = codigo;
  p.motivo = motivo;
  return p;
}

// The same, keeping the resource asked for, so that the reply can take its form.
PeticionHub invalidaEn(const PeticionHub& p, int codigo, const QString& motivo) {
  PeticionHub q = invalida(codigo, motivo);
  q.metodo = p.metodo;
  q.ruta = p.ruta;
  return q;
}

}  // namespace

PeticionHub analizarPeticion(const QByteArray& recibido, qint64 limiteCuerpo) {
  // Only the first LF matters here. Until it arrives the request line is unfinished, unless more
  // than kLineaMaxima bytes have already come without one.
  const qsizetype finLinea = recibido.indexOf('\n');
  if (finLinea < 0) {
    if (recibido.size() > kLineaMaxima) return invalida(431, QStringLiteral("request line too long"));
    // A default PeticionHub is Incompleta, which tells the caller to wait for more bytes.
    return {};
  }
  // trimmed drops the CR before the LF. The line must split on single spaces into exactly three
  // parts, so two spaces in a row make an empty part and a 400; "POST /api/records?x=1 HTTP/1.0"
  // gives method POST, target "/api/records?x=1", version "HTTP/1.0".
  const QList<QByteArray> partes = recibido.left(finLinea).trimmed().split(' ');
  if (partes.size() != 3 || !partes[2].startsWith("HTTP/") || !partes[1].startsWith('/'))
    return invalida(400, QStringLiteral("malformed request line"));

  PeticionHub p;
  p.metodo = QString::fromLatin1(partes[0]);
  // The query is cut off and not kept, so "/status?x=1" is matched as "/status".
  const qsizetype consulta = partes[1].indexOf('?');
  p.ruta = QString::fromLatin1(consulta >= 0 ? partes[1].left(consulta) : partes[1]);
  const bool esPost = p.metodo == QLatin1String("POST");
  const bool esGet = p.metodo == QLatin1String("GET");
  const bool rutaPost = p.ruta == QLatin1String(kRutaAgente) || p.ruta == QLatin1String(kRutaRegistros);
  const bool rutaGet = p.ruta == QLatin1String(kRutaAgente) || p.ruta == QLatin1String(kRutaEstado);
  // A path known for neither method gives 404. A known path with the wrong method gives 405, as
  // GET "/api/records" or POST "/status" do.
  if (!rutaPost && !rutaGet) return invalidaEn(p, 404, QStringLiteral("no resource at %1").arg(p.ruta.left(200)));
  if (!(esPost && rutaPost) && !(esGet && rutaGet))
    return invalidaEn(p, 405, QStringLiteral("method %1 not allowed on %2").arg(p.metodo.left(20), p.ruta));

  // Headers are looked at only after the request line passes, so a bad line or resource is refused
  // without waiting for them. Only CR LF CR LF ends the block; without it the request waits until
  // kCabeceraMaxima bytes have come.
  const qsizetype finCabecera = recibido.indexOf("\r\n\r\n");
  if (finCabecera < 0) {
    if (recibido.size() > kCabeceraMaxima) return invalidaEn(p, 431, QStringLiteral("header block too large"));
    return {};
  }
  // A finished block can still be too large when its end mark lies past the limit.
  if (finCabecera > kCabeceraMaxima) return invalidaEn(p, 431, QStringLiteral("header block too large"));
  const QList<QByteArray> lineas = recibido.left(finCabecera).split('\n');

  qint64 longitud = -1;
  bool conAutorizacion = false;
  // Names are compared in lower case; only Authorization and Content-Length are kept, and other
  // headers need only a name before a colon.
  for (qsizetype i = 1; i < lineas.size(); ++i) {
    const QByteArray linea = lineas[i].trimmed();
    const qsizetype dosPuntos = linea.indexOf(':');
    if (dosPuntos <= 0) return invalidaEn(p, 400, QStringLiteral("malformed header line"));
    const QByteArray nombre = linea.left(dosPuntos).trimmed().toLower();
    const QByteArray valor = linea.mid(dosPuntos + 1).trimmed();
    if (nombre == "authorization") {
      // A second Authorization header is refused outright instead of one of the two being picked.
      if (conAutorizacion) return invalidaEn(p, 400, QStringLiteral("Authorization given twice"));
      conAutorizacion = true;
      p.autorizacion = valor;
      continue;
    }
    if (nombre != "content-length") continue;
    if (longitud >= 0) return invalidaEn(p, 400, QStringLiteral("Content-Length given twice"));
    // The value must be all ASCII digits, so signs, inner spaces and empty values give 400. More
    // than 18 digits could overflow qint64, so such a value is set to limiteCuerpo + 1 and later
    // draws 413; with the default limit a 19-digit length becomes 67108865.
    bool ok = !valor.isEmpty();
    for (char c : valor) ok = ok && c >= '0' && c <= '9';
    if (ok) longitud = valor.size() > 18 ? limiteCuerpo + 1 : valor.toLongLong(&ok);
    if (!ok) return invalidaEn(p, 400, QStringLiteral("Content-Length is not a number"));
  }
  // A GET is finished once its headers are in: any Content-Length it sends is checked for form but
  // not waited for, and no body is kept.
  if (esGet) {
    p.estado = PeticionHub::Estado::Completa;
    return p;
  }
  if (longitud < 0) return invalidaEn(p, 411, QStringLiteral("Content-Length missing"));
  // Checked from the headers alone, before any body bytes are awaited.
  if (longitud > limiteCuerpo)
    return invalidaEn(p, 413,
                      QStringLiteral("the request body of %1 bytes exceeds this hub's limit of %2 bytes: send fewer "
                                     "records per batch")
                          .arg(longitud)
                          .arg(limiteCuerpo));

  // The body starts after the four bytes of CR LF CR LF, and bytes past Content-Length are left
  // out; headers ending at offset 100 with Content-Length 5 need at least 109 bytes.
  const qsizetype inicioCuerpo = finCabecera + 4;
  if (recibido.size() - inicioCuerpo < longitud) return {};
  p.cuerpo = recibido.mid(inicioCuerpo, longitud);
  p.estado = PeticionHub::Estado::Completa;
  return p;
}

CamposFormulario leerFormulario(const QString& cuerpoRecibido) {
  // A copy, so the final CR LF can be dropped without touching the caller's string.
  QString cuerpo = cuerpoRecibido;
  if (cuerpo.endsWith(QLatin1String("\r\n"))) cuerpo.chop(2);

  // The order here fixes the switch cases below: 0 is r, 1 idSyA, 2 dato.
  static const QString claves[] = {QStringLiteral("r="), QStringLiteral("idSyA="), QStringLiteral("dato=")};
  auto claveEn = [&](qsizetype pos) -> int {
    for (int k = 0; k < 3; ++k)
      if (QStringView(cuerpo).mid(pos).startsWith(claves[k])) return k;
    return -1;
  };

  CamposFormulario f;
  // The body must begin with a known key; otherwise nothing is read and every tiene flag stays
  // false.
  int actual = claveEn(0);
  qsizetype inicio = actual >= 0 ? claves[actual].size() : 0;
  qsizetype buscar = 0;
  while (actual >= 0) {
    // The value runs to the next "&" that starts a known key, or to the end.
    qsizetype fin = -1;
    int siguiente = -1;
    buscar = inicio;
    // An "&" not followed by a known key stays in the value: "dato=a&b&r=1" gives dato "a&b" and r
    // "1".
    while ((fin = cuerpo.indexOf(QLatin1Char('&'), buscar)) >= 0) {
      siguiente = claveEn(fin + 1);
      if (siguiente >= 0) break;
      buscar = fin + 1;
    }
    const QString valor = fin >= 0 ? cuerpo.mid(inicio, fin - inicio) : cuerpo.mid(inicio);
    // A key given twice overwrites its earlier value, so the last one wins.
    switch (actual) {
      case 0: f.tieneR = true; f.r = valor; break;
      case 1: f.tieneIdSyA = true; f.idSyA = valor; break;
      default: f.tieneDato = true; f.dato = valor; break;
    }
    if (fin < 0) break;
    actual = siguiente;
    // The next value starts after the "&" and that key's text.
    inicio = fin + 1 + claves[actual].size();
  }
  return f;
}

// Reason phrases for the listed codes; any other code gets "Error".
QString textoEstado(int codigo) {
  switch (codigo) {
    case 200: return QStringLiteral("OK");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 411: return QStringLiteral("Length Required");
    case 413: return QStringLiteral("Payload Too Large");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 500: return QStringLiteral("Internal Server Error");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("Error");
  }
}

QByteArray respuestaHTTP(int codigo, const QString& cuerpo) {
  // The text is converted to Windows-1252 and the Content-Type names that charset.
  return respuestaHTTP(codigo, vb::aWindows1252(cuerpo), "text/plain; charset=windows-1252");
}

QByteArray respuestaHTTP(int codigo, const QByteArray& cuerpo, const QByteArray& tipo, const QByteArray& cabeceras) {
  QByteArray r;
  // Room for the body, the extra headers and about 160 bytes of fixed header text.
  r.reserve(cuerpo.size() + cabeceras.size() + 160);
  // Content-Length is always the exact body size, and every reply ends with Connection: close.
  // Extra header lines go between them and must each end in CR LF already, or the header block is
  // broken.
  r += "HTTP/1.0 " + QByteArray::number(codigo) + ' ' + textoEstado(codigo).toLatin1() + "\r\n";
  r += "Content-Type: " + tipo + "\r\n";
  r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
  r += cabeceras;
  r += "Connection: close\r\n\r\n";
  r += cuerpo;
  return r;
}

QString claveAutorizacion(const QByteArray& autorizacion) {
  // The scheme is the text before the first space, matched in any case. Bearer returns the rest as
  // the key. Basic decodes base64 "user:password" and returns what follows the first colon,
  // ignoring the user, so a decoded "op:7.abc" gives "7.abc". No space, another scheme or no colon
  // gives an empty string.
  const qsizetype espacio = autorizacion.indexOf(' ');
  if (espacio <= 0) return {};
  const QByteArray esquema = autorizacion.left(espacio).toLower();
  const QByteArray valor = autorizacion.mid(espacio + 1).trimmed();
  if (esquema == "bearer") return QString::fromLatin1(valor);
  if (esquema != "basic") return {};
  const QByteArray usuarioYClave = QByteArray::fromBase64(valor);
  const qsizetype dosPuntos = usuarioYClave.indexOf(':');
  return dosPuntos < 0 ? QString() : QString::fromUtf8(usuarioYClave.mid(dosPuntos + 1));
}

}  // namespace hub
