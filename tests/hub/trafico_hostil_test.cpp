// Hostile traffic against the hub over real sockets on 127.0.0.1, with short time-outs:
// slow senders and silent connections are dropped when the request time-out passes while
// other requests are served; oversize and malformed requests are refused as soon as they
// show, without reading the rest; one address cannot hold more than its share of
// connections.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "support/cliente_hub.h"
#include "hub/almacen_hub.h"
#include "hub/servidor_hub.h"
#include "support/hub_prueba.h"

using namespace prueba_hub;

namespace {

const QString kSitio = QStringLiteral("EMPRESA00100001");
constexpr int kEsperaPeticionMs = 400;

bool esperar(const std::function<bool()>& cond, int plazoMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > plazoMs) return false;
    QEventLoop bucle;
    QTimer::singleShot(5, &bucle, &QEventLoop::quit);
    bucle.exec();
  }
  return true;
}

class TraficoHostil : public ::testing::Test {
 protected:
  void SetUp() override {
    servidor_->setTiempos(kEsperaPeticionMs, 1000);
    servidor_->setLimiteCuerpo(4096);
    ASSERT_TRUE(servidor_->escuchar(QHostAddress::LocalHost, 0));
  }
  std::unique_ptr<QTcpSocket> conectar() {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, servidor_->puerto());
    EXPECT_TRUE(s->waitForConnected(5000));
    return s;
  }
  int servir() { return intercambiar(servidor_->puerto(), peticionAgente(QStringLiteral("r=servicio/getData&idSyA=") + kSitio)).codigo; }
  bool hayLinea(const QString& texto) { return hub_.hayLinea(texto); }

  HubPrueba hub_;
  std::unique_ptr<hub::AlmacenHub>& almacen_ = hub_.almacen;
  std::unique_ptr<hub::ServidorHub>& servidor_ = hub_.servidor;
  QStringList& log_ = hub_.log;
};

}  // namespace

TEST_F(TraficoHostil, ClienteLentoYConexionMudaSeCortanMientrasOtrosSonAtendidos) {
  const QByteArray completa = peticionAgente(QStringLiteral("r=servicio/getData&idSyA=") + kSitio);
  auto lento = conectar();
  auto mudo = conectar();
  bool lentoCerrado = false, mudoCerrado = false;
  QObject::connect(lento.get(), &QTcpSocket::disconnected, [&] { lentoCerrado = true; });
  QObject::connect(mudo.get(), &QTcpSocket::disconnected, [&] { mudoCerrado = true; });
  // One byte every 20 ms: it would take seconds to finish, and keeps the line busy.
  int enviados = 0;
  QTimer goteo;
  QObject::connect(&goteo, &QTimer::timeout, [&] {
    if (lento->state() == QAbstractSocket::ConnectedState && enviados < completa.size()) {
      lento->write(completa.mid(enviados++, 1));
      lento->flush();
    }
  });
  goteo.start(20);
  QElapsedTimer reloj;
  reloj.start();

  // Meanwhile the hub serves others, at once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(servir(), 200);
  EXPECT_FALSE(lentoCerrado);

  ASSERT_TRUE(esperar([&] { return lentoCerrado && mudoCerrado; }, 10000)) << log_.join(QLatin1Char('\n')).toStdString();
  EXPECT_GE(reloj.elapsed(), kEsperaPeticionMs - 50);
  EXPECT_LT(enviados, completa.size());
  EXPECT_TRUE(lento->readAll().isEmpty());
  EXPECT_TRUE(hayLinea(QStringLiteral("no complete request within 400 ms")));
  EXPECT_EQ(servidor_->atendidas(), 3);
  EXPECT_TRUE(esperar([&] { return servidor_->abiertas() == 0; }, 5000));
}

TEST_F(TraficoHostil, PeticionesDesmedidasOMalFormadasSeRechazanAlMostrarse) {
  struct Caso {
    const char* nombre;
    QByteArray bytes;  // sent whole; none of them ends its header block
    int codigo;
  };
  const Caso casos[] = {
      {"malformed request line", "HELLO WORLD\r\nHost: x\r\n", 400},
      {"request line without a path", "POST HTTP/1.0\r\n", 400},
      {"endless request line", "POST /" + QByteArray(20000, 'a'), 431},
      {"huge header block", "POST / HTTP/1.0\r\nX: " + QByteArray(2 * 1024 * 1024, 'b'), 431},
      {"body over the limit", "POST / HTTP/1.0\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(8192, 'c'), 413},
      {"unknown method", "BREW / HTTP/1.0\r\n", 405},
      {"unknown resource", "GET /etc/passwd HTTP/1.0\r\n", 404},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    QElapsedTimer t;
    t.start();
    const RespuestaHub r = intercambiar(servidor_->puerto(), c.bytes);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_TRUE(r.cerrada);
    // Refused on sight, not when the request time-out ends the connection.
    EXPECT_LT(t.elapsed(), kEsperaPeticionMs + 1000);
  }
  EXPECT_EQ(almacen_->pendientes(kSitio), 0);
  EXPECT_EQ(servir(), 200);
}

TEST_F(TraficoHostil, UnaDireccionNoRetieneMasConexionesQueSuParte) {
  servidor_->setTiempos(60000, 1000);
  servidor_->setLimites({3, 10, 60000});
  std::vector<std::unique_ptr<QTcpSocket>> ocupadas;
  for (int i = 0; i < 3; ++i) ocupadas.push_back(conectar());
  ASSERT_TRUE(esperar([&] { return servidor_->abiertas() == 3; }, 5000));

  // The fourth is dropped at once, without a reply.
  auto cuarta = conectar();
  bool cerrada = false;
  QObject::connect(cuarta.get(), &QTcpSocket::disconnected, [&] { cerrada = true; });
  QObject::connect(cuarta.get(), &QTcpSocket::errorOccurred, [&] { cerrada = true; });
  ASSERT_TRUE(esperar([&] { return cerrada; }, 5000));
  EXPECT_TRUE(cuarta->readAll().isEmpty());
  EXPECT_TRUE(hayLinea(QStringLiteral("connection refused: 3 connection(s) already open from this address")));
  EXPECT_EQ(servidor_->abiertas(), 3);

  // A connection given back makes room again.
  ocupadas.pop_back();
  ASSERT_TRUE(esperar([&] { return servidor_->abiertas() == 2; }, 5000));
  EXPECT_EQ(servir(), 200);
}
