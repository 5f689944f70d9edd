#include "hub/peticion_hub.h"

#include <QList>

#include "core/conversiones.h"
#include "queue/envio_lotes.h"

namespace hub {

namespace {

PeticionHub invalida(int codigo, const QString& motivo) {
  PeticionHub p;
  p.estado = PeticionHub::Estado::Invalida;
  p.codigoError = codigo;
  p.motivo = motivo;
  return p;
}

}  // namespace

PeticionHub analizarPeticion(const QByteArray& recibido, qint64 limiteCuerpo) {
  const qsizetype finCabecera = recibido.indexOf("\r\n\r\n");
  if (finCabecera < 0) {
    if (recibido.size() > kCabeceraMaxima) return invalida(431, QStringLiteral("header block too large"));
    return {};
  }
  const QList<QByteArray> lineas = recibido.left(finCabecera).split('\n');
  const QList<QByteArray> partes = lineas.first().trimmed().split(' ');
  if (partes.size() != 3 || !partes[2].startsWith("HTTP/"))
    return invalida(400, QStringLiteral("malformed request line"));

  PeticionHub p;
  p.metodo = QString::fromLatin1(partes[0]);
  p.ruta = QString::fromLatin1(partes[1]);
  if (p.metodo != QLatin1String("POST")) return invalida(405, QStringLiteral("method %1 not allowed").arg(p.metodo));
  if (p.ruta != QLatin1String("/")) return invalida(404, QStringLiteral("no resource at %1").arg(p.ruta));

  qint64 longitud = -1;
  for (qsizetype i = 1; i < lineas.size(); ++i) {
    const QByteArray linea = lineas[i].trimmed();
    const qsizetype dosPuntos = linea.indexOf(':');
    if (dosPuntos <= 0) return invalida(400, QStringLiteral("malformed header line"));
    if (linea.left(dosPuntos).trimmed().toLower() != "content-length") continue;
    if (longitud >= 0) return invalida(400, QStringLiteral("Content-Length given twice"));
    const QByteArray valor = linea.mid(dosPuntos + 1).trimmed();
    bool ok = !valor.isEmpty();
    for (char c : valor) ok = ok && c >= '0' && c <= '9';
    if (ok) longitud = valor.size() > 18 ? limiteCuerpo + 1 : valor.toLongLong(&ok);
    if (!ok) return invalida(400, QStringLiteral("Content-Length is not a number"));
  }
  if (longitud < 0) return invalida(411, QStringLiteral("Content-Length missing"));
  if (longitud > limiteCuerpo)
    return invalida(413, QStringLiteral("the request body of %1 bytes exceeds this hub's limit of %2 bytes: send fewer "
                                        "records per batch")
                             .arg(longitud)
                             .arg(limiteCuerpo));

  const qsizetype inicioCuerpo = finCabecera + 4;
  if (recibido.size() - inicioCuerpo < longitud) return {};
  p.cuerpo = recibido.mid(inicioCuerpo, longitud);
  p.estado = PeticionHub::Estado::Completa;
  return p;
}

CamposFormulario leerFormulario(const QString& cuerpoRecibido) {
  QString cuerpo = cuerpoRecibido;
  if (cuerpo.endsWith(QLatin1String("\r\n"))) cuerpo.chop(2);

  static const QString claves[] = {QStringLiteral("r="), QStringLiteral("idSyA="), QStringLiteral("dato=")};
  auto claveEn = [&](qsizetype pos) -> int {
    for (int k = 0; k < 3; ++k)
      if (QStringView(cuerpo).mid(pos).startsWith(claves[k])) return k;
    return -1;
  };

  CamposFormulario f;
  int actual = claveEn(0);
  qsizetype inicio = actual >= 0 ? claves[actual].size() : 0;
  qsizetype buscar = 0;
  while (actual >= 0) {
    // The value runs to the next "&" that starts a known key, or to the end.
    qsizetype fin = -1;
    int siguiente = -1;
    buscar = inicio;
    while ((fin = cuerpo.indexOf(QLatin1Char('&'), buscar)) >= 0) {
      siguiente = claveEn(fin + 1);
      if (siguiente >= 0) break;
      buscar = fin + 1;
    }
    const QString valor = fin >= 0 ? cuerpo.mid(inicio, fin - inicio) : cuerpo.mid(inicio);
    switch (actual) {
      case 0: f.tieneR = true; f.r = valor; break;
      case 1: f.tieneIdSyA = true; f.idSyA = valor; break;
      default: f.tieneDato = true; f.dato = valor; break;
    }
    if (fin < 0) break;
    actual = siguiente;
    inicio = fin + 1 + claves[actual].size();
  }
  return f;
}

QString textoEstado(int codigo) {
  switch (codigo) {
    case 200: return QStringLiteral("OK");
    case 400: return QStringLiteral("Bad Request");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 411: return QStringLiteral("Length Required");
    case 413: return QStringLiteral("Payload Too Large");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 500: return QStringLiteral("Internal Server Error");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("Error");
  }
}

QByteArray respuestaHTTP(int codigo, const QString& cuerpo, qint64 limiteCuerpo) {
  const QByteArray bytes = vb::aWindows1252(cuerpo);
  QByteArray r;
  r.reserve(bytes.size() + 128);
  r += "HTTP/1.0 " + QByteArray::number(codigo) + ' ' + textoEstado(codigo).toLatin1() + "\r\n";
  r += "Content-Type: text/plain; charset=windows-1252\r\n";
  r += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n";
  if (limiteCuerpo > 0) r += QByteArray(kCabeceraLimiteCuerpo) + ": " + QByteArray::number(limiteCuerpo) + "\r\n";
  r += "Connection: close\r\n\r\n";
  r += bytes;
  return r;
}

}  // namespace hub
