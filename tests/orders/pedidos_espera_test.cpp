// The operations behind the pending delivery orders window, called directly on a real
// database file: the lists of waiting orders and lines, the confirmation and the rejection.
#include <gtest/gtest.h>

#include <functional>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/dao_conexion.h"
#include "orders/pedidos_espera.h"
#include "support/base_prueba.h"

namespace {

// Fixed UTC instant handed to the confirmation; impresiones() expects the print row's hora
// '21:05:00', which is this instant's time of day.
const QDateTime kAhora(QDate(2026, 12, 7), QTime(21, 5, 0), Qt::UTC);

class PedidosEspera : public ::testing::Test {
 protected:
  DAO_Conexion& dao() { return base_.dao(); }

  // Binds every value as a parameter, so table names with apostrophes such as "20'07" need no
  // escaping here. Each line is stored with cantidad -1, valor -10 and concepto 'Ventas'.
  void linea(const QString& mesa, const QString& producto, const QString& estado = QStringLiteral("Espera")) {
    dao().comandoDatos(
        "INSERT INTO COMANDAS (idmesa, nombreproducto, cantidad, valor, estado, concepto) "
        "VALUES (?, ?, -1, -10, ?, 'Ventas')",
        {Variant(mesa), Variant(producto), Variant(estado)});
  }
  // Returns the first field of the first row as a long, so callers pass a single COUNT(*) query.
  int contar(const QString& sql) {
    auto rs = dao().Query(sql);
    return vb::CLng(rs->fieldValue(0));
  }
  // Sorted so the check does not depend on the order getPedidosEspera returns its rows.
  QStringList mesasEnEspera() {
    QStringList mesas;
    for (auto rs = getPedidosEspera(dao()); !DAO_Conexion::RsVacio(rs); rs->moveNext())
      mesas << vb::CStr(rs->value(QStringLiteral("idmesa")));
    mesas.sort();
    return mesas;
  }
  // The table name is spliced into a quoted SQL literal with arg(), so callers must pass
  // apostrophes already doubled, as in "20''07".
  int impresiones(const QString& mesa) {
    return contar(
        QStringLiteral(
            "SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '%1' AND nombreproducto = 'Impresion Cuenta' "
            "AND concepto = 'Impresion' AND mesero = 'Cliente Domicilios' AND ImprM = 'X' "
            "AND fecha = #2026-12-07# AND hora = '21:05:00'")
            .arg(mesa));
  }

  prueba::BasePrueba base_;
};

TEST_F(PedidosEspera, ListasDeMesasYLineas) {
  linea("2007", "Hamburguesa");
  linea("2007", "Gaseosa");
  // A 'Pendiente' line is not waiting, so table 2008 must stay out of the list.
  linea("2008", "Sopa", QStringLiteral("Pendiente"));
  linea("20'09", "Postre");
  // "20'09" sorts before "2007" because the apostrophe (0x27) comes before the digit '0' (0x30).
  EXPECT_EQ(mesasEnEspera(), QStringList({"20'09", "2007"}));
  int lineas = 0;
  for (auto rs = getProductosEspera(dao(), QStringLiteral("20'09")); !DAO_Conexion::RsVacio(rs);
       rs->moveNext()) {
    EXPECT_EQ(vb::CStr(rs->value(QStringLiteral("nombreproducto"))), QStringLiteral("Postre"));
    ++lineas;
  }
  EXPECT_EQ(lineas, 1);
}

// Each operation changes only the waiting lines of its table; only the confirmation asks
// for the account to be printed.
TEST_F(PedidosEspera, ConfirmarYRechazarCambianSoloLasLineasEnEsperaDeLaMesa) {
  struct Caso {
    const char* nombre;
    std::function<void(DAO_Conexion&, const QString&)> operacion;
    const char* estado;
    int impresiones;
  };
  const Caso casos[] = {
      {"confirmar",
       [](DAO_Conexion& d, const QString& m) {
         confirmarPedidoEspera(d, m, QStringLiteral("2026-12-07"), kAhora);
       },
       "Pendiente", 1},
      {"rechazar", [](DAO_Conexion& d, const QString& m) { rechazarPedidoEspera(d, m); }, "Rechazado", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Clears the rows left by the previous case; LIKE '20%' matches both "2007" and "20'07".
    dao().comando("DELETE FROM COMANDAS WHERE idmesa LIKE '20%'");
    // Two tables that differ only by an apostrophe: the operation on "20'07" must leave "2007"
    // alone, which also shows the table name is quoted correctly.
    for (const QString& mesa : {QStringLiteral("2007"), QStringLiteral("20'07")}) {
      linea(mesa, "Hamburguesa");
      linea(mesa, "Gaseosa");
      linea(mesa, "Anterior", QStringLiteral("Cancelado"));
    }
    c.operacion(dao(), QStringLiteral("20'07"));
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '20''07' AND estado = '%1'")
                         .arg(c.estado)),
              2);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '20''07' AND estado = 'Cancelado'"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2007' AND estado = 'Espera'"), 2);
    // Doubled apostrophe because impresiones() puts the name inside a SQL literal.
    EXPECT_EQ(impresiones(QStringLiteral("20''07")), c.impresiones);
    EXPECT_EQ(impresiones(QStringLiteral("2007")), 0);
    EXPECT_EQ(mesasEnEspera(), QStringList({"2007"}));
  }
}

TEST_F(PedidosEspera, ConfirmacionQueFallaNoDejaNadaAMedias) {
  linea("2007", "Hamburguesa");
  // A date string that cannot be read makes the confirmation throw.
  EXPECT_THROW(confirmarPedidoEspera(dao(), QStringLiteral("2007"), QStringLiteral("no es fecha"), kAhora),
               ErrorVB);
  // The line is still waiting and no print row exists, so the failed call left no partial change.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE estado = 'Espera'"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta'"), 0);
  // The same order then confirms with a valid date, so the failed attempt does not block a later
  // one.
  confirmarPedidoEspera(dao(), QStringLiteral("2007"), QStringLiteral("2026-12-07"), kAhora);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE estado = 'Pendiente'"), 1);
  EXPECT_EQ(impresiones(QStringLiteral("2007")), 1);
}

}  // namespace
