// Two tamsel-hub processes on one PostgreSQL database behind a TCP balancer that hands each
// connection to the next hub: both hubs serve the same two sites at once, one of them is
// killed in the middle of the relay and started again, and every record still arrives
// exactly once.
#include <gtest/gtest.h>

#include "balanceador_e2e.h"
#include "entorno_e2e.h"
#include "registros_e2e.h"
#include "support/cluster_pg.h"

using namespace e2e;

namespace {

constexpr int kPlazoMs = 300000;

}  // namespace

TEST(VariosHubsE2E, DosHubsUnaBaseUnoMuereYVuelveSinPerderNiRepetir) {
  QString motivo;
  prueba::ClusterPG* pg = prueba::ClusterPG::compartido(&motivo);
  ASSERT_NE(pg, nullptr) << motivo.toStdString();
  const QString uri = pg->crearBase(&motivo);
  ASSERT_FALSE(uri.isEmpty()) << motivo.toStdString();

  EntornoE2E env(uri);
  ASSERT_TRUE(env.valido());
  ASSERT_TRUE(env.iniciarHub(0)) << env.diagnostico().toStdString();
  ASSERT_TRUE(env.iniciarHub(1)) << env.diagnostico().toStdString();
  Balanceador balanceador([&env] { return QList<quint16>{env.puertoHub(0), env.puertoHub(1)}; });
  ASSERT_TRUE(balanceador.escuchar());

  Sitio& s1 = env.crearSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00001"), QStringLiteral("Sede Centro"));
  Sitio& s2 = env.crearSitio(QStringLiteral("EMPRESA001"), QStringLiteral("00002"), QStringLiteral("Sede Norte"));
  ASSERT_FALSE(s1.idSyA.isEmpty()) << env.diagnostico().toStdString();
  // 5,000 records one way and a few hundred back, so that both hubs take sends and
  // acknowledgements of both sites.
  constexpr int kIda = 5000, kVuelta = 300;
  ASSERT_TRUE(ejecutar(s1.rutaBase, sqlAsientosDeRelevo(kIda, s1.idSyA, s2.idSyA)));
  ASSERT_TRUE(ejecutar(s2.rutaBase, sqlAsientosDeRelevo(kVuelta, s2.idSyA, s1.idSyA)));
  ASSERT_TRUE(env.iniciarAgente(s1, 20, balanceador.puerto()));
  ASSERT_TRUE(env.iniciarAgente(s2, 20, balanceador.puerto()));

  auto asientos = [](const Sitio& s) { return consultarEntero(s.rutaBase, QStringLiteral("SELECT count(*) FROM CONGEN")); };
  auto fallo = [&] {
    env.conservar();
    return QStringLiteral("%1 and %2 arrived; files kept in %3\n%4")
        .arg(asientos(s2))
        .arg(asientos(s1))
        .arg(env.carpeta(), env.diagnostico())
        .toStdString();
  };
  ASSERT_TRUE(esperar([&] { return asientos(s2) >= 1000; }, kPlazoMs)) << fallo();
  env.matarHub(1);
  const qint64 alMorir = asientos(s2);
  ASSERT_TRUE(esperar([&] { return asientos(s2) >= alMorir + 500; }, kPlazoMs)) << fallo();
  ASSERT_TRUE(env.iniciarHub(1)) << fallo();
  ASSERT_LT(asientos(s2), kIda) << "the relay ended before the hub came back";

  auto enReposo = [&](const Sitio& s) {
    return env.consultarHub(QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 1 AND Destino = '%1'").arg(s.idSyA)) == 0 &&
           consultarEntero(s.rutaBase, QStringLiteral("SELECT count(*) FROM COMUNICACIONES")) == 0;
  };
  ASSERT_TRUE(esperar([&] { return asientos(s2) >= kIda && asientos(s1) >= kVuelta && enReposo(s1) && enReposo(s2); }, kPlazoMs))
      << fallo();
  EXPECT_EQ(asientos(s2), kIda);
  EXPECT_EQ(consultarEntero(s2.rutaBase, QStringLiteral("SELECT count(DISTINCT Detalle) FROM CONGEN WHERE Detalle LIKE 'relevo %'")), kIda);
  EXPECT_EQ(asientos(s1), kVuelta);
  // Site 1's records and its acknowledgements of what it received, each taken once.
  EXPECT_EQ(env.consultarHub(QStringLiteral("SELECT count(*) FROM RECIBIDOS WHERE Remitente = '%1'").arg(s1.idSyA.toUpper())),
            kIda + kVuelta);
  // Both hubs did part of the work, before and after the restart.
  ASSERT_EQ(balanceador.repartidas().size(), 2);
  EXPECT_GT(balanceador.repartidas()[0], 10);
  EXPECT_GT(balanceador.repartidas()[1], 10);
  EXPECT_TRUE(env.hub(1)->salida().contains(QStringLiteral("record(s) received"))) << fallo();
}
