// The hub's store on a real database file: records kept until their addressee acknowledges
// them, each (sending site, local id) stored once, acknowledgements only from the addressee,
// records for the central server kept, nothing lost across a reopen, hub ids never reused.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "core/conversiones.h"
#include "core/errores.h"
#include "support/fakes.h"
#include "hub/almacen_hub.h"
#include "hub/almacen_postgres.h"
#include "hub/almacen_sqlite.h"
#include "hub/conexion_pg.h"
#include "support/cluster_pg.h"
#include "json/json.h"

using hub::AlmacenHub;

namespace {

const QString kSitio1 = QStringLiteral("EMPRESA00100001");
const QString kSitio2 = QStringLiteral("EMPRESA00100002");

// One change record as the agent's batch carries it.
QString registro(int idLocal, const QString& destino, const QString& campo1, int servicio = 2, int tabla = 2) {
  return QStringLiteral(
             "{\"id\":\"%1\",\"Servicio\":\"%2\",\"Tabla\":\"%3\",\"Origen\":\"%4\",\"Destino\":\"%5\","
             "\"Funcion\":\"A\",\"Enviado\":\"False\",\"Campo1\":\"%6\",\"Campo2\":\"Nombre %6\",\"Campo40\":\"c40\"}")
      .arg(idLocal)
      .arg(servicio)
      .arg(tabla)
      .arg(kSitio1, destino, campo1);
}

JsonValor lote(const QStringList& registros) {
  JsonValor v = leerJSON(QLatin1Char('[') + registros.join(QLatin1Char(',')) + QLatin1Char(']'));
  EXPECT_EQ(getErroresJSON(), QString());
  return v;
}

JsonValor entregados(AlmacenHub& a, const QString& sitio) {
  const QString texto = a.getData(sitio);
  EXPECT_FALSE(texto.contains(QLatin1Char('\n')));
  JsonValor v = leerJSON(texto);
  EXPECT_EQ(getErroresJSON(), QString());
  return v;
}

// The first column of the first row of sql, run with the stock SQLite library as any other
// tool would; 0 when there is no row.
qint64 sqliteDirecto(const QString& ruta, const QString& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(ruta.toUtf8().constData(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  qint64 valor = 0;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  if (st && sqlite3_step(st) == SQLITE_ROW) valor = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return valor;
}

QString miembro(const JsonValor& o, const char* clave) {
  const JsonValor* v = o.miembro(QString::fromLatin1(clave));
  return v ? v->aTexto() : QStringLiteral("<absent>");
}

// The store's rules hold on every engine: each test runs on a SQLite file and on a fresh
// database of the test PostgreSQL cluster.
class AlmacenDelHub : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    if (esPostgres()) {
      QString motivo;
      prueba::ClusterPG* pg = prueba::ClusterPG::compartido(&motivo);
      ASSERT_NE(pg, nullptr) << motivo.toStdString();
      destino_ = pg->crearBase(&motivo);
      ASSERT_FALSE(destino_.isEmpty()) << motivo.toStdString();
    } else {
      destino_ = dir_.filePath(QStringLiteral("hub.sqlite"));
    }
    abrir();
  }
  bool esPostgres() const { return QLatin1String(GetParam()) == QLatin1String("postgresql"); }
  void abrir() {
    almacen_.reset();
    almacen_ = hub::abrirAlmacenHub(destino_, avisos_);
  }
  QTemporaryDir dir_;
  QString destino_;
  AvisosDePrueba avisos_;
  std::unique_ptr<AlmacenHub> almacen_;
};

}  // namespace

TEST_P(AlmacenDelHub, RelevaHastaElAcuseYSobreviveAlReinicio) {
  EXPECT_EQ(almacen_->getData(kSitio2), QStringLiteral("[]"));
  const auto res = almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("101")),
                                                    registro(8, kSitio2, QStringLiteral("102"))}));
  EXPECT_EQ(res.aceptados, QStringList({QStringLiteral("7"), QStringLiteral("8")}));
  EXPECT_EQ(res.nuevos, 2);
  EXPECT_TRUE(res.rechazos.isEmpty());
  EXPECT_EQ(AlmacenHub::respuestaEnvio(res.aceptados), QStringLiteral("[{\"valor\":7},{\"valor\":8}]"));
  EXPECT_EQ(almacen_->getData(kSitio1), QStringLiteral("[]"));

  abrir();  // a restart between the send and the fetch
  JsonValor v = entregados(*almacen_, kSitio2);
  ASSERT_EQ(v.cantidad(), 2);
  const JsonValor& primero = v.elementos()[0];
  EXPECT_EQ(miembro(primero, "Campo1"), QStringLiteral("101"));
  EXPECT_EQ(miembro(primero, "Origen"), kSitio1);
  EXPECT_EQ(miembro(primero, "Enviado"), QStringLiteral("False"));
  EXPECT_EQ(miembro(primero, "Campo39"), QString());
  EXPECT_EQ(miembro(primero, "Campo40"), QStringLiteral("<absent>"));
  ASSERT_EQ(primero.cantidad(), 1 + 6 + 39);
  EXPECT_EQ(primero.miembros()[0].first, QStringLiteral("id"));
  const QString idHub = miembro(primero, "id");

  // A fetch changes nothing: the same records come again until acknowledged.
  EXPECT_EQ(entregados(*almacen_, kSitio2).cantidad(), 2);

  // Site 1 cannot acknowledge site 2's record; site 2 can.
  const QString acuse = QStringLiteral(
                            "{\"id\":\"%1\",\"Servicio\":\"0\",\"Tabla\":\"2\",\"Origen\":\"%2\",\"Destino\":\"000000000000000\","
                            "\"Funcion\":\"A\",\"Enviado\":\"False\",\"Campo1\":\"%3\"}");
  const auto ajeno = almacen_->setData(kSitio1, lote({acuse.arg(9).arg(kSitio1, idHub)}));
  EXPECT_EQ(ajeno.acuses, 0);
  EXPECT_EQ(ajeno.aceptados, QStringList({QStringLiteral("9")}));
  EXPECT_EQ(ajeno.rechazos.size(), 1);
  EXPECT_EQ(almacen_->pendientes(kSitio2), 2);
  const auto r2 = almacen_->setData(kSitio2, lote({acuse.arg(3).arg(kSitio2, idHub)}));
  EXPECT_EQ(r2.acuses, 1);
  EXPECT_EQ(r2.aceptados, QStringList({QStringLiteral("3")}));
  abrir();
  v = entregados(*almacen_, kSitio2);
  ASSERT_EQ(v.cantidad(), 1);
  EXPECT_EQ(miembro(v.elementos()[0], "Campo1"), QStringLiteral("102"));
  // The acknowledgement itself is not kept for anybody.
  EXPECT_EQ(almacen_->retenidosEnHub(), 0);
}

TEST_P(AlmacenDelHub, UnReenvioSeGuardaUnaVezYUnIdReusadoComoNuevo) {
  almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("101"))}));
  // The answer was lost: the agent sends the same record again.
  const auto again = almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("101"))}));
  EXPECT_EQ(again.repetidos, 1);
  EXPECT_EQ(again.nuevos, 0);
  EXPECT_EQ(again.aceptados, QStringList({QStringLiteral("7")}));
  EXPECT_EQ(almacen_->pendientes(kSitio2), 1);

  // Acknowledged and gone, then resent: still recognised.
  const QString idHub = miembro(entregados(*almacen_, kSitio2).elementos()[0], "id");
  almacen_->setData(kSitio2, lote({registro(50, QStringLiteral("000000000000000"), idHub, 0)}));
  EXPECT_EQ(almacen_->pendientes(kSitio2), 0);
  EXPECT_EQ(almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("101"))})).repetidos, 1);
  EXPECT_EQ(almacen_->pendientes(kSitio2), 0);

  // The site's local ids started again (its table was emptied): other content, new record.
  const auto nuevo = almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("999"))}));
  EXPECT_EQ(nuevo.nuevos, 1);
  JsonValor v = entregados(*almacen_, kSitio2);
  ASSERT_EQ(v.cantidad(), 1);
  EXPECT_EQ(miembro(v.elementos()[0], "Campo1"), QStringLiteral("999"));
  // A hub id is never handed out twice, even after the newest record was deleted.
  EXPECT_GT(miembro(v.elementos()[0], "id").toLongLong(), idHub.toLongLong());

  // The same local id from another site is another record.
  EXPECT_EQ(almacen_->setData(kSitio2, lote({registro(7, kSitio1, QStringLiteral("101"))})).nuevos, 1);
  EXPECT_EQ(almacen_->pendientes(kSitio1), 1);
}

TEST_P(AlmacenDelHub, RegistrosParaElServidorSeQuedanEnElHub) {
  const auto res = almacen_->setData(kSitio1, lote({registro(1, QStringLiteral("000000000000000"), QStringLiteral("x"), 2, 6)}));
  EXPECT_EQ(res.nuevos, 1);
  EXPECT_EQ(almacen_->retenidosEnHub(), 1);
  EXPECT_EQ(almacen_->pendientes(QStringLiteral("000000000000000")), 0);
  EXPECT_EQ(almacen_->getData(QStringLiteral("000000000000000")), QStringLiteral("[]"));
}

TEST_P(AlmacenDelHub, ElementosMalosSeRechazanSinTocarLosDemas) {
  const QStringList registros = {
      QStringLiteral("5"),
      QStringLiteral("{\"Servicio\":\"2\",\"Destino\":\"%1\"}").arg(kSitio2),
      QStringLiteral("{\"id\":\"\",\"Servicio\":\"2\",\"Destino\":\"%1\"}").arg(kSitio2),
      QStringLiteral("{\"id\":\"4\",\"Servicio\":\"dos\",\"Destino\":\"%1\"}").arg(kSitio2),
      QStringLiteral("{\"id\":\"5\",\"Servicio\":\"2\",\"Destino\":\"\"}"),
      QStringLiteral("{\"id\":\"6\",\"Servicio\":\"0\",\"Destino\":\"000000000000000\",\"Campo1\":\"abc\"}"),
      QStringLiteral("{\"id\":\"61\",\"Servicio\":\"0\",\"Destino\":\"000000000000000\",\"Campo1\":\"1.5\"}"),
      QStringLiteral("{\"id\":\"62\",\"Servicio\":\"0\",\"Destino\":\"000000000000000\",\"Campo1\":\"99999999999\"}"),
      QStringLiteral("{\"id\":\"63\",\"Servicio\":\"1e400\",\"Tabla\":\"2\",\"Destino\":\"%1\"}").arg(kSitio2),
      QStringLiteral("{\"id\":\"7\",\"Servicio\":\"2\",\"Destino\":\"%1\",\"Campo1\":{\"a\":1}}").arg(kSitio2),
      registro(8, kSitio2, QStringLiteral("ok")),
  };
  const auto res = almacen_->setData(kSitio1, lote(registros));
  EXPECT_EQ(res.aceptados, QStringList({QStringLiteral("8")}));
  EXPECT_EQ(res.rechazos.size(), 10) << res.rechazos.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(almacen_->pendientes(kSitio2), 1);
  // A record with Tabla 0 would never be acknowledged: accepted but kept at the hub.
  const auto cero = almacen_->setData(kSitio1, lote({registro(9, kSitio2, QStringLiteral("t0"), 2, 0)}));
  EXPECT_EQ(cero.aceptados, QStringList({QStringLiteral("9")}));
  EXPECT_EQ(cero.rechazos.size(), 1);
  EXPECT_EQ(almacen_->pendientes(kSitio2), 1);
  EXPECT_EQ(almacen_->retenidosEnHub(), 1);
}

TEST_P(AlmacenDelHub, EscapaLosTextosEnLaEntrega) {
  almacen_->setData(kSitio1, lote({QStringLiteral("{\"id\":\"1\",\"Servicio\":\"2\",\"Tabla\":\"22\",\"Destino\":\"%1\","
                                                  "\"Campo3\":\"l\\u00EDnea 1\\r\\nl\\u00EDnea \\\"2\\\" & {x}\"}")
                                       .arg(kSitio2)}));
  const QString texto = almacen_->getData(kSitio2);
  EXPECT_FALSE(texto.contains(QLatin1Char('\r')));
  for (QChar c : texto) EXPECT_LT(c.unicode(), 128);
  const JsonValor v = leerJSON(texto);
  ASSERT_EQ(getErroresJSON(), QString());
  EXPECT_EQ(miembro(v.elementos()[0], "Campo3"), QStringLiteral("l\u00EDnea 1\r\nl\u00EDnea \"2\" & {x}"));
}

// A record injected at the hub reaches its addressee with every character intact, and the
// JSON the hub writes is valid for a strict parser (Python's json module).
TEST_P(AlmacenDelHub, RelevaCadaCaracterIntactoEnJsonEstricto) {
  // PostgreSQL's text cannot hold U+0000: there a record carrying it is refused, not cut.
  const QString nulo = esPostgres() ? QString() : QString(QChar(0));
  const QString valor = QString::fromUtf8("O'Brien \\ \"Café\" 5€ “ok” ‘x’ — Ñandú ™ ") + nulo + QChar(1) + QStringLiteral("\t/");
  const QString escapado = QString(valor).replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
                               .replace(QStringLiteral("\""), QStringLiteral("\\\""))
                               .replace(QChar(0), QStringLiteral("\\u0000"))
                               .replace(QChar(1), QStringLiteral("\\u0001"))
                               .replace(QStringLiteral("\t"), QStringLiteral("\\t"));
  ASSERT_EQ(almacen_->inyectar(QStringLiteral("[{\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo3\":\"%2\"}]").arg(kSitio2, escapado)),
            1);
  const QString texto = almacen_->getData(kSitio2);
  const JsonValor v = leerJSON(vb::desdeWindows1252(vb::aWindows1252(texto)));
  ASSERT_EQ(getErroresJSON(), QString());
  EXPECT_EQ(miembro(v.elementos()[0], "Campo3"), valor);

  QTemporaryDir dir;
  QFile f(dir.filePath("entrega.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(vb::aWindows1252(texto));
  f.close();
  QProcess python;
  python.start("python3", {"-c", "import json,sys; d=json.load(open(sys.argv[1], encoding='cp1252')); print(len(d))", f.fileName()});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), "1");
}

TEST_P(AlmacenDelHub, InyectarEsTodoONada) {
  const QString bueno = QStringLiteral(
      "[{\"Destino\":\"%1\",\"Tabla\":22,\"Campo1\":\"3\",\"Campo2\":\"2\"},"
      " {\"Destino\":\"%1\",\"Tabla\":\"22\",\"Campo1\":\"3001\",\"Campo2\":\"Impresion Cuenta\"}]")
                            .arg(kSitio1);
  EXPECT_EQ(almacen_->inyectar(bueno), 2);
  JsonValor v = entregados(*almacen_, kSitio1);
  ASSERT_EQ(v.cantidad(), 2);
  EXPECT_EQ(miembro(v.elementos()[0], "Servicio"), QStringLiteral("2"));
  EXPECT_EQ(miembro(v.elementos()[0], "Funcion"), QStringLiteral("A"));
  EXPECT_EQ(miembro(v.elementos()[0], "Origen"), QStringLiteral("000000000000000"));
  EXPECT_EQ(miembro(v.elementos()[0], "Tabla"), QStringLiteral("22"));

  const char* malos[] = {
      "[{\"Destino\":\"S\",\"Tabla\":\"2\"}, {\"Tabla\":\"2\"}]",
      "[{\"Destino\":\"S\",\"Tabla\":\"x\"}]",
      "[{\"Destino\":\"S\",\"Tabla\":\"2\",\"Servicio\":\"0\"}]",
      "[{\"Destino\":\"S\",\"Tabla\":\"2\"}",
      "texto",
  };
  for (const char* m : malos) {
    SCOPED_TRACE(m);
    EXPECT_THROW(almacen_->inyectar(QString::fromUtf8(m)), ErrorVB);
    EXPECT_EQ(almacen_->pendientes(QStringLiteral("S")), 0);
  }
  EXPECT_EQ(almacen_->pendientes(kSitio1), 2);
}

// A batch mixing every kind of element comes out the same whether the engine writes it in
// one go or element by element (a local id twice in one batch makes it go element by
// element), and a resend of it is recognised element by element.
TEST_P(AlmacenDelHub, UnLoteMixtoDaLoMismoDeUnaVezQueElementoAElemento) {
  const QString central = QStringLiteral("000000000000000");
  for (const bool porElemento : {false, true}) {
    SCOPED_TRACE(porElemento ? "element by element" : "in one go");
    // Each pass between its own two sites.
    const QString uno = porElemento ? QStringLiteral("EMPRESA00100003") : kSitio1;
    const QString dos = porElemento ? QStringLiteral("EMPRESA00100004") : kSitio2;
    const int retenidos = almacen_->retenidosEnHub();
    almacen_->setData(uno, lote({registro(7, dos, QStringLiteral("101")), registro(8, dos, QStringLiteral("102"))}));
    const JsonValor antes = entregados(*almacen_, dos);
    ASSERT_EQ(antes.cantidad(), 2);
    const QString h7 = miembro(antes.elementos()[0], "id"), h8 = miembro(antes.elementos()[1], "id");

    QStringList elementos = {
        registro(1, central, h7, 0),                         // its own record's acknowledgement
        registro(2, central, QStringLiteral("999999"), 0),  // of a record gone or never there
        registro(3, uno, QStringLiteral("x")),              // a new record for site one
        registro(4, central, QStringLiteral("venta"), 2, 6),
        registro(5, uno, QStringLiteral("t0"), 2, 0),  // kept at the hub, with a note
        QStringLiteral("{\"id\":\"6\",\"Servicio\":\"2\",\"Destino\":\"\"}"),
        registro(8, uno, QStringLiteral("y")),
    };
    if (porElemento) elementos << registro(3, uno, QStringLiteral("x"));
    const auto res = almacen_->setData(dos, lote(elementos));
    QStringList aceptados = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("8")};
    if (porElemento) aceptados << QStringLiteral("3");
    EXPECT_EQ(res.aceptados, aceptados);
    EXPECT_EQ(res.acuses, 1);
    EXPECT_EQ(res.nuevos, 4);
    EXPECT_EQ(res.repetidos, porElemento ? 1 : 0);
    EXPECT_EQ(res.rechazos.size(), 2) << res.rechazos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(almacen_->pendientes(dos), 1);
    EXPECT_EQ(almacen_->retenidosEnHub(), retenidos + 2);
    // Site one gets its records in batch order, under rising hub ids.
    const JsonValor v = entregados(*almacen_, uno);
    ASSERT_EQ(v.cantidad(), 2);
    EXPECT_EQ(miembro(v.elementos()[0], "Campo1"), QStringLiteral("x"));
    EXPECT_EQ(miembro(v.elementos()[1], "Campo1"), QStringLiteral("y"));
    EXPECT_GT(miembro(v.elementos()[1], "id").toLongLong(), miembro(v.elementos()[0], "id").toLongLong());

    // The answer was lost and the batch comes again, with a local id reused for new content
    // and the acknowledgement of the site's other record added.
    elementos[6] = registro(8, uno, QStringLiteral("z"));
    elementos << registro(9, central, h8, 0);
    const auto otra = almacen_->setData(dos, lote(elementos));
    EXPECT_EQ(otra.repetidos, porElemento ? 6 : 5);
    EXPECT_EQ(otra.nuevos, 1);
    EXPECT_EQ(otra.acuses, 1);
    EXPECT_EQ(almacen_->pendientes(dos), 0);
    EXPECT_EQ(almacen_->pendientes(uno), 3);

    // Site one cannot acknowledge a record that waits for site two: noted, nothing removed.
    almacen_->setData(uno, lote({registro(40, dos, QStringLiteral("w"))}));
    const QString h40 = miembro(entregados(*almacen_, dos).elementos()[0], "id");
    const auto ajeno = almacen_->setData(uno, lote({registro(41, central, h40, 0), registro(42, dos, QStringLiteral("v"))}));
    EXPECT_EQ(ajeno.acuses, 0);
    EXPECT_EQ(ajeno.nuevos, 1);
    EXPECT_EQ(ajeno.rechazos.size(), 1);
    EXPECT_EQ(almacen_->pendientes(dos), 2);
  }
}

// A record the database cannot store (on PostgreSQL, a text holding U+0000) is refused
// alone, the rest of its batch is stored; SQLite stores it whole.
TEST_P(AlmacenDelHub, UnRegistroQueLaBaseNoGuardaNoDetieneSuLote) {
  const auto res = almacen_->setData(kSitio1, lote({registro(1, kSitio2, QStringLiteral("bien")),
                                                    registro(2, kSitio2, QStringLiteral("con \\u0000 dentro")),
                                                    registro(3, kSitio2, QStringLiteral("bien tambien"))}));
  if (esPostgres()) {
    EXPECT_EQ(res.aceptados, QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    ASSERT_EQ(res.rechazos.size(), 1);
    EXPECT_TRUE(res.rechazos[0].contains(QStringLiteral("U+0000"))) << res.rechazos[0].toStdString();
    EXPECT_EQ(almacen_->pendientes(kSitio2), 2);
  } else {
    EXPECT_EQ(res.aceptados, QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    const JsonValor v = entregados(*almacen_, kSitio2);
    ASSERT_EQ(v.cantidad(), 3);
    EXPECT_EQ(miembro(v.elementos()[1], "Campo1"), QStringLiteral("con ") + QChar(0) + QStringLiteral(" dentro"));
  }
}

INSTANTIATE_TEST_SUITE_P(Motores, AlmacenDelHub, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// The schema's version, read and set behind the store's back as an older or a newer hub would
// have left it.
class EsquemaHub {
 public:
  explicit EsquemaHub(const QString& destino) : destino_(destino) {}
  bool postgres() const { return destino_.startsWith(QLatin1String("postgresql://")); }
  int actual() const { return postgres() ? hub::AlmacenPostgres::versionActual() : hub::AlmacenSQLite::versionActual(); }
  qint64 consultar(const QString& sql) {
    if (!postgres()) return sqliteDirecto(destino_, sql);
    hub::ConexionPG c(destino_);
    const hub::ResultadoPG r = c.ejecutar(sql);
    return r.filas() > 0 ? r.entero(0, 0) : 0;
  }
  qint64 version() {
    return consultar(postgres() ? QStringLiteral("SELECT max(Version) FROM ESQUEMA_HUB") : QStringLiteral("PRAGMA user_version"));
  }
  void fijar(int v) {
    consultar(postgres() ? QStringLiteral("UPDATE ESQUEMA_HUB SET Version = %1").arg(v) : QStringLiteral("PRAGMA user_version = %1").arg(v));
  }

 private:
  QString destino_;
};

TEST_P(AlmacenDelHub, EsquemaVersionadoSeActualizaYUnoMasNuevoSeRechaza) {
  EsquemaHub esquema(destino_);
  EXPECT_EQ(almacen_->versionEsquema(), esquema.actual());
  EXPECT_EQ(esquema.version(), esquema.actual());
  almacen_->setData(kSitio1, lote({registro(7, kSitio2, QStringLiteral("101"))}));
  almacen_.reset();
  if (!esPostgres()) {
    // A file made before versions were kept: its tables, version 0. Opening it upgrades it
    // in place and keeps what it holds.
    esquema.fijar(0);
    abrir();
    EXPECT_EQ(almacen_->versionEsquema(), esquema.actual());
    EXPECT_EQ(almacen_->pendientes(kSitio2), 1);
    almacen_.reset();
  }

  // A database from a newer hub is refused, named, and left as it was.
  const int futura = esquema.actual() + 1;
  esquema.fijar(futura);
  try {
    abrir();
    FAIL() << "a newer schema was accepted";
  } catch (const ErrorVB& e) {
    const QString nombre = esPostgres() ? destino_.section(QLatin1Char('/'), -1) : destino_;
    EXPECT_TRUE(e.descripcion().contains(nombre)) << e.descripcion().toStdString();
    EXPECT_TRUE(e.descripcion().contains(QStringLiteral("newer"))) << e.descripcion().toStdString();
  }
  EXPECT_EQ(esquema.version(), futura);
  EXPECT_EQ(esquema.consultar(QStringLiteral("SELECT count(*) FROM REGISTROS")), 1);
}
