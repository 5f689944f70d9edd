// Inventory maintenance on a real database file: catalogue snapshots and requests queued for
// the server, the reports on them, the balance correction from the last count and the last
// closing, and the next free supply code.
#include <gtest/gtest.h>

#include "core/errores.h"
#include "core/valores_programa.h"
#include "db/conexion.h"
#include "inventory/mantenimiento_inventario.h"
#include "queue/cola_comunicaciones.h"
#include "queue/filas_prueba.h"
#include "support/base_prueba.h"

using prueba::comunicaciones;
using prueba::contarComunicaciones;
using prueba::leerFilas;

namespace {

// The identifier these tests treat as the server: catalogue records queued for the server use it
// as Destino.
const QString kServidor = QStringLiteral("000000000000000");
// Filter on the three catalogue tables, the only rows the snapshot replaces.
const QString kCatalogo = QStringLiteral("(Tabla = 1 OR Tabla = 2 OR Tabla = 3)");

class MantenimientoDeInventario : public ::testing::Test {
 protected:
  // Four digits is how far NuevoCodigo cuts a prefix, as the "130199" case below shows.
  void SetUp() override { valores_.digitosCodigoInv = 4; }

  void sql(const QString& s, const Parametros& p = {}) { base_.dao().comando(s, p); }
  void insumo(const QString& codigo, const QString& nombre, double uinvc = 0) {
    sql(QStringLiteral("INSERT INTO INSUMOS (Codigo, Nombre, UInvC, EsProducto) VALUES (?, ?, ?, TRUE)"), {codigo, nombre, uinvc});
  }
  // Each row comes from this site with Funcion 'A'; Servicio is passed as a 16-bit integer, 2
  // unless told otherwise.
  void registro(int tabla, const QString& destino, bool enviado, int servicio = 2) {
    sql(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) VALUES (?, ?, ?, ?, 'A', ?)"),
        {Variant::entero(static_cast<int16_t>(servicio)), tabla, base_.sitio(), destino, enviado});
  }
  void movimiento(const QString& codigo, const QString& concepto, const QDate& fecha, double cantidad) {
    sql(QStringLiteral("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad) VALUES (?, 'x', ?, ?, ?)"),
        {codigo, concepto, Variant(fecha), cantidad});
  }
  // Rows keyed by code; leerFilas gives column names in lower case.
  std::map<QString, prueba::FilaTexto> insumosPorCodigo() {
    std::map<QString, prueba::FilaTexto> r;
    for (auto& f : leerFilas(base_.dao(), QStringLiteral("SELECT * FROM INSUMOS"))) r[f.at("codigo")] = f;
    return r;
  }

  prueba::BasePrueba base_;
  ValoresPrograma valores_;
  // Declared after base_ and valores_, so both exist when cola_ and inventario_ are built from
  // them.
  ColaComunicaciones cola_{base_.dao()};
  MantenimientoInventario inventario_{base_.dao(), cola_, valores_};
};

// Neither row is both a catalogue record and for the server, so the reports see nothing: the list
// is the text "null" and both counts are zero.
TEST_F(MantenimientoDeInventario, SinNadaEncoladoDaNullYCero) {
  registro(12, kServidor, false);  // not a catalogue record
  registro(1, base_.sitio(), false);  // not for the server
  EXPECT_EQ(inventario_.getInusmosProductosRzs(), "null");
  EXPECT_EQ(inventario_.getInusmosProductosRzsNum(), 0);
  EXPECT_EQ(inventario_.getInusmosProductosRzsNumAll(), 0);
  EXPECT_FALSE(inventario_.getSolicitudInusmosProductosRzs());
}

TEST_F(MantenimientoDeInventario, InstantaneaReemplazaTodoRegistroDeCatalogoAnterior) {
  // Three earlier catalogue rows (one already sent, one for this site, one for another site) must
  // all be replaced, while the table-12 row stays.
  registro(1, kServidor, true);
  registro(2, base_.sitio(), false);
  registro(3, QStringLiteral("000000000100002"), false);
  registro(12, kServidor, false);
  insumo(QStringLiteral("1001"), QStringLiteral("Harina"));
  insumo(QStringLiteral("1002"), QStringLiteral("Azúcar D'Oro"));
  for (int i = 1; i <= 3; ++i)
    sql(QStringLiteral("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (?, ?)"), {i, QStringLiteral("Producto %1").arg(i)});
  sql(QStringLiteral("INSERT INTO RZS (IdProducto, IdInsumo, Cantidad) VALUES ('1', '1001', 0.5)"));

  // An empty string means the snapshot went through.
  EXPECT_EQ(inventario_.setInusmosProductosRzs(), "");

  const auto filas = comunicaciones(base_.dao(), kCatalogo);
  // The first three rows are one per table. The six rows after them hold the data: two supplies,
  // three products and one recipe line.
  ASSERT_EQ(filas.size(), 9u);
  // Each of the first three rows has Servicio 1, Funcion 'E', its table number and Campo1 naming
  // this site.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filas[i].at("servicio"), "1");
    EXPECT_EQ(filas[i].at("tabla"), QString::number(i + 1));
    EXPECT_EQ(filas[i].at("funcion"), "E");
    EXPECT_EQ(filas[i].at("campo1"), base_.sitio());
  }
  // The data rows follow in table order: 2 supplies, 3 products, 1 recipe line.
  const char* tablas[] = {"1", "1", "2", "2", "2", "3"};
  for (int i = 3; i < 9; ++i) {
    EXPECT_EQ(filas[i].at("servicio"), "2");
    EXPECT_EQ(filas[i].at("tabla"), tablas[i - 3]);
    EXPECT_EQ(filas[i].at("funcion"), "A");
    EXPECT_EQ(filas[i].at("destino"), kServidor);
  }
  // The apostrophe in the name is stored intact.
  EXPECT_EQ(filas[4].at("campo2"), "Azúcar D'Oro");
  EXPECT_EQ(filas[4].at("campo21"), "");  // EsProducto: Booleans are never carried
  EXPECT_EQ(filas[8].at("campo4"), "");
  // The recipe line carries the supply code 1001 in Campo3.
  EXPECT_EQ(filas[8].at("campo3"), "1001");
  EXPECT_EQ(contarComunicaciones(base_.dao(), QStringLiteral("Tabla = 12")), 1);

  // All nine rows are unsent, so both counts agree.
  EXPECT_EQ(inventario_.getInusmosProductosRzsNum(), 9);
  EXPECT_EQ(inventario_.getInusmosProductosRzsNumAll(), 9);
  EXPECT_EQ(prueba::json(inventario_.getInusmosProductosRzs()).cantidad(), 9);
}

TEST_F(MantenimientoDeInventario, InformesCuentanNoEnviadosYTodosYListanCincuentaComoMaximo) {
  // Sixty unsent rows are spread over tables 1 to 3 by i % 3, plus five sent rows in table 2.
  for (int i = 0; i < 60; ++i) registro(1 + i % 3, kServidor, false);
  for (int i = 0; i < 5; ++i) registro(2, kServidor, true);
  EXPECT_EQ(inventario_.getInusmosProductosRzsNum(), 60);
  EXPECT_EQ(inventario_.getInusmosProductosRzsNumAll(), 65);
  const JsonValor lista = prueba::json(inventario_.getInusmosProductosRzs());
  // The list stops at 50 of the 60 unsent rows and holds no sent ones.
  ASSERT_EQ(lista.cantidad(), 50);
  for (const JsonValor& e : lista.elementos()) EXPECT_EQ(e.miembro(QStringLiteral("Enviado"))->aTexto(), "False");
}

TEST_F(MantenimientoDeInventario, SolicitudDeCopiaNuevaVaciaInsumosYPideLasTresTablas) {
  insumo(QStringLiteral("1001"), QStringLiteral("Harina"));
  // Asking for a fresh copy first empties INSUMOS, then queues one request row per catalogue
  // table.
  const JsonValor lista = prueba::json(inventario_.setSolicitudInusmosProductosRzs());

  EXPECT_TRUE(leerFilas(base_.dao(), QStringLiteral("SELECT * FROM INSUMOS")).empty());
  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filas[i].at("servicio"), "1");
    EXPECT_EQ(filas[i].at("tabla"), QString::number(i + 1));
    EXPECT_EQ(filas[i].at("funcion"), "A");
    EXPECT_EQ(filas[i].at("campo1"), "<null>");
  }
  ASSERT_EQ(lista.cantidad(), 3);
  EXPECT_EQ(lista.elementos()[0].miembro(QStringLiteral("Servicio"))->aTexto(), "1");

  // Sent once the server confirms it.
  EXPECT_FALSE(inventario_.getSolicitudInusmosProductosRzs());
  // Marking just one of the three rows, the table-2 one, is enough for the request to count as
  // sent.
  cola_.setMarcaEnviado(filas[1].at("id").toInt());
  EXPECT_TRUE(inventario_.getSolicitudInusmosProductosRzs());
}

TEST_F(MantenimientoDeInventario, SaldosSalenDelUltimoConteoYLuegoDelUltimoCierre) {
  insumo(QStringLiteral("1001"), QStringLiteral("Harina"));
  insumo(QStringLiteral("1002"), QStringLiteral("Sal"));
  // With no movements, its balance of 4 is kept and copied into CantKal.
  insumo(QStringLiteral("1003"), QStringLiteral("Aceite"), 4);
  movimiento(QStringLiteral("1001"), QStringLiteral("Inventario"), QDate(2026, 12, 1), 10);
  movimiento(QStringLiteral("1001"), QStringLiteral("Inventario"), QDate(2026, 12, 5), 12);
  movimiento(QStringLiteral("1001"), QStringLiteral("Entrada"), QDate(2026, 12, 6), 50);
  movimiento(QStringLiteral("1002"), QStringLiteral("Inventario"), QDate(2026, 12, 3), 7);
  movimiento(QStringLiteral("1002"), QStringLiteral("Cierre"), QDate(2026, 12, 2), 99);  // an older closing
  // The latest closing, which covers 1001 only.
  movimiento(QStringLiteral("1001"), QStringLiteral("Cierre"), QDate(2026, 12, 6), 11);

  inventario_.corregirSaldosInventario();

  auto insumos = insumosPorCodigo();
  // The later of the two counts wins, 12, together with its date; the later Entrada of 50 is not
  // added.
  EXPECT_EQ(insumos["1001"].at("uinvc"), "12");
  EXPECT_EQ(insumos["1001"].at("uinvf"), "05/12/2026");
  // The latest closing, 11, then overrides the counted 12 for 1001.
  EXPECT_EQ(insumos["1001"].at("cantkal"), "11");
  // 1002 has a count of 7; its closing of 99 is older than the latest closing and is ignored.
  EXPECT_EQ(insumos["1002"].at("uinvc"), "7");
  EXPECT_EQ(insumos["1002"].at("cantkal"), "7");  // counted, not in the last closing
  EXPECT_EQ(insumos["1003"].at("uinvc"), "4");
  EXPECT_EQ(insumos["1003"].at("cantkal"), "4");
  // The work table is gone, so the correction can run again.
  inventario_.corregirSaldosInventario();
  // A second run gives the same result.
  EXPECT_EQ(insumosPorCodigo()["1001"].at("cantkal"), "11");
}

TEST_F(MantenimientoDeInventario, TablaDeTrabajoSobranteDetieneLaCorreccionAntesDeCambiarNada) {
  insumo(QStringLiteral("1001"), QStringLiteral("Harina"), 3);
  movimiento(QStringLiteral("1001"), QStringLiteral("Inventario"), QDate(2026, 12, 5), 12);
  // A leftover AUX table, the correction's work table, must stop the correction before any balance
  // changes.
  sql(QStringLiteral("CREATE TABLE AUX (X NUMERIC)"));
  EXPECT_THROW(inventario_.corregirSaldosInventario(), ErrorVB);
  // Both values are unchanged: 3 as inserted, and CantKal still 0.
  EXPECT_EQ(insumosPorCodigo()["1001"].at("uinvc"), "3");
  EXPECT_EQ(insumosPorCodigo()["1001"].at("cantkal"), "0");
}

TEST_F(MantenimientoDeInventario, PasoQueFallaDeshaceTodaLaCorreccion) {
  insumo(QStringLiteral("1001"), QStringLiteral("Harina"), 3);
  movimiento(QStringLiteral("1001"), QStringLiteral("Inventario"), QDate(2026, 12, 5), 12);
  // The closing query is missing: the correction fails after the count was applied.
  base_.dao().conexion().ejecutarGuion(QStringLiteral("DROP VIEW SaldoInsumosUltimoCierre"));
  base_.dao().conexion().invalidarEsquema();
  EXPECT_THROW(inventario_.corregirSaldosInventario(), ErrorVB);
  // The count already applied is undone, so UInvC is back to 3, and the work table is gone too.
  EXPECT_EQ(insumosPorCodigo()["1001"].at("uinvc"), "3");
  EXPECT_EQ(insumosPorCodigo()["1001"].at("cantkal"), "0");
  EXPECT_TRUE(leerFilas(base_.dao(), QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'AUX'")).empty());
}

TEST_F(MantenimientoDeInventario, CodigoNuevoSigueAlMayorBajoElPrefijo) {
  // The existing codes: two under "12", "12" itself, "1301" and "2".
  for (const char* c : {"12", "120001", "120005", "1301", "2"}) insumo(QString::fromLatin1(c), QStringLiteral("x"));
  struct Caso {
    const char* codigo;
    const char* cortado;
    int32_t nuevo;
  };
  // NuevoCodigo cuts the prefix in place and returns one past the highest code under it, or the
  // prefix followed by 0001 when there is none. "12" gives 120005 + 1 = 120006, and "1301" itself
  // is not counted as a code under "1301".
  const Caso casos[] = {
      {"12", "12", 120006},        // highest under "12", the prefix itself excluded
      {"130199", "1301", 13010001},  // cut to four digits; nothing under it yet
      {"99", "99", 990001},
      {"2", "2", 20001},
  };
  for (const Caso& c : casos) {
    QString codigo = QString::fromLatin1(c.codigo);
    // codigo is passed by reference and comes back cut.
    const Variant v = inventario_.NuevoCodigo(codigo);
    EXPECT_EQ(codigo, c.cortado) << c.codigo;
    EXPECT_EQ(vb::CLng(v), c.nuevo) << c.codigo;
  }
  // An apostrophe cannot break the statement; the prefix is then simply not a number.
  QString raro = QStringLiteral("1'2");
  try {
    inventario_.NuevoCodigo(raro);
    ADD_FAILURE() << "a prefix that is not a number gives no code";
  } catch (const ErrorVB& e) {
    // The failure is the type error from reading the prefix as a number, not a database error.
    EXPECT_EQ(e.numero(), errores::kTiposIncompatibles);
  }
}

}  // namespace
