// A client of the hub for tests: sends the bytes of one request over a real socket on
// 127.0.0.1 (optionally with TLS, trusting the given authority) and reads until the hub
// closes the connection, or a deadline passes.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include "core/conversiones.h"

namespace prueba_hub {

struct RespuestaHub {
  int codigo = 0;
  QByteArray cabeceras;
  QByteArray cuerpo;
  bool cerrada = false;  // the hub closed the connection
  QString errorTLS;
};

inline RespuestaHub intercambiar(quint16 puerto, const QByteArray& bytes, const QString& ca = {}, int plazoMs = 10000) {
  QSslSocket s;
  QByteArray recibido;
  RespuestaHub r;
  QEventLoop bucle;
  QObject::connect(&s, &QTcpSocket::readyRead, [&] { recibido += s.readAll(); });
  QObject::connect(&s, &QTcpSocket::disconnected, [&] {
    r.cerrada = true;
    bucle.quit();
  });
  QObject::connect(&s, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
    if (e != QAbstractSocket::RemoteHostClosedError) bucle.quit();
  });
  QObject::connect(&s, &QSslSocket::sslErrors, [&](const QList<QSslError>& errores) {
    for (const QSslError& e : errores) r.errorTLS += e.errorString() + QLatin1Char(';');
  });
  // Everything through the event loop: the hub runs in this same thread.
  QObject::connect(&s, ca.isEmpty() ? &QTcpSocket::connected : &QSslSocket::encrypted, [&] { s.write(bytes); });
  QTimer::singleShot(plazoMs, &bucle, &QEventLoop::quit);
  if (ca.isEmpty()) {
    s.connectToHost(QHostAddress::LocalHost, puerto);
  } else {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setCaCertificates(QSslCertificate::fromPath(ca));
    s.setSslConfiguration(c);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), puerto);
  }
  bucle.exec();
  recibido += s.readAll();
  const qsizetype fin = recibido.indexOf("\r\n\r\n");
  if (recibido.startsWith("HTTP/1.0 ")) r.codigo = recibido.mid(9, 3).toInt();
  if (fin >= 0) {
    r.cabeceras = recibido.left(fin + 2);
    r.cuerpo = recibido.mid(fin + 4);
  }
  return r;
}

// A request of the agent: a form body, with the site's key when given.
inline QByteArray peticionAgente(const QString& cuerpo, const QString& clave = {}) {
  const QByteArray b = vb::aWindows1252(cuerpo);
  const QByteArray autorizacion = clave.isEmpty() ? QByteArray() : "Authorization: Bearer " + clave.toLatin1() + "\r\n";
  return "POST / HTTP/1.0\r\n" + autorizacion + "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         QByteArray::number(b.size()) + "\r\n\r\n" + b + "\r\n";
}

// An operator's request with its key as a bearer token (no key: no header).
inline QByteArray peticionOperador(const QByteArray& metodo, const QByteArray& ruta, const QByteArray& cuerpo = {},
                                   const QString& clave = {}) {
  QByteArray r = metodo + ' ' + ruta + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!clave.isEmpty()) r += "Authorization: Bearer " + clave.toUtf8() + "\r\n";
  if (metodo == "POST") r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(cuerpo.size()) + "\r\n";
  return r + "\r\n" + cuerpo;
}

}  // namespace prueba_hub
