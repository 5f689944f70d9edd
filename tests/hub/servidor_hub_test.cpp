// The hub's server over real sockets on 127.0.0.1: one request per connection, possibly
// arriving in pieces, answered with "dato=" and JSON and then closed by the hub; bad requests
// answered with another status, changing nothing; one log line per request.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "core/conversiones.h"
#include "support/fakes.h"
#include "hub/almacen_hub.h"
#include "hub/servidor_hub.h"
#include "json/json.h"

namespace {

// Site identifiers used as idSyA and as the records' Origen and Destino; records here always go
// from the first site to the second.
const QString kSitio1 = QStringLiteral("EMPRESA00100001");
const QString kSitio2 = QStringLiteral("EMPRESA00100002");

// What intercambio collects. codigo is the status number from the reply's first line, and is zero
// if nothing came back. dato is the first line after a leading "dato=" in the body, and is empty
// otherwise. cerradaPorElHub is set only when the socket saw the hub close the connection.
struct Respuesta {
  int codigo = 0;
  QString dato;
  bool cerradaPorElHub = false;
};

class ServidorDelHub : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Each test gets its own database file in a fresh temporary directory, so no queued record
    // carries over from another test.
    almacen_ = hub::abrirAlmacenHub(dir_.filePath(QStringLiteral("hub.sqlite")), avisos_);
    // Every log line the hub writes is appended to log_, which the tests count to check that each
    // request writes one line.
    servidor_ = std::make_unique<hub::ServidorHub>(*almacen_, [this](const QString& l) { log_ << l; });
    // Port 0 lets the system choose a free port; puerto() reports the one chosen.
    ASSERT_TRUE(servidor_->escuchar(QHostAddress::LocalHost, 0));
  }

  // Sends the bytes in `trozos` pieces, as the agent's socket may, and reads until the hub
  // closes the connection.
  Respuesta intercambio(const QByteArray& bytes, int trozos = 1) {
    QTcpSocket s;
    QByteArray recibido;
    Respuesta r;
    QEventLoop bucle;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { recibido += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] {
      r.cerradaPorElHub = true;
      bucle.quit();
    });
    QObject::connect(&s, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
      // The hub's own close can surface as RemoteHostClosedError, so it is ignored here and only
      // disconnected marks the closing. Any other error ends the wait with cerradaPorElHub still
      // false.
      if (e != QAbstractSocket::RemoteHostClosedError) bucle.quit();
    });
    s.connectToHost(QHostAddress::LocalHost, servidor_->puerto());
    EXPECT_TRUE(s.waitForConnected(5000));
    // Ceiling division keeps the piece count at or below trozos: 100 bytes in 7 pieces gives a
    // step of 15, with writes at offsets 0, 15, …, 90 and a last piece of 10 bytes.
    const qsizetype paso = (bytes.size() + trozos - 1) / trozos;
    for (qsizetype i = 0; i < bytes.size(); i += paso) {
      s.write(bytes.mid(i, paso));
      s.flush();
      QEventLoop pausa;
      // Running the event loop for 5 ms between pieces lets each piece be taken in before the next
      // is written, so the request really arrives in parts.
      QTimer::singleShot(5, &pausa, &QEventLoop::quit);
      pausa.exec();
    }
    // A 5-second cap turns a hub that never closes into a failed expectation instead of a hung
    // test.
    QTimer::singleShot(5000, &bucle, &QEventLoop::quit);
    // If the hub already closed during the pauses, disconnected has fired and the loop is skipped,
    // so the test does not sit through the full 5-second wait.
    if (s.state() == QAbstractSocket::ConnectedState) bucle.exec();
    recibido += s.readAll();
    const qsizetype fin = recibido.indexOf("\r\n\r\n");
    // In a status line such as "HTTP/1.0 200 OK", the three digits sit at offsets 9 to 11.
    r.codigo = recibido.mid(9, 3).toInt();
    const QString cuerpo = vb::desdeWindows1252(recibido.mid(fin + 4));
    // Only the text between "dato=" and the first line break is kept.
    if (cuerpo.startsWith(QLatin1String("dato="))) r.dato = cuerpo.mid(5).section(QStringLiteral("\r\n"), 0, 0);
    return r;
  }

  static QByteArray peticion(const QString& cuerpo) {
    const QByteArray b = vb::aWindows1252(cuerpo);
    // Content-Length counts the Windows-1252 bytes, where each accented letter is one byte; the
    // trailing CRLF is sent beyond that length.
    return "POST / HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           QByteArray::number(b.size()) + "\r\n\r\n" + b + "\r\n";
  }

  // Builds a one-record JSON list from the first site to destino. nombre is inserted without
  // escaping, and id (11 by default) is what the hub answers with as "valor".
  static QString lote(const QString& destino, const QString& nombre, int id = 11) {
    return QStringLiteral(
               "[{\"id\":\"%1\",\"Servicio\":\"2\",\"Tabla\":\"2\",\"Origen\":\"%2\",\"Destino\":\"%3\",\"Funcion\":\"A\","
               "\"Enviado\":\"False\",\"Campo1\":\"3\",\"Campo2\":\"%4\"}]")
        .arg(id)
        .arg(kSitio1, destino, nombre);
  }

  QTemporaryDir dir_;
  AvisosDePrueba avisos_;
  std::unique_ptr<hub::AlmacenHub> almacen_;
  std::unique_ptr<hub::ServidorHub> servidor_;
  QStringList log_;
};

}  // namespace

TEST_F(ServidorDelHub, EnvioYEntregaPorTrozos) {
  // Before anything is sent, the second site's queue is empty and comes back as "[]".
  Respuesta vacio = intercambio(peticion(QStringLiteral("r=servicio/getData&idSyA=") + kSitio2));
  EXPECT_EQ(vacio.codigo, 200);
  EXPECT_EQ(vacio.dato, QStringLiteral("[]"));
  EXPECT_TRUE(vacio.cerradaPorElHub);

  // A name outside ASCII travels as Windows-1252 and comes back intact.
  const QString envio =
      QStringLiteral("r=servicio/setData&idSyA=") + kSitio1 + QStringLiteral("&dato=") + lote(kSitio2, QStringLiteral("Caf\u00e9 & t\u00e9"));
  // The '&' in the name is not percent-encoded in the form body, yet the name is expected back
  // whole on delivery.
  Respuesta r = intercambio(peticion(envio), 7);
  EXPECT_EQ(r.codigo, 200);
  EXPECT_EQ(r.dato, QStringLiteral("[{\"valor\":11}]"));
  EXPECT_TRUE(r.cerradaPorElHub);

  r = intercambio(peticion(QStringLiteral("r=servicio/getData&idSyA=") + kSitio2), 3);
  EXPECT_EQ(r.codigo, 200);
  const JsonValor v = leerJSON(r.dato);
  ASSERT_EQ(getErroresJSON(), QString());
  ASSERT_EQ(v.cantidad(), 1);
  EXPECT_EQ(v.elementos()[0].miembro(QStringLiteral("Campo2"))->aTexto(), QStringLiteral("Caf\u00e9 & t\u00e9"));
  // Three requests so far, three log lines; the last one names both the route and the site.
  EXPECT_EQ(log_.size(), 3);
  EXPECT_TRUE(log_.last().contains(QStringLiteral("servicio/getData")));
  EXPECT_TRUE(log_.last().contains(kSitio2));
}

TEST_F(ServidorDelHub, PeticionesMalasNoCambianNada) {
  // With a 4096-byte limit, the case padded with 5000 spaces is over it and must get 413.
  servidor_->setLimiteCuerpo(4096);
  struct Caso {
    const char* nombre;
    QByteArray bytes;
    int codigo;
  };
  // A valid record for the second site. Every bad case carries it, and that site's queue must
  // still be empty after each one.
  const QString bueno = lote(kSitio2, QStringLiteral("x"));
  const Caso casos[] = {
      {"unknown route", peticion(QStringLiteral("r=servicio/borrarTodo&idSyA=") + kSitio1 + QStringLiteral("&dato=") + bueno), 404},
      {"no route", peticion(QStringLiteral("idSyA=") + kSitio1 + QStringLiteral("&dato=") + bueno), 400},
      {"no idSyA", peticion(QStringLiteral("r=servicio/setData&dato=") + bueno), 400},
      {"empty idSyA", peticion(QStringLiteral("r=servicio/setData&idSyA=&dato=") + bueno), 400},
      {"no dato", peticion(QStringLiteral("r=servicio/setData&idSyA=") + kSitio1), 400},
      {"malformed JSON", peticion(QStringLiteral("r=servicio/setData&idSyA=") + kSitio1 + QStringLiteral("&dato=") + bueno.left(40)), 400},
      {"not a list", peticion(QStringLiteral("r=servicio/setData&idSyA=") + kSitio1 + QStringLiteral("&dato={\"id\":\"1\"}")), 400},
      {"DELETE", "DELETE / HTTP/1.0\r\nHost: x\r\n\r\n", 405},
      {"status page without an operator key", "GET / HTTP/1.0\r\nHost: x\r\n\r\n", 401},
      {"oversized body", peticion(QStringLiteral("r=servicio/setData&idSyA=") + kSitio1 + QStringLiteral("&dato=") +
                                  QString(5000, QLatin1Char(' ')) + bueno),
       413},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Each request is sent in two pieces, so the refusals are checked on requests that arrive
    // split.
    const Respuesta r = intercambio(c.bytes, 2);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_TRUE(r.cerradaPorElHub);
    EXPECT_EQ(almacen_->pendientes(kSitio2), 0);
  }
  // Refused requests are logged too, one line each.
  EXPECT_EQ(log_.size(), static_cast<qsizetype>(std::size(casos)));
  // And the hub still serves.
  EXPECT_EQ(intercambio(peticion(QStringLiteral("r=servicio/setData&idSyA=") + kSitio1 + QStringLiteral("&dato=") + bueno)).codigo, 200);
  // Only the final good request queued anything.
  EXPECT_EQ(almacen_->pendientes(kSitio2), 1);
}

TEST_F(ServidorDelHub, ConexionQueSeCierraSinPeticionNoDejaRastro) {
  {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, servidor_->puerto());
    ASSERT_TRUE(s.waitForConnected(5000));
    // Content-Length promises 100 bytes, but only six follow before the client goes away.
    s.write("POST / HTTP/1.0\r\nContent-Length: 100\r\n\r\nr=serv");
    s.flush();
    // Leaving the block destroys the socket; the half request must be dropped without a log line.
    s.disconnectFromHost();
  }
  EXPECT_EQ(intercambio(peticion(QStringLiteral("r=servicio/getData&idSyA=") + kSitio1)).codigo, 200);
  // Only the complete request that followed is logged.
  EXPECT_EQ(log_.size(), 1);
}
