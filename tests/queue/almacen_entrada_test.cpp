// Storing received records on a real database file: each record stored once and
// acknowledged once whatever the server repeats, values kept intact, bad elements skipped
// with a console line while the rest is stored, store and acknowledgement together or not at
// all, and the fan-out of a row to the server and every other branch.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QPair>
#include <algorithm>
#include <cstdlib>

#include "core/errores.h"
#include "db/conexion.h"
#include "queue/cola_comunicaciones.h"
#include "queue/filas_prueba.h"
#include "json/json.h"
#include "support/base_prueba.h"

using prueba::comunicaciones;
using prueba::contarComunicaciones;

namespace {

// Site code that the tests expect as the destination of acknowledgements and of the first fan-out
// row.
const QString kServidor = QStringLiteral("000000000000000");
// Origin that registro puts on every delivered record, so stored copies can be told apart from
// acknowledgements, whose origin is this site.
const QString kOtraSucursal = QStringLiteral("000000000100002");

class AlmacenEntrada : public ::testing::Test {
 protected:
  // Starts each test with an empty console, so console assertions count only what that test
  // triggers.
  void SetUp() override { base_.avisos().consola.clear(); }
  // One record as the server delivers it, addressed to this site. cambios replaces or adds
  // members (values as JSON text); a null QString removes the member.
  QString registro(const QString& id, const QList<QPair<QString, QString>>& cambios = {}) {
    // The defaults form a well-formed record for table 12, sent from another branch to this site.
    // Campo1 carries the id so the records differ: id 900 gives Campo1 "valor 900".
    QList<QPair<QString, QString>> m = {{QStringLiteral("id"), texto(id)},
                                        {QStringLiteral("Servicio"), texto(QStringLiteral("2"))},
                                        {QStringLiteral("Tabla"), texto(QStringLiteral("12"))},
                                        {QStringLiteral("Origen"), texto(kOtraSucursal)},
                                        {QStringLiteral("Destino"), texto(base_.sitio())},
                                        {QStringLiteral("Funcion"), texto(QStringLiteral("A"))},
                                        {QStringLiteral("Enviado"), texto(QStringLiteral("False"))},
                                        {QStringLiteral("Campo1"), texto(QStringLiteral("valor ") + id)}};
    // Each change either overwrites a default member in place, keeping the member order, or is
    // appended after the defaults. This lets a test both alter and extend the record.
    for (const auto& [clave, valor] : cambios) {
      auto it = std::find_if(m.begin(), m.end(), [&](const auto& p) { return p.first == clave; });
      if (it == m.end())
        m.append({clave, valor});
      else
        it->second = valor;
    }
    QStringList partes;
    for (const auto& [clave, valor] : m)
      if (!valor.isNull()) partes << texto(clave) + QLatin1Char(':') + valor;
    return QLatin1Char('{') + partes.join(QLatin1Char(',')) + QLatin1Char('}');
  }
  static QString texto(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
  static QList<QPair<QString, QString>> tabla(const QString& t) { return {{QStringLiteral("Tabla"), texto(t)}}; }
  // Wraps the records in a JSON array, parses it with the helper that throws on a parse error, and
  // returns what setComunicacion counts.
  int32_t recibir(const QStringList& registros) {
    return cola_.setComunicacion(prueba::json(QLatin1Char('[') + registros.join(QLatin1Char(',')) + QLatin1Char(']')));
  }
  // Stored copies keep the server's id in Campo40, as the first record test shows, so this counts
  // the copies of one delivered record.
  int guardados(const QString& id) {
    return contarComunicaciones(base_.dao(), QStringLiteral("Campo40 = '%1'").arg(DAO_Conexion::ValidarSql(id)));
  }
  // Acknowledgements are Servicio 0 rows whose Campo1 holds the delivered id.
  int acuses(const QString& id) {
    return contarComunicaciones(base_.dao(), QStringLiteral("Servicio = 0 AND Campo1 = '%1'").arg(DAO_Conexion::ValidarSql(id)));
  }

  prueba::BasePrueba base_;
  ColaComunicaciones cola_{base_.dao()};
};

// Both an empty array and an empty JsonValor must store nothing and return 0.
TEST_F(AlmacenEntrada, ListaVaciaNoGuardaNada) {
  EXPECT_EQ(recibir({}), 0);
  EXPECT_EQ(cola_.setComunicacion(JsonValor()), 0);
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
}

TEST_F(AlmacenEntrada, RegistroGuardadoLlevaElIdDelServidorYSeAcusa) {
  QList<QPair<QString, QString>> campos;
  // Campo2 to Campo39 get distinct values, so a shifted column would show. Campo40 gets a value of
  // its own that must be replaced.
  for (int i = 2; i <= 39; ++i) campos.append({QStringLiteral("Campo%1").arg(i), texto(QStringLiteral("c%1").arg(i))});
  campos.append({QStringLiteral("Campo40"), texto(QStringLiteral("propio"))});
  EXPECT_EQ(recibir({registro(QStringLiteral("900"), campos)}), 1);

  const auto filas = comunicaciones(base_.dao());
  // One stored record plus its acknowledgement. Rows come in id order, so the stored copy is
  // first.
  ASSERT_EQ(filas.size(), 2u);
  const auto& r = filas[0];
  EXPECT_EQ(r.at("servicio"), "2");
  EXPECT_EQ(r.at("tabla"), "12");
  EXPECT_EQ(r.at("origen"), kOtraSucursal);
  EXPECT_EQ(r.at("destino"), base_.sitio());
  EXPECT_EQ(r.at("funcion"), "A");
  EXPECT_EQ(r.at("enviado"), "False");
  EXPECT_EQ(r.at("campo1"), "valor 900");
  for (int i = 2; i <= 39; ++i) EXPECT_EQ(r.at(QStringLiteral("campo%1").arg(i)), QStringLiteral("c%1").arg(i));
  // The delivered Campo40 "propio" is overwritten by the server id 900.
  EXPECT_EQ(r.at("campo40"), "900");

  // The acknowledgement goes back from this site to the server. It keeps the record's table and
  // function, names the id in Campo1, and leaves the other fields null.
  const auto& a = filas[1];
  EXPECT_EQ(a.at("servicio"), "0");
  EXPECT_EQ(a.at("tabla"), "12");
  EXPECT_EQ(a.at("origen"), base_.sitio());
  EXPECT_EQ(a.at("destino"), kServidor);
  EXPECT_EQ(a.at("funcion"), "A");
  EXPECT_EQ(a.at("enviado"), "False");
  EXPECT_EQ(a.at("campo1"), "900");
  EXPECT_EQ(a.at("campo2"), "<null>");
}

TEST_F(AlmacenEntrada, ElementosSinIdSeOmitenYNoSeCuentan) {
  // Three elements lack a usable id: one has no id member, one has an empty id and one has a null
  // id. Only records 1 and 2 count.
  const QStringList lista = {QStringLiteral(R"({"Tabla":"12","Destino":"x"})"), registro(QString()),
                             QStringLiteral(R"({"id":null,"Tabla":"12"})"), registro(QStringLiteral("1")),
                             registro(QStringLiteral("2"))};
  EXPECT_EQ(recibir(lista), 2);
  EXPECT_EQ(guardados(QStringLiteral("1")) + guardados(QStringLiteral("2")), 2);
  // Two stored records plus two acknowledgements, and one console line for each of the three
  // skipped elements.
  EXPECT_EQ(contarComunicaciones(base_.dao()), 4);
  EXPECT_EQ(base_.avisos().consola.filter(QStringLiteral("no tiene id")).size(), 3);
}

TEST_F(AlmacenEntrada, RepetidosSeGuardanYSeAcusanUnaVezEnCualquierOrden) {
  const QString a = registro(QStringLiteral("10")), b = registro(QStringLiteral("11")), c = registro(QStringLiteral("12"));
  // The return value counts every element with an id, repeats included. The checks below show each
  // id stored and acknowledged just once, whether the repeat came in the same list or in a later
  // one.
  EXPECT_EQ(recibir({a, b, a}), 3);
  EXPECT_EQ(recibir({b, a, c}), 3);
  EXPECT_EQ(recibir({c, b, a}), 3);
  for (const char* id : {"10", "11", "12"}) {
    EXPECT_EQ(guardados(QString::fromLatin1(id)), 1) << id;
    EXPECT_EQ(acuses(QString::fromLatin1(id)), 1) << id;
  }
  // Three stored records and three acknowledgements.
  EXPECT_EQ(contarComunicaciones(base_.dao()), 6);
}

TEST_F(AlmacenEntrada, TablaCeroSeGuardaPeroNoSeAcusa) {
  // A table 0 record is stored without an acknowledgement. A second delivery is still recognised
  // and not stored again.
  EXPECT_EQ(recibir({registro(QStringLiteral("5"), tabla(QStringLiteral("0")))}), 1);
  EXPECT_EQ(guardados(QStringLiteral("5")), 1);
  EXPECT_EQ(acuses(QStringLiteral("5")), 0);
  EXPECT_EQ(recibir({registro(QStringLiteral("5"), tabla(QStringLiteral("0")))}), 1);
  EXPECT_EQ(guardados(QStringLiteral("5")), 1);
}

TEST_F(AlmacenEntrada, RegistroYaAplicadoSeReconocePorSuAcuse) {
  const QString r = registro(QStringLiteral("77"));
  recibir({r});
  // The apply pass deletes the stored record; its acknowledgement still waits to be sent.
  base_.dao().comando(QStringLiteral("DELETE FROM COMUNICACIONES WHERE Campo40 = '77'"));
  // With the stored copy gone, the pending acknowledgement alone keeps the redelivery from being
  // stored again.
  recibir({r});
  EXPECT_EQ(guardados(QStringLiteral("77")), 0);
  EXPECT_EQ(acuses(QStringLiteral("77")), 1);

  // Once the acknowledgement is confirmed and purged too, a new delivery is a new record.
  base_.dao().comando(QStringLiteral("UPDATE COMUNICACIONES SET Enviado = TRUE"));
  // Once both rows are flagged sent, the purge removes them, leaving nothing that recognises id
  // 77.
  cola_.eliminarEnviados();
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
  recibir({r});
  EXPECT_EQ(guardados(QStringLiteral("77")), 1);
  EXPECT_EQ(acuses(QStringLiteral("77")), 1);
}

TEST_F(AlmacenEntrada, ValoresRecibidosSeGuardanIntactos) {
  struct Caso {
    const char* nombre;
    QString miembro;   // JSON text of the member Campo2
    QString guardado;  // what Campo2 must hold
  };
  // Each case sets Campo2 to a JSON member and names what must read back. The null case compares
  // equal to empty text, so the column must not come back as a database null, which the helper
  // shows as <null>. A number comes back in its shortest text: 12.50 reads 12.5.
  const std::vector<Caso> casos = {
      {"double colon", QStringLiteral(R"("http://x/a::b::c")"), QStringLiteral("http://x/a::b::c")},
      {"starts with double colon", QStringLiteral(R"("::nota")"), QStringLiteral("::nota")},
      {"apostrophe", QStringLiteral(R"("D'Angelo's")"), QStringLiteral("D'Angelo's")},
      {"null", QStringLiteral("null"), QString()},
      {"number", QStringLiteral("12.50"), QStringLiteral("12.5")},
      {"accents", QStringLiteral(R"("Jalapeño ñandú")"), QStringLiteral("Jalapeño ñandú")},
      {"NUL and controls", QStringLiteral(R"("a\u0000b\u0001\u001F\t\r\nc")"),
       QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\x1F\t\r\nc")},
      {"spaces around", QStringLiteral(R"("  Limón  ")"), QStringLiteral("  Limón  ")},
      {"windows-1252 symbols", QStringLiteral(R"("5\u0080 \u0093ok\u0094")"), QString::fromUtf8("5€ “ok”")},
      {"surrogate pair", QStringLiteral(R"("\uD83D\uDE00")"), QString::fromUtf8("😀")},
      {"ten thousand characters", texto(QString(10000, QLatin1Char('z'))), QString(10000, QLatin1Char('z'))},
  };
  int n = 0;
  for (const Caso& c : casos) {
    // Ids v1, v2 and so on keep the cases apart and need no SQL quoting in the query below.
    const QString id = QStringLiteral("v%1").arg(++n);
    recibir({registro(id, {{QStringLiteral("Campo2"), c.miembro}})});
    const auto filas = comunicaciones(base_.dao(), QStringLiteral("Campo40 = '%1'").arg(id));
    ASSERT_EQ(filas.size(), 1u) << c.nombre;
    EXPECT_EQ(filas[0].at("campo2"), c.guardado) << c.nombre;
  }
  // An id with an apostrophe, "::" or NUL is stored, recognised and acknowledged like any other.
  for (const QString& raro : {QStringLiteral("O'Neil::7"), QStringLiteral("N") + QChar(0) + QStringLiteral("UL")}) {
    const QString r = registro(QString(raro).replace(QChar(0), QStringLiteral("\\u0000")));
    recibir({r, r});
    EXPECT_EQ(guardados(raro), 1);
    EXPECT_EQ(acuses(raro), 1);
  }
  // None of these values counts as a bad element, so no console line may appear.
  EXPECT_TRUE(base_.avisos().consola.isEmpty()) << base_.avisos().consola.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AlmacenEntrada, ElementosMalosSeOmitenConUnaLineaCadaUnoYElRestoSeGuarda) {
  struct Caso {
    QString elemento;
    QString enConsola;  // the line names this
  };
  // A 60-character Origen, which the test expects to be refused.
  const QString largo = texto(QString(60, QLatin1Char('X')));
  // The first two elements carry no id, so their lines name their 1-based position in the list. g1
  // is position 1, so "5" is position 2. The rest are named by their id.
  const std::vector<Caso> malos = {
      {QStringLiteral("5"), QStringLiteral("posición 2")},
      {QStringLiteral(R"(["a","b"])"), QStringLiteral("posición 3")},
      {registro(QStringLiteral("b1"), tabla(QStringLiteral("abc"))), QStringLiteral("id b1")},
      {registro(QStringLiteral("b2"), {{QStringLiteral("Tabla"), QString()}}), QStringLiteral("id b2")},
      {registro(QStringLiteral("b3"), {{QStringLiteral("Origen"), largo}}), QStringLiteral("id b3")},
      {registro(QStringLiteral("b4"), {{QStringLiteral("Servicio"), texto(QStringLiteral("dos"))}}), QStringLiteral("id b4")},
      {registro(QStringLiteral("b5"), {{QStringLiteral("Campo3"), QStringLiteral(R"({"a":1})")}}), QStringLiteral("id b5")},
      {registro(QStringLiteral("b6"), {{QStringLiteral("Campo3"), QStringLiteral(R"("half \uD800 pair")")}}),
       QStringLiteral("id b6")},
  };
  QStringList lista = {registro(QStringLiteral("g1"))};
  for (const Caso& c : malos) lista << c.elemento;
  lista << registro(QStringLiteral("g2"));
  EXPECT_EQ(recibir(lista), 8);  // g1, g2 and the six bad ones that carry an id

  EXPECT_EQ(guardados(QStringLiteral("g1")), 1);
  EXPECT_EQ(guardados(QStringLiteral("g2")), 1);
  EXPECT_EQ(acuses(QStringLiteral("g1")), 1);
  EXPECT_EQ(acuses(QStringLiteral("g2")), 1);
  // Only g1 and g2 with their acknowledgements: no bad element leaves a row.
  EXPECT_EQ(contarComunicaciones(base_.dao()), 4);
  // Exactly one line per bad element, in list order, which the loop below checks.
  ASSERT_EQ(base_.avisos().consola.size(), static_cast<qsizetype>(malos.size()))
      << base_.avisos().consola.join(QLatin1Char('\n')).toStdString();
  for (size_t i = 0; i < malos.size(); ++i) EXPECT_TRUE(base_.avisos().consola[i].contains(malos[i].enConsola)) << i;
}

TEST_F(AlmacenEntrada, AcuseQueFallaDeshaceElGuardado) {
  db::Conexion& c = base_.dao().conexion();
  // The trigger makes every acknowledgement insert fail, so a record stored without its
  // acknowledgement would show up here.
  c.ejecutarGuion(QStringLiteral("CREATE TRIGGER SIN_ACUSE BEFORE INSERT ON COMUNICACIONES WHEN NEW.Servicio = 0 "
                                 "BEGIN SELECT RAISE(ABORT, 'acuse rechazado'); END"));
  // Both records still count as received, but neither leaves a row, and each failure is reported
  // on the console.
  EXPECT_EQ(recibir({registro(QStringLiteral("31")), registro(QStringLiteral("32"))}), 2);
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
  EXPECT_EQ(base_.avisos().consola.filter(QStringLiteral("acuse rechazado")).size(), 2);

  // The server sends them again once the fault is gone: stored and acknowledged once.
  c.ejecutarGuion(QStringLiteral("DROP TRIGGER SIN_ACUSE"));
  recibir({registro(QStringLiteral("31")), registro(QStringLiteral("32"))});
  for (const char* id : {"31", "32"}) {
    EXPECT_EQ(guardados(QString::fromLatin1(id)), 1);
    EXPECT_EQ(acuses(QString::fromLatin1(id)), 1);
  }
}

// Notices of a process that dies on its first skipped record, in the middle of a list.
class AvisosQueCaen : public AvisosDePrueba {
 public:
  // Any notice mentioning "omitida" ends the process at once with status 0. _Exit runs no
  // destructors, so nothing the process still holds open gets a chance to commit.
  void escribirConsola(const QString& m) override {
    if (m.contains(QLatin1String("omitida"))) std::_Exit(0);
  }
};

TEST_F(AlmacenEntrada, CaidaAntesDeConfirmarLaListaNoDejaNadaDeElla) {
  // Record 42 has a non-numeric table, so it is skipped after 41 has been handled and before 43.
  const QStringList lista = {registro(QStringLiteral("41")), registro(QStringLiteral("42"), tabla(QStringLiteral("abc"))),
                             registro(QStringLiteral("43"))};
  const QString texto = QLatin1Char('[') + lista.join(QLatin1Char(',')) + QLatin1Char(']');
  // A child process takes the crash, so only that process dies and the parent can inspect the file
  // afterwards.
  const pid_t hijo = fork();
  ASSERT_NE(hijo, -1);
  if (hijo == 0) {
    // Another process with its own connection, killed after record 41 was stored and
    // acknowledged and before the list was committed.
    AvisosQueCaen avisos;
    DAO_Conexion dao(avisos);
    // Points the child's own connection at the same database file as the fixture.
    dao.setDataFile(base_.ruta());
    dao.conectar();
    ColaComunicaciones(dao).setComunicacion(leerJSON(texto));
    // Status 3 means the whole list ran without reaching the skip notice, which the assertion
    // below reports as a failure.
    std::_Exit(3);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado));
  // Status 0 comes only from AvisosQueCaen, which proves the child died at the skip.
  ASSERT_EQ(WEXITSTATUS(estado), 0) << "the list ran to its end without the crash";

  // Nothing of record 41 survives, so its store and its acknowledgement were not committed before
  // the list ended.
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
  // A fresh delivery counts all three ids. 41 and 43 are stored and acknowledged once, and 42 is
  // skipped again.
  EXPECT_EQ(recibir(lista), 3);
  for (const char* id : {"41", "43"}) {
    EXPECT_EQ(guardados(QString::fromLatin1(id)), 1);
    EXPECT_EQ(acuses(QString::fromLatin1(id)), 1);
  }
}

TEST_F(AlmacenEntrada, FalloDeLaBaseTerminaLaListaYConservaLoGuardado) {
  // A fault of the database itself (here a broken trigger) would fail every later record too.
  db::Conexion& c = base_.dao().conexion();
  // In SQLite, abs of the smallest 64-bit integer overflows. This gives a database error rather
  // than a RAISE, and only for record 2.
  c.ejecutarGuion(QStringLiteral("CREATE TRIGGER ROTO BEFORE INSERT ON COMUNICACIONES WHEN NEW.Campo40 = '2' "
                                 "BEGIN SELECT abs(-9223372036854775808); END"));
  // The error escapes as ErrorVB and ends the list, so record 3 is never reached.
  EXPECT_THROW(recibir({registro(QStringLiteral("1")), registro(QStringLiteral("2")), registro(QStringLiteral("3"))}), ErrorVB);
  EXPECT_EQ(guardados(QStringLiteral("1")), 1);
  EXPECT_EQ(acuses(QStringLiteral("1")), 1);
  // Record 1's stored copy and its acknowledgement remain.
  EXPECT_EQ(contarComunicaciones(base_.dao()), 2);

  c.ejecutarGuion(QStringLiteral("DROP TRIGGER ROTO"));
  // On redelivery, 1 is recognised while 2 and 3 are new. That gives three stored records and
  // three acknowledgements.
  EXPECT_EQ(recibir({registro(QStringLiteral("1")), registro(QStringLiteral("2")), registro(QStringLiteral("3"))}), 3);
  EXPECT_EQ(contarComunicaciones(base_.dao()), 6);
}

TEST_F(AlmacenEntrada, FilaVaAlServidorYACadaOtraSucursal) {
  const QString cliente = base_.dao().getCodigoCliente();
  // Two branches of this site's client. The branch added below belongs to another client and must
  // receive nothing.
  for (const char* sucursal : {"00002", "00003"})
    base_.dao().comando(QStringLiteral("INSERT INTO SUCYAGEN (IdSyA, idCliente, Nombre) VALUES (?, ?, 'Sucursal')"),
                        {QString::fromLatin1(sucursal), cliente});
  base_.dao().comando(QStringLiteral("INSERT INTO SUCYAGEN (IdSyA, idCliente, Nombre) VALUES ('00004', '0000000099', 'Otra empresa')"));
  // The doubled apostrophe is SQL escaping; the stored name is ANA D'ARC.
  base_.dao().comando(QStringLiteral("INSERT INTO TERCEROS (IdDocumento, Nombre) VALUES ('123', 'ANA D''ARC')"));
  db::RecordsetPtr rs = base_.dao().Query(QStringLiteral("SELECT * FROM TERCEROS"));

  // Fans the current row out to the server and to this client's other branches.
  cola_.setComunicacionSucursales(*rs, 12, QStringLiteral("A"));

  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0].at("destino"), kServidor);
  // A branch destination is the client code followed by the branch id, with 00002 before 00003.
  EXPECT_EQ(filas[1].at("destino") + QLatin1Char('|') + filas[2].at("destino"),
            cliente + QStringLiteral("00002|") + cliente + QStringLiteral("00003"));
  for (const auto& f : filas) {
    EXPECT_EQ(f.at("tabla"), "12");
    EXPECT_EQ(f.at("origen"), base_.sitio());
    EXPECT_EQ(f.at("campo3"), "ANA D'ARC");
  }
  // The recordset stays on its row.
  EXPECT_FALSE(rs->eof());
}

}  // namespace
