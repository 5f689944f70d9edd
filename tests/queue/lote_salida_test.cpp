// The outbound side of the queue on a real database file: which records a batch carries and
// its exact text, marking from the server's confirmation, purging, and the whole path of a
// record from written to purged.
#include <gtest/gtest.h>

#include <set>

#include "core/errores.h"
#include "db/conexion.h"
#include "queue/cola_comunicaciones.h"
#include "queue/filas_prueba.h"
#include "support/base_prueba.h"

using prueba::comunicaciones;
using prueba::contarComunicaciones;

namespace {

// Server site code used as the destination of outgoing records.
const QString kServidor = QStringLiteral("000000000000000");

class LoteDeSalida : public ::testing::Test {
 protected:
  void SetUp() override { base_.avisos().consola.clear(); }
  // Inserts one record and returns its id.
  int insertar(int servicio, const Variant& tabla, const QString& origen, const QString& destino, bool enviado = false,
               const QString& funcion = QStringLiteral("A"), const QString& campo1 = QString()) {
    // Bound parameters let a test store quotes and odd values without escaping. Servicio is bound
    // as a 16-bit integer.
    base_.dao().comando(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo1) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {Variant::entero(static_cast<int16_t>(servicio)), tabla, origen, destino, funcion, enviado, campo1});
    // Reads back the id just inserted as the largest id in the table.
    db::RecordsetPtr rs = base_.dao().Query(QStringLiteral("SELECT MAX(id) AS m FROM COMUNICACIONES"));
    return vb::CLng(rs->value(QStringLiteral("m")));
  }
  // An eligible outgoing record: table 6, unsent, from this site to the server.
  int saliente(int servicio = 2) { return insertar(servicio, Variant(6), base_.sitio(), kServidor); }

  // The ids a batch carries, with the service requests apart.
  struct Ids {
    std::set<int> comunes;
    std::set<int> servicio;
  };
  // Parses a batch and sorts its ids by Servicio: 4 goes to servicio and anything else to comunes.
  // Ids arrive as text in the batch.
  Ids idsDelLote(const QString& lote) {
    Ids r;
    const JsonValor v = prueba::json(lote);
    for (const JsonValor& e : v.elementos()) {
      const int id = e.miembro(QStringLiteral("id"))->aTexto().toInt();
      (e.miembro(QStringLiteral("Servicio"))->aTexto() == QLatin1String("4") ? r.servicio : r.comunes).insert(id);
    }
    return r;
  }

  prueba::BasePrueba base_;
  ColaComunicaciones cola_{base_.dao()};
};

TEST_F(LoteDeSalida, NadaElegibleDaNull) {
  // An empty queue gives the JSON text null, not an empty array.
  EXPECT_EQ(cola_.getComunicacion(), "null");
  insertar(2, Variant(6), QStringLiteral("0"), kServidor);        // origin "0" keeps it home
  const int sinTabla = insertar(2, Variant(6), base_.sitio(), kServidor);
  // A record whose Tabla is null is not eligible either.
  base_.dao().comando(QStringLiteral("UPDATE COMUNICACIONES SET Tabla = NULL WHERE id = %1").arg(sinTabla));
  insertar(2, Variant(6), kServidor, base_.sitio());              // addressed to this site
  insertar(2, Variant(6), base_.sitio(), kServidor, true);        // already sent
  insertar(4, Variant(20), QStringLiteral("0"), kServidor);       // service request kept home
  EXPECT_EQ(cola_.getComunicacion(), "null");
}

TEST_F(LoteDeSalida, LoteLlevaLosCienMasBajosYUnaPeticionDeServicio) {
  std::vector<int> comunes;
  std::set<int> servicios;
  // 150 ordinary records, with a service request after the 11th, 61st and 111th, so three service
  // requests are queued.
  for (int i = 0; i < 150; ++i) {
    comunes.push_back(saliente());
    if (i % 50 == 10) servicios.insert(saliente(4));
  }
  const Ids ids = idsDelLote(cola_.getComunicacion());
  // Only the 100 lowest ordinary ids go out, and only one of the three service requests.
  EXPECT_EQ(ids.comunes, std::set<int>(comunes.begin(), comunes.begin() + 100));
  ASSERT_EQ(ids.servicio.size(), 1u);
  EXPECT_TRUE(servicios.count(*ids.servicio.begin()));
  // Building a batch marks nothing.
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE")), 0);
}

TEST_F(LoteDeSalida, TextoDelLoteTieneCadaColumnaComoTexto) {
  // Campo1 holds double quotes, which must be escaped in the batch.
  insertar(2, Variant(6), base_.sitio(), kServidor, false, QStringLiteral("A"), QStringLiteral("dice \"hola\""));
  // An acknowledgement (Servicio 0) goes out like any other outgoing record.
  insertar(0, Variant(22), base_.sitio(), kServidor, false, QStringLiteral("A"), QStringLiteral("77"));
  QString vacios;
  // Empty Campo2 to Campo40 still appear, as empty strings.
  for (int i = 2; i <= 40; ++i) vacios += QStringLiteral(",\"Campo%1\":\"\"").arg(i);
  // Every value is a JSON string, ids included, Enviado reads False, and records are separated by
  // a comma and CRLF. Ids 1 and 2 rely on the fresh table.
  const QString esperado =
      QStringLiteral("[{\"id\":\"1\",\"Servicio\":\"2\",\"Tabla\":\"6\",\"Origen\":\"%1\",\"Destino\":\"%2\",\"Funcion\":\"A\","
                     "\"Enviado\":\"False\",\"Campo1\":\"dice \\\"hola\\\"\"%3},\r\n"
                     "{\"id\":\"2\",\"Servicio\":\"0\",\"Tabla\":\"22\",\"Origen\":\"%1\",\"Destino\":\"%2\",\"Funcion\":\"A\","
                     "\"Enviado\":\"False\",\"Campo1\":\"77\"%3}]")
          .arg(base_.sitio(), kServidor, vacios);
  EXPECT_EQ(cola_.getComunicacion(), esperado);
}

TEST_F(LoteDeSalida, ConfirmacionMarcaSoloValoresNumericos) {
  std::vector<int> id;
  for (int i = 0; i < 8; ++i) id.push_back(saliente());
  // Only id[0] (a number) and id[1] (numeric text) get marked. Empty or word text, true, null, a
  // missing valor, and the bare number and string elements mark nothing, and 999 matches no row.
  cola_.marcarEnviados(prueba::json(QStringLiteral(
      R"([{"valor": %1}, {"valor": "%2"}, {"valor": ""}, {"valor": "palabra"}, {"valor": true}, {"valor": null},)"
      R"( {"otro": %3}, %4, "%5", {"valor": 999}])")
                                        .arg(id[0])
                                        .arg(id[1])
                                        .arg(id[2])
                                        .arg(id[3])
                                        .arg(id[4])));
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE")), 2);
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE AND (id = %1 OR id = %2)").arg(id[0]).arg(id[1])), 2);
  // The two elements that are not objects are named on the console, once each.
  EXPECT_EQ(base_.avisos().consola.filter(QStringLiteral("no es un objeto")).size(), 2);

  // setMarcaEnviado marks a single id directly.
  cola_.setMarcaEnviado(id[5]);
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE AND id = %1").arg(id[5])), 1);
}

TEST_F(LoteDeSalida, MarcaQueFallaConservaLasMarcasAnteriores) {
  const int a = saliente(), b = saliente(), c = saliente();
  // The trigger aborts the update of b only.
  base_.dao().conexion().ejecutarGuion(
      QStringLiteral("CREATE TRIGGER SIN_MARCA BEFORE UPDATE ON COMUNICACIONES WHEN NEW.id = %1 "
                     "BEGIN SELECT RAISE(ABORT, 'bloqueado'); END").arg(b));
  // Marking stops with ErrorVB at b. The mark on a, made before, is kept, and c is never marked.
  EXPECT_THROW(cola_.marcarEnviados(prueba::json(QStringLiteral(R"([{"valor":%1},{"valor":%2},{"valor":%3}])").arg(a).arg(b).arg(c))),
               ErrorVB);
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE")), 1);
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Enviado = TRUE AND id = %1").arg(a)), 1);
}

TEST_F(LoteDeSalida, PurgaBorraSalientesEnviadosYEntrantesRetirados) {
  struct Caso {
    const char* nombre;
    QString origen;
    QString destino;
    const char* funcion;
    bool enviado;
    bool queda;
  };
  const QString s = base_.sitio();
  // Sent outgoing records are purged whatever their destination, unless the origin or destination
  // is 0. Incoming records are purged only when retired with function X and flagged sent.
  const std::vector<Caso> casos = {
      {"sent to the server", s, kServidor, "A", true, false},
      {"sent to another branch", s, QStringLiteral("000000000100002"), "A", true, false},
      {"unsent to the server", s, kServidor, "A", false, true},
      {"sent with destination 0", s, QStringLiteral("0"), "A", true, true},
      {"sent with origin 0", QStringLiteral("0"), kServidor, "A", true, true},
      {"retired, addressed here, flagged sent", kServidor, s, "X", true, false},
      {"addressed here, flagged sent, not retired", kServidor, s, "A", true, true},
      {"retired, addressed here, not flagged", kServidor, s, "X", false, true},
  };
  std::vector<int> ids;
  for (const Caso& c : casos) ids.push_back(insertar(2, Variant(6), c.origen, c.destino, c.enviado, QString::fromLatin1(c.funcion)));
  cola_.eliminarEnviados();
  for (size_t i = 0; i < casos.size(); ++i)
    EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("id = %1").arg(ids[i])), casos[i].queda ? 1 : 0) << casos[i].nombre;
}

TEST_F(LoteDeSalida, RegistroPasaDeEscritoALoteAConfirmadoAPurgado) {
  // One IPR request to the server and one service request, which gets the next id.
  cola_.setSolicitudIPR(1, QStringLiteral("A"), kServidor);
  cola_.setSolicitudServicio(20, {Variant("x")});
  const int primero = comunicaciones(base_.dao())[0].at("id").toInt();

  // Unconfirmed: the next batch carries the same records again.
  const QString lote = cola_.getComunicacion();
  // Building a batch marks nothing, so an unconfirmed batch is rebuilt identically.
  EXPECT_EQ(cola_.getComunicacion(), lote);
  const Ids ids = idsDelLote(lote);
  EXPECT_EQ(ids.comunes, std::set<int>{primero});
  EXPECT_EQ(ids.servicio, std::set<int>{primero + 1});

  // The server confirms the batch the way its answer carries it.
  cola_.marcarEnviados(prueba::json(QStringLiteral(R"([{"valor":"%1"},{"valor":"%2"}])").arg(primero).arg(primero + 1)));
  // Both are confirmed, so nothing is left to send, but both rows remain until purged.
  EXPECT_EQ(cola_.getComunicacion(), "null");
  EXPECT_EQ(contarComunicaciones(base_.dao()), 2);

  cola_.eliminarEnviados();
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
}

}  // namespace
