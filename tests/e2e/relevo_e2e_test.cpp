// End to end: tamsel-hub and two tamsel-sync agents of one business as separate processes on
// loopback. A delivery order from the central server is booked at site 1; a product change
// made at site 1 reaches site 2; a hub restart between delivery and acknowledgement and an
// agent killed in the middle of its work lose nothing and apply nothing twice; thousands of
// records relayed from one site to the other all arrive, once each.
#include <gtest/gtest.h>

#include "prueba_e2e.h"
#include "registros_e2e.h"
#include "support/cluster_pg.h"

using namespace e2e;

namespace {

// Every case runs with the hub on a SQLite file and on a new database of the test
// PostgreSQL cluster.
class RelevoE2E : public PruebaE2E, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (QLatin1String(GetParam()) == QLatin1String("postgresql")) {
      QString motivo;
      prueba::ClusterPG* pg = prueba::ClusterPG::compartido(&motivo);
      ASSERT_NE(pg, nullptr) << motivo.toStdString();
      const QString uri = pg->crearBase(&motivo);
      ASSERT_FALSE(uri.isEmpty()) << motivo.toStdString();
      env_.setDestinoHub(uri);
    }
    ASSERT_TRUE(env_.iniciarHub()) << env_.diagnostico().toStdString();
    crearSitios();
  }

  qint64 lineasVentas(const Sitio& s) {
    return contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas'"));
  }

  // The catalogue and an order of `lineas` lines for one new customer, addressed to s.
  QStringList pedido(const Sitio& s, int lineas, const Cliente& c) {
    QStringList objetos = {jsonInsumo(s.idSyA, QStringLiteral("9001"), QStringLiteral("PAPAS A LA FRANCESA")),
                           jsonProducto(s.idSyA, {QStringLiteral("101"), QStringLiteral("HAMBURGUESA CLASICA"), QStringLiteral("18000")}),
                           jsonProducto(s.idSyA, {QStringLiteral("102"), QStringLiteral("LIMONADA NATURAL"), QStringLiteral("6000")})};
    for (int i = 0; i < lineas; ++i) {
      const bool hamburguesa = i % 2 == 0;
      objetos << jsonLineaPedido(s.idSyA, c,
                                 {hamburguesa ? QStringLiteral("101") : QStringLiteral("102"), QStringLiteral("2"),
                                  QStringLiteral("Linea %1<br />sin cebolla").arg(i + 1),
                                  hamburguesa ? QStringLiteral("9001") : QString()});
    }
    return objetos;
  }
};

// The long relay runs on SQLite here; on PostgreSQL it runs with two hubs (VariosHubsE2E).
class RelevoMasivoE2E : public RelevoE2E {};

const Cliente kAna = {QStringLiteral("Ana Gomez"), QStringLiteral("Calle 10 # 5-20"), QStringLiteral("3001234567"),
                      QStringLiteral("52123456"), QStringLiteral("ana@example.com")};

}  // namespace

TEST_P(RelevoE2E, PedidoADomicilioYCambioDeProductoEntreSedes) {
  QStringList objetos = pedido(sitio1(), 2, kAna);
  objetos << jsonImpresionCuenta(sitio1().idSyA, kAna.telefono);
  ASSERT_TRUE(env_.inyectar(listaJSON(objetos))) << env_.diagnostico().toStdString();

  // A product created at site 1, queued for site 2 the way the point-of-sale program does.
  const Producto nuevo = {QStringLiteral("205"), QStringLiteral("ENSALADA DE LA CASA"), QStringLiteral("15500")};
  ASSERT_TRUE(ejecutar(sitio1().rutaBase, sqlRegistroSaliente(sitio1().idSyA, sitio2().idSyA, 2, camposProducto(nuevo))));

  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));

  ASSERT_TRUE(esperar([&] { return lineasVentas(sitio1()) == 2 && contar(sitio1(), QStringLiteral(
      "SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta'")) == 1; }, kPlazoMs));
  ASSERT_TRUE(esperar([&] {
    return contar(sitio2(), QStringLiteral("SELECT count(*) FROM Productos WHERE CodigoAB = '205' AND NombreProducto = 'ENSALADA DE LA CASA'")) == 1;
  }, kPlazoMs));
  ASSERT_TRUE(esperar([&] { return enReposo(sitio1()) && enReposo(sitio2()); }, kPlazoMs));

  // Site 1: the two lines on one delivery table, with the customer, the side dish and the
  // print request on the same table.
  const QString mesa = consultarTexto(sitio1().rutaBase, QStringLiteral("SELECT min(idmesa) FROM COMANDAS WHERE Concepto = 'Ventas'"));
  EXPECT_EQ(mesa, QStringLiteral("2002"));
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(DISTINCT idmesa) FROM COMANDAS WHERE Concepto = 'Ventas'")), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas' AND ClienteNombre = 'Ana Gomez' "
                                            "AND Estado = 'Pendiente' AND cantidad = -2")), 2);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'HAMBURGUESA CLASICA' AND valor = 36000")), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta' AND idmesa = '%1'").arg(mesa)), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM ACOMPANAMIENTOS WHERE CODINSUMO = 9001")), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM TERCEROS WHERE Telefono1 = '3001234567'")), 1);
  // The product change went to site 2 only; what site 1 booked went to the central server
  // and stays at the hub.
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM Productos WHERE CodigoAB = '205'")), 0);
  auto enHub = [&](int tabla) {
    return env_.consultarHub(
                           QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Destino = '000000000000000' AND Tabla = '%1' "
                                          "AND Remitente = '%2'").arg(tabla).arg(sitio1().idSyA));
  };
  EXPECT_EQ(enHub(6), 2);
  EXPECT_EQ(enHub(10), 1);
  EXPECT_EQ(lineasVentas(sitio2()), 0);
}

TEST_P(RelevoE2E, ReinicioDelHubEntreEntregaYAcuse) {
  constexpr int kLineas = 20;
  ASSERT_TRUE(env_.inyectar(listaJSON(pedido(sitio2(), kLineas, kAna))));
  // A slow tick leaves time between the fetch and the send that acknowledges it.
  ASSERT_TRUE(env_.iniciarAgente(sitio2(), 400));
  const QString entrega = env_.hub()->esperarLinea(QStringLiteral("record(s) delivered"), kPlazoMs);
  ASSERT_TRUE(entrega.contains(QStringLiteral("%1 record(s) delivered").arg(kLineas + 3))) << entrega.toStdString();
  env_.matarHub();
  EXPECT_EQ(env_.consultarHub( QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 1")), kLineas + 3);

  // The agent goes on without the hub: it applies what it stored and keeps the
  // acknowledgements until the hub is back.
  ASSERT_TRUE(esperar([&] { return lineasVentas(sitio2()) == kLineas; }, kPlazoMs));
  ASSERT_TRUE(env_.iniciarHub());
  ASSERT_TRUE(esperar([&] { return enReposo(sitio2()); }, kPlazoMs));
  // Delivered again after the restart, recognised, and not booked twice.
  EXPECT_EQ(lineasVentas(sitio2()), kLineas);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM Productos")), 2);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM TERCEROS WHERE Telefono1 = '3001234567'")), 1);
}

TEST_P(RelevoE2E, AgenteMuertoDuranteSuTrabajoYReiniciado) {
  constexpr int kLineas = 300;
  ASSERT_TRUE(env_.inyectar(listaJSON(pedido(sitio2(), kLineas, kAna))));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] { return lineasVentas(sitio2()) > 0; }, kPlazoMs));
  sitio2().agente->matar();
  const qint64 alMorir = lineasVentas(sitio2());
  EXPECT_LT(alMorir, kLineas) << "the agent finished before it was killed";

  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] { return enReposo(sitio2()); }, kPlazoMs));
  EXPECT_EQ(lineasVentas(sitio2()), kLineas);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM ACOMPANAMIENTOS")), kLineas / 2);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(DISTINCT idmesa) FROM COMANDAS WHERE Concepto = 'Ventas'")), 1);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM TERCEROS WHERE Telefono1 = '3001234567'")), 1);
}

TEST_P(RelevoMasivoE2E, CincoMilRegistrosDeUnaSedeALaOtra) {
  constexpr int kRegistros = 5000;
  ASSERT_TRUE(ejecutar(sitio1().rutaBase, sqlAsientosDeRelevo(kRegistros, sitio1().idSyA, sitio2().idSyA)));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] { return contar(sitio2(), QStringLiteral("SELECT count(*) FROM CONGEN")) >= kRegistros; }, 300000))
      << contar(sitio2(), QStringLiteral("SELECT count(*) FROM CONGEN")) << " arrived";
  ASSERT_TRUE(esperar([&] { return enReposo(sitio2()); }, kPlazoMs));
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM CONGEN")), kRegistros);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(DISTINCT Detalle) FROM CONGEN WHERE Detalle LIKE 'relevo %'")), kRegistros);
  // Site 1 has sent everything and the hub has accepted it.
  ASSERT_TRUE(esperar([&] { return contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMUNICACIONES")) == 0; }, kPlazoMs));
  EXPECT_EQ(env_.consultarHub( QStringLiteral("SELECT count(*) FROM RECIBIDOS WHERE Remitente = '%1'").arg(sitio1().idSyA)),
            kRegistros);
}

TEST_P(RelevoE2E, InyeccionMalaNoDejaNada) {
  const QString bueno = jsonImpresionCuenta(sitio1().idSyA, kAna.telefono);
  // The second record has no addressee: the whole file is refused.
  EXPECT_FALSE(env_.inyectar(listaJSON({bueno, QStringLiteral("{\"Tabla\":\"22\",\"Campo1\":\"x\"}")})));
  EXPECT_FALSE(env_.inyectar(QStringLiteral("[{\"Destino\":\"x\"")));
  EXPECT_EQ(pendientesEnHub(sitio1()), 0);
  EXPECT_TRUE(env_.inyectar(listaJSON({bueno})));
  EXPECT_EQ(pendientesEnHub(sitio1()), 1);
}

INSTANTIATE_TEST_SUITE_P(Motores, RelevoE2E, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Motores, RelevoMasivoE2E, ::testing::Values("sqlite"),
                         [](const auto& info) { return std::string(info.param); });
