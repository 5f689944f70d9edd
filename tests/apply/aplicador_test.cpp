// The apply pass: selection and order, retirement and purge, the positional row copy, and
// exactly-once application when a handler fails or the pass is cut short.
#include <gtest/gtest.h>

#include <stdexcept>

#include "apply/entorno_aplicacion.h"
#include "core/errores.h"
#include "db/conexion.h"
#include "queue/registros_fallidos.h"

namespace {

using prueba::EntornoAplicacion;
using prueba::kOtroSitio;

// Builds a supply record with code in Campo1, name in Campo2, inventory flag "1" in Campo3,
// category in Campo5 and measure in Campo9; campos() leaves Campo4 and Campo6 to Campo8 as empty
// strings.
QStringList insumo(const QString& codigo, const QString& nombre) {
  return EntornoAplicacion::campos({{1, codigo}, {2, nombre}, {3, "1"}, {5, "Materia Prima"}, {9, "Gramo"}});
}

// The recipe line (table 3) and product (table 2) are stored before the supplies (table 1), yet
// the line below finds both ids. So the pass applies lower table codes first, and within a table
// it goes by arrival.
TEST(AplicadorComunicaciones, AplicaPorCodigoDeTablaYLuegoPorLlegada) {
  EntornoAplicacion e;
  // The recipe line and the product arrive before the supplies they need.
  e.recibir(3, "A", EntornoAplicacion::campos({{4, "PAN"}, {5, "HARINA"}, {6, "2"}, {7, "Gramo"}, {8, "Ingrediente"}}));
  e.recibir(2, "A", EntornoAplicacion::campos({{1, "500"}, {2, "PAN"}, {3, "Panaderia"}, {7, "1"}, {9, "1500"}}));
  e.recibir(1, "A", insumo("100", "HARINA"));
  e.recibir(1, "A", insumo("200", "SAL"));
  // This deletion arrives after its addition in the same table, so the zero count for SAL shows
  // that arrival order is kept within a table.
  e.recibir(1, "E", insumo("200", "SAL"));
  e.pasada();

  EXPECT_EQ(e.contar("RZS WHERE Producto = 'PAN' AND Insumo = 'HARINA' AND IdProducto = '500' AND IdInsumo = '100'"), 1);
  EXPECT_EQ(e.contar("PRODUCTOS WHERE CodigoAB = 500"), 1);
  EXPECT_EQ(e.contar("INSUMOS WHERE Nombre = 'SAL'"), 0);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
  EXPECT_TRUE(e.avisos().consola.isEmpty()) << e.avisos().consola.join("\n").toStdString();
}

// Ten records are stored, and only the four captured ids survive the pass. The others (function
// "X", table 12, a service 1 record, tables 6, 9 and 99) are deleted without effect, as the empty
// INSUMOS and unchanged TERCEROS counts show.
TEST(AplicadorComunicaciones, RetiraLoQueNoAplicaYRespetaLoAjeno) {
  EntornoAplicacion e;
  // Addressed to kOtroSitio rather than this site, so the pass must leave it alone.
  const int ajeno = e.recibir(1, "A", insumo("1", "AJENO"), kOtroSitio);
  const int reserva = e.recibir(36, "A", {"x"});
  const int c23 = e.recibir(23, "A", {"x"});
  const int c27 = e.recibir(27, "A", {"x"});
  e.recibir(1, "X", insumo("2", "RETIRADO"));
  e.recibir(12, "A", EntornoAplicacion::campos({{1, "77"}, {2, "123"}, {3, "NUEVO TERCERO"}}));
  // Service 1 instead of the default 2; its supply is never inserted.
  e.recibir(1, "A", insumo("3", "SOLICITUD"), QString(), 1);
  e.recibir(6, "A", {"x"});
  e.recibir(9, "A", {"x"});
  e.recibir(99, "A", {"x"});
  // Counted before the pass because the base may already hold parties; table 12 must not add one.
  const int tercerosAntes = e.contar("TERCEROS");
  e.pasada();

  EXPECT_EQ(e.contar("INSUMOS"), 0);
  EXPECT_EQ(e.contar("TERCEROS"), tercerosAntes);
  for (int id : {ajeno, reserva, c23, c27}) EXPECT_TRUE(e.pendiente(id)) << id;
  EXPECT_EQ(e.contar("COMUNICACIONES"), 4);
  EXPECT_TRUE(e.avisos().consola.isEmpty()) << e.avisos().consola.join("\n").toStdString();
}

// Campo1 maps to the key column id, and the check below shows it is not copied. The empty Campo3
// leaves Nombre null, and the unfilled Campo5 is skipped. "abc" cannot go into Cantidad, so that
// column keeps its default and a notice names it. The apostrophe in Campo9 reaches Detalle
// unchanged.
TEST(AplicadorComunicaciones, CopiaPosicionalSaltaClaveVaciosYColumnasQueNoCaben) {
  EntornoAplicacion e;
  // MovInv: id, Codigo, Nombre, Concepto, Item, Hora, Fecha, Cantidad, ...
  e.recibir(8, "A",
            EntornoAplicacion::campos(
                {{1, "999"}, {2, "100"}, {3, ""}, {4, "Salida"}, {6, "08:15:00"}, {7, "07/12/2026"}, {8, "abc"}, {9, "o'clock"}}));
  e.pasada();

  auto rs = e.dao().Query("SELECT * FROM MOVINV");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_NE(vb::CLng(rs->value("id")), 999);
  EXPECT_EQ(vb::CStr(rs->value("Codigo")), "100");
  EXPECT_TRUE(rs->value("Nombre").esNulo());
  EXPECT_EQ(vb::CStr(rs->value("Concepto")), "Salida");
  // The check expects the first number as the day and the second as the month.
  EXPECT_EQ(vb::CDate(rs->value("Fecha")).date(), QDate(2026, 12, 7));
  EXPECT_EQ(vb::CDbl(rs->value("Cantidad")), 0);  // the default: "abc" is no number
  EXPECT_EQ(vb::CStr(rs->value("Detalle")), "o'clock");
  EXPECT_TRUE(e.avisos().consolaContiene("Cantidad"));
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// Records are copied to CXPG and CONGEN by position from Campo1. An empty Campo1 for IDCOMANDA or
// id still lets the row be inserted.
TEST(AplicadorComunicaciones, CuentasPorPagarYContabilidadSeCopianPorPosicion) {
  EntornoAplicacion e;
  // CxPg: IDCOMANDA, idempleado, NombreProducto, Nombre, Cantidad, Valor, ...
  e.recibir(11, "A", {"", "3", "Abono", "ANA", "1", "5000"});
  e.recibir(11, "E", {"", "4", "Abono", "BETO", "1", "7000"});
  // ConGen: id, Fecha, Cuenta, Tercero, Detalle, Debito, ...
  e.recibir(24, "A", {"", "07/12/2026", "1105", "DOC 1", "Venta", "1000"});
  e.pasada();
  EXPECT_EQ(e.contar("CXPG WHERE idempleado = 3 AND NombreProducto = 'Abono' AND Valor = 5000"), 1);
  EXPECT_EQ(e.contar("CXPG WHERE Nombre = 'BETO'"), 1);  // every record is a new row
  EXPECT_EQ(e.contar("CONGEN WHERE Cuenta = '1105' AND Debito = 1000 AND Fecha = #2026/12/07#"), 1);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// With bloquearRemisionRemota set, a table 16 "Remision" movement lands in MOVINVHOY as is,
// Campo18 filling NumeroRR, and no "Recibo" row appears. Supply 100 exists beforehand.
TEST(AplicadorComunicaciones, ConRemisionRemotaBloqueadaElMovimientoSeCopiaTalCual) {
  EntornoAplicacion e;
  e.valores.bloquearRemisionRemota = true;
  e.dao().comando("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) VALUES ('100', 'HARINA', 'MP', 0, 0)");
  e.recibir(16, "A",
            EntornoAplicacion::campos({{2, "100"}, {3, "HARINA"}, {4, "Remision"}, {7, "07/12/2026"}, {8, "5"}, {18, "R-1"}}));
  e.pasada();

  EXPECT_EQ(e.contar("MOVINVHOY WHERE Concepto = 'Remision' AND Cantidad = 5 AND NumeroRR = 'R-1'"), 1);
  EXPECT_EQ(e.contar("MOVINVHOY WHERE Concepto = 'Recibo'"), 0);
}

// A handler that writes a row, then fails for the records whose Campo1 is "malo".
struct ManejadorQueFalla {
  EntornoAplicacion& e;
  bool fallar = true;
  // The row is written before the throw so the test can see whether the failure rolls it back.
  void operator()(const db::Recordset& r) const {
    e.dao().comandoDatos("INSERT INTO RVENT (Factura) VALUES (?)", {r.value("Campo1")});
    if (fallar && vb::CStr(r.value("Campo1")) == "malo") errores::lanzar(errores::kTiposIncompatibles);
  }
};

TEST(AplicadorComunicaciones, UnRegistroQueFallaSeDeshaceSeAvisaYSeReintentaDespues) {
  EntornoAplicacion e;
  ManejadorQueFalla m{e};
  // Table 7 records are routed to ManejadorQueFalla for this environment.
  e.aplicador->registrarManejador(7, [&m](const db::Recordset& r, const AplicadorComunicaciones::AbrirDestino&) { m(r); });
  const int malo = e.recibir(7, "A", {"malo"});
  e.recibir(7, "A", {"bueno"});
  e.pasada();

  // The "malo" insert is undone even though the handler ran it before failing, while "bueno" is
  // applied in the same pass.
  EXPECT_EQ(e.contar("RVENT WHERE Factura = 'malo'"), 0);
  EXPECT_EQ(e.contar("RVENT WHERE Factura = 'bueno'"), 1);
  EXPECT_TRUE(e.pendiente(malo));
  // Exactly one notice is expected, and it must carry the record id, "tabla 7" and "13".
  ASSERT_EQ(e.avisos().consola.size(), 1);
  const QString linea = e.avisos().consola.first();
  EXPECT_TRUE(linea.contains(QString::number(malo)) && linea.contains("tabla 7") && linea.contains("13"))
      << linea.toStdString();

  // Tried again once its wait is over, not at the next pass.
  m.fallar = false;
  // The clock has not moved, so the failed record is still waiting and this pass skips it.
  e.pasada();
  EXPECT_EQ(e.contar("RVENT WHERE Factura = 'malo'"), 0);
  // Advancing the fixed clock by the first wait makes the record due again.
  e.reloj.avanzar(RegistrosFallidos::kPrimeraEsperaSegundos);
  e.pasada();
  EXPECT_EQ(e.contar("RVENT WHERE Factura = 'malo'"), 1);
  EXPECT_EQ(e.contar("RVENT WHERE Factura = 'bueno'"), 1);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// The handler throws a plain std::runtime_error on its 420th call, and the exception leaves
// pasada(). The test checks that no record is both applied and still queued, and none is lost.
TEST(AplicadorComunicaciones, UnaPasadaInterrumpidaNoPierdeNiRepiteRegistros) {
  EntornoAplicacion e;
  constexpr int kRegistros = 450;
  int llamadas = 0;
  int cortarEn = 420;
  e.aplicador->registrarManejador(14, [&](const db::Recordset& r, const AplicadorComunicaciones::AbrirDestino&) {
    e.dao().comandoDatos("INSERT INTO MENSAJE (Mensaje) VALUES (?)", {r.value("Campo1")});
    if (++llamadas == cortarEn) throw std::runtime_error("proceso terminado");
  });
  {
    // All 450 records are stored inside one transaction, committed before the pass.
    Transaccion t(e.dao());
    for (int i = 1; i <= kRegistros; ++i) e.recibir(14, "A", {QString::number(i)});
    t.commit();
  }
  EXPECT_THROW(e.pasada(), std::runtime_error);

  // Every record is either applied and deleted or untouched; the one being applied is untouched.
  const int aplicados = e.contar("MENSAJE");
  // Every record is either applied and gone, or still queued; none is counted twice or lost.
  EXPECT_EQ(aplicados + e.contar("COMUNICACIONES"), kRegistros);
  // At most the 419 successful calls leave a row, and record 420's insert is not kept.
  EXPECT_LT(aplicados, cortarEn);
  EXPECT_EQ(e.contar("MENSAJE WHERE Mensaje = '420'"), 0);
  EXPECT_EQ(e.contar("COMUNICACIONES WHERE Campo1 = '420'"), 1);
  EXPECT_EQ(e.contar("MENSAJE M INNER JOIN COMUNICACIONES C ON C.Campo1 = M.Mensaje"), 0);

  // llamadas is already at least 420, so ++llamadas never equals 0 and the second pass runs to the
  // end.
  cortarEn = 0;
  e.pasada();
  EXPECT_EQ(e.contar("MENSAJE"), kRegistros);
  // The DISTINCT count equals 450, proving no message was inserted twice across the two passes.
  EXPECT_EQ(vb::CLng(e.valor("SELECT COUNT(*) FROM (SELECT DISTINCT Mensaje FROM MENSAJE)")), kRegistros);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// The trigger aborts deletion of the record whose Campo1 is "300". Its INSUMOS and PREPARACIONES
// rows are rolled back, the record stays queued, and the trigger's message reaches the console;
// "301" is applied normally.
TEST(AplicadorComunicaciones, SiNoSePuedeBorrarElRegistroSuEfectoSeDeshace) {
  EntornoAplicacion e;
  e.dao().conexion().ejecutarGuion(
      "CREATE TRIGGER no_borrar BEFORE DELETE ON COMUNICACIONES WHEN OLD.Campo1 = '300' "
      "BEGIN SELECT RAISE(ABORT, 'registro bloqueado'); END");
  const int bloqueado = e.recibir(1, "A", insumo("300", "AZUCAR"));
  e.recibir(1, "A", insumo("301", "CAFE"));
  e.pasada();

  EXPECT_EQ(e.contar("INSUMOS WHERE Codigo = '300'"), 0);
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = '300'"), 0);
  EXPECT_EQ(e.contar("INSUMOS WHERE Codigo = '301'"), 1);
  EXPECT_TRUE(e.pendiente(bloqueado));
  EXPECT_TRUE(e.avisos().consolaContiene("registro bloqueado"));
}

// With no handler for table 22, the record stays queued and a notice names the table.
TEST(AplicadorComunicaciones, UnCodigoSinManejadorQuedaPendienteConAviso) {
  EntornoAplicacion e;
  const int id = e.recibir(22, "A", {"1", "2"});
  e.pasada();
  EXPECT_TRUE(e.pendiente(id));
  EXPECT_TRUE(e.avisos().consolaContiene("tabla 22"));
}

}  // namespace
