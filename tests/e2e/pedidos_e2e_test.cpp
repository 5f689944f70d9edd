// End to end, with tamsel-hub and two tamsel-sync agents: delivery orders land whole on one
// table however their records are split (across fetches, retries and a killed agent);
// records that fail are listed with their reason and booked once after --retry; batches
// larger than the hub takes, and a record too large on its own, do not stall a site's queue.
#include <gtest/gtest.h>

#include <QProcess>

#include "prueba_e2e.h"
#include "registros_e2e.h"

using namespace e2e;

namespace {

const Cliente kAna = {QStringLiteral("Ana Gomez"), QStringLiteral("Calle 10 # 5-20"), QStringLiteral("3001234567"),
                      QStringLiteral("52123456"), QStringLiteral("ana@example.com")};

class PedidosE2E : public PruebaE2E {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.iniciarHub()) << env_.diagnostico().toStdString();
    crearSitios();
  }

  qint64 lineas(const Sitio& s) { return contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas'")); }
  qint64 mesas(const Sitio& s) {
    return contar(s, QStringLiteral("SELECT count(DISTINCT idmesa) FROM COMANDAS WHERE Concepto = 'Ventas'"));
  }
  qint64 impresiones(const Sitio& s) {
    return contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta'"));
  }
  // Every line of the order and its print request on one table, with the customer.
  void pedidoEnteroEnUnaMesa(const Sitio& s, int lineasEsperadas) {
    EXPECT_EQ(lineas(s), lineasEsperadas);
    EXPECT_EQ(mesas(s), 1);
    EXPECT_EQ(contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas' AND ClienteTelefono = '%1'")
                            .arg(kAna.telefono)),
              lineasEsperadas);
    EXPECT_EQ(contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS c WHERE NombreProducto = 'Impresion Cuenta' AND idmesa = "
                                       "(SELECT min(idmesa) FROM COMANDAS WHERE Concepto = 'Ventas')")),
              1);
  }
  int globos(Sitio& s) { return static_cast<int>(s.agente->salida().count(QStringLiteral("[globo] Domicilios Nuevos"))); }
  // tamsel-sync with a failing-records command on a site's folder; its standard output.
  QString comando(const Sitio& s, const QStringList& argumentos, int* codigo = nullptr) {
    QProcess p;
    p.start(carpetaBinarios() + QStringLiteral("/tamsel-sync"),
            QStringList{QStringLiteral("--config-dir"), s.carpeta} + argumentos);
    p.waitForFinished(30000);
    if (codigo) *codigo = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
  }
  QStringList catalogo(const Sitio& s) {
    return {jsonProducto(s.idSyA, {QStringLiteral("101"), QStringLiteral("HAMBURGUESA CLASICA"), QStringLiteral("18000")}),
            jsonProducto(s.idSyA, {QStringLiteral("102"), QStringLiteral("LIMONADA NATURAL"), QStringLiteral("6000")})};
  }
  QString lineaCliente(const Sitio& s, const QString& producto) {
    return jsonLineaPedido(s.idSyA, kAna, {producto, QStringLiteral("1"), QStringLiteral("con todo"), QString()});
  }
  QString lineaSinCliente(const Sitio& s, const QString& producto) {
    return jsonLineaPedido(s.idSyA, Cliente{}, {producto, QStringLiteral("1"), QString(), QString()});
  }
};

// The order's customer line would be record 100 of a fetch: the hub holds it back for the
// next fetch, which carries the order whole. A longer order, which no fetch can carry
// whole, crosses fetches and still lands on its customer's table.
TEST_F(PedidosE2E, PedidoEnteroAunqueNoQuepaEnUnaEntrega) {
  QStringList objetos = catalogo(sitio1());
  for (int i = 0; i < 97; ++i)
    objetos << jsonInsumo(sitio1().idSyA, QString::number(9100 + i), QStringLiteral("INSUMO %1").arg(i));
  objetos << lineaCliente(sitio1(), QStringLiteral("101"));
  for (int i = 0; i < 4; ++i) objetos << lineaSinCliente(sitio1(), QStringLiteral("102"));
  objetos << jsonImpresionCuenta(sitio1().idSyA, kAna.telefono);
  ASSERT_TRUE(env_.inyectar(listaJSON(objetos)));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  const QString primera = env_.hub()->esperarLinea(QStringLiteral("record(s) delivered"), kPlazoMs);
  EXPECT_TRUE(primera.contains(QStringLiteral(" 99 record(s) delivered"))) << primera.toStdString();
  ASSERT_TRUE(esperar([&] { return impresiones(sitio1()) == 1 && enReposo(sitio1()); }, kPlazoMs));
  pedidoEnteroEnUnaMesa(sitio1(), 5);

  // 150 lines: split over two fetches whatever the hub does.
  objetos = {lineaCliente(sitio2(), QStringLiteral("101"))};
  for (int i = 0; i < 149; ++i) objetos << lineaSinCliente(sitio2(), QStringLiteral("102"));
  objetos << jsonImpresionCuenta(sitio2().idSyA, kAna.telefono);
  ASSERT_TRUE(env_.inyectar(listaJSON(catalogo(sitio2()) + objetos)));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] { return impresiones(sitio2()) == 1 && enReposo(sitio2()); }, kPlazoMs));
  pedidoEnteroEnUnaMesa(sitio2(), 150);
  EXPECT_EQ(globos(sitio2()), 1);
}

// The customer line names a product the site does not know yet: it waits, with the print
// request, and books when the product arrives; the balloon shows once.
TEST_F(PedidosE2E, LineaQueEsperaASuProducto) {
  QStringList objetos = catalogo(sitio1());
  objetos << lineaCliente(sitio1(), QStringLiteral("777")) << lineaSinCliente(sitio1(), QStringLiteral("102"))
          << jsonImpresionCuenta(sitio1().idSyA, kAna.telefono);
  ASSERT_TRUE(env_.inyectar(listaJSON(objetos)));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_FALSE(sitio1().agente->esperarLinea(QStringLiteral("\"777\", que no existe"), kPlazoMs).isEmpty());
  EXPECT_EQ(globos(sitio1()), 0);
  ASSERT_TRUE(env_.inyectar(listaJSON({jsonProducto(sitio1().idSyA, {QStringLiteral("777"), QStringLiteral("SOPA DEL DIA"),
                                                                      QStringLiteral("9000")})})));
  ASSERT_TRUE(esperar([&] { return impresiones(sitio1()) == 1 && enReposo(sitio1()); }, kPlazoMs));
  pedidoEnteroEnUnaMesa(sitio1(), 2);
  EXPECT_EQ(globos(sitio1()), 1);
}

// The agent is killed after the first line of an order; the rest arrives while it is down.
TEST_F(PedidosE2E, AgenteMuertoEntreDosLineas) {
  ASSERT_TRUE(env_.inyectar(listaJSON(catalogo(sitio1()) + QStringList{lineaCliente(sitio1(), QStringLiteral("101"))})));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(esperar([&] { return lineas(sitio1()) == 1; }, kPlazoMs));
  sitio1().agente->matar();
  ASSERT_TRUE(env_.inyectar(listaJSON({lineaSinCliente(sitio1(), QStringLiteral("102")), lineaSinCliente(sitio1(), QStringLiteral("101")),
                                       jsonImpresionCuenta(sitio1().idSyA, kAna.telefono)})));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(esperar([&] { return impresiones(sitio1()) == 1 && enReposo(sitio1()); }, kPlazoMs));
  pedidoEnteroEnUnaMesa(sitio1(), 3);
}

// The site's database refuses a line and the print request on every attempt: --failed lists
// them with the reason while the agent runs, no balloon shows; once the cause is removed,
// --retry books each once.
TEST_F(PedidosE2E, RechazadosPorLaBaseSeListanYSeReintentan) {
  ASSERT_TRUE(ejecutar(sitio1().rutaBase,
                       QStringLiteral("CREATE TRIGGER caja_llena BEFORE INSERT ON COMANDAS WHEN NEW.nombreproducto IN "
                                      "('LIMONADA NATURAL', 'Impresion Cuenta') BEGIN SELECT RAISE(ABORT, 'caja llena'); END;")));
  QStringList objetos = catalogo(sitio1());
  objetos << lineaCliente(sitio1(), QStringLiteral("101")) << lineaSinCliente(sitio1(), QStringLiteral("102"))
          << jsonImpresionCuenta(sitio1().idSyA, kAna.telefono);
  ASSERT_TRUE(env_.inyectar(listaJSON(objetos)));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(esperar([&] {
    return lineas(sitio1()) == 1 && contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMUNICACIONES_FALLIDAS")) == 2;
  }, kPlazoMs));
  const QString lista = comando(sitio1(), {QStringLiteral("--failed")});
  EXPECT_TRUE(lista.contains(QStringLiteral("caja llena"))) << lista.toStdString();
  EXPECT_TRUE(lista.contains(QStringLiteral("reintento"))) << lista.toStdString();
  EXPECT_EQ(globos(sitio1()), 0);

  ASSERT_TRUE(ejecutar(sitio1().rutaBase, QStringLiteral("DROP TRIGGER caja_llena;")));
  int codigo = -1;
  EXPECT_TRUE(comando(sitio1(), {QStringLiteral("--retry"), QStringLiteral("all")}, &codigo).contains(QStringLiteral("2 registro(s)")));
  EXPECT_EQ(codigo, 0);
  ASSERT_TRUE(esperar([&] { return impresiones(sitio1()) == 1 && enReposo(sitio1()); }, kPlazoMs));
  pedidoEnteroEnUnaMesa(sitio1(), 2);
  EXPECT_TRUE(comando(sitio1(), {QStringLiteral("--failed")}).contains(QStringLiteral("0 registro(s) fallido(s)")));
  esperar([] { return false; }, 500);
  EXPECT_EQ(globos(sitio1()), 1);
}

// 100 records of 700 KB queued for the central server, against a hub that takes 4 MB per
// request, and one record too large for it on its own: that one is set aside, every other
// arrives.
TEST_F(PedidosE2E, LotesGrandesYUnRegistroDemasiadoGrande) {
  env_.matarHub();
  env_.setOpcionesHub({QStringLiteral("--max-body"), QStringLiteral("4000000")});
  ASSERT_TRUE(env_.iniciarHub());
  const QString central = QStringLiteral("000000000000000");
  ASSERT_TRUE(ejecutar(sitio1().rutaBase,
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                      "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2) "
                                      "SELECT 2, 24, '%1', '%2', 'A', 0, 'grande ' || i, printf('%.*c', 700000, 'x') FROM n;")
                           .arg(sitio1().idSyA, central)));
  ASSERT_TRUE(ejecutar(sitio1().rutaBase,
                       QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1, Campo2) "
                                      "VALUES (2, 24, '%1', '%2', 'A', 0, 'enorme', printf('%.*c', 5000000, 'y'));")
                           .arg(sitio1().idSyA, central)));
  ASSERT_TRUE(ejecutar(sitio1().rutaBase,
                       QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) "
                                      "VALUES (2, 24, '%1', '%2', 'A', 0, 'ultimo');")
                           .arg(sitio1().idSyA, central)));
  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  auto llegados = [&] {
    return consultarEntero(env_.rutaHub(), QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Remitente = '%1'").arg(sitio1().idSyA));
  };
  ASSERT_TRUE(esperar([&] { return llegados() == 101; }, 300000)) << llegados() << " arrived";
  EXPECT_EQ(consultarEntero(env_.rutaHub(), QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Campo1 = 'enorme'")), 0);
  EXPECT_EQ(consultarEntero(env_.rutaHub(), QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Campo1 = 'ultimo'")), 1);
  ASSERT_TRUE(esperar([&] { return contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMUNICACIONES")) == 1; }, kPlazoMs));
  const QString lista = comando(sitio1(), {QStringLiteral("--failed")});
  EXPECT_TRUE(lista.contains(QStringLiteral("1 apartado(s)"))) << lista.toStdString();
  EXPECT_TRUE(lista.contains(QStringLiteral("enorme"))) << lista.toStdString();
}

}  // namespace
