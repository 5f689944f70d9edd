// Table accounts and credit registration called directly, on a real database file.
#include <sqlite3.h>

#include <cmath>

#include "entorno_pedidos.h"
#include "core/errores.h"
#include "orders/comandas.h"

namespace {

// Adds a base order line and a direct sale insert to the shared environment.
class Cuentas : public EntornoPedidos {
 protected:
  // A pending line of 3 units of product 101 worth 36000, on the working date. Its tax and base
  // are given as half-unit money values, so the stored rounding can be checked.
  clsComandas lineaBase() {
    clsComandas c;
    c.setCodigoAB("101");
    c.setNombreProducto("Hamburguesa");
    c.setCantidad(3);
    c.setValor(36000);
    c.setFecha(QDateTime(QDate(2026, 12, 7), QTime(0, 0)));
    c.setMesero("Mesero Línea");
    c.setNick("ML");
    c.setEstado("Pendiente");
    c.setPadre("101");
    c.setImpVr(Variant::monedaDesde(5747.5).entero64());
    c.setBImp(Variant::monedaDesde(30252.5).entero64());
    return c;
  }
  // A sale row placed directly, as the point-of-sale program leaves them.
  void venta(const QString& mesa, const QString& estado, const QString& tercero, int factura = 0) {
    // Bypasses setCuentaMesa, so the lookups under test see these rows as existing data. Factura 0
    // is stored as a number.
    dao().comandoDatos("INSERT INTO COMANDAS (idmesa, nombreproducto, estado, concepto, Tercero, idFactura) "
                       "VALUES (?, 'Previa', ?, 'Ventas', ?, ?)",
                       {Variant(mesa), Variant(estado), Variant(tercero), Variant(int32_t(factura))});
  }
};

// A third party with a pending sale keeps that table, even one as low as 15. Anyone else gets one
// past the highest delivery table in any state, or 2002 when there is none: 2009 gives 2010, then
// the cancelled 2999 gives 3000.
TEST_F(Cuentas, MesaDeDomicilio) {
  EXPECT_EQ(servicios().cuentas().getMesaDomicilio(7), 2002);
  venta("2005", "Pendiente", "7");
  venta("2009", "Rechazado", "8");
  venta("15", "Pendiente", "9");
  EXPECT_EQ(servicios().cuentas().getMesaDomicilio(7), 2005);
  EXPECT_EQ(servicios().cuentas().getMesaDomicilio(8), 2010);  // only pending accounts are kept
  EXPECT_EQ(servicios().cuentas().getMesaDomicilio(9), 15);
  venta("2999", "Cancelado", "10");
  EXPECT_EQ(servicios().cuentas().getMesaDomicilio(11), 3000);
}

// Table 12 holds a pending sale on invoice 57, so the new line takes that invoice. The line is
// written even though setCuentaMesa returns false, and the negative quantity is stored as given.
TEST_F(Cuentas, LineaConFacturaAbiertaYValoresDeLaLinea) {
  venta("12", "Pendiente", "0", 57);
  clsComandas c = lineaBase();
  c.setCantidad(-3);
  ASSERT_FALSE(servicios().cuentas().setCuentaMesa(c, {}, "12", 4));
  auto rs = dao().Query("SELECT * FROM COMANDAS WHERE nombreproducto = 'Hamburguesa'");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("cantidad")), -3);
  EXPECT_EQ(vb::CLng(rs->value("idFactura")), 57);
  EXPECT_EQ(vb::CStr(rs->value("Impx")), " ");
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("ImpVr")), 5748);  // 5747.5 to the even neighbour
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("BImp")), 30252);  // 30252.5 to the even neighbour
  EXPECT_EQ(vb::CStr(rs->value("mesero")), "Mesero Línea");
  EXPECT_EQ(vb::CStr(rs->value("nick")), "ML");
  // The fourth argument of setCuentaMesa lands in Detalle2.
  EXPECT_EQ(vb::CStr(rs->value("Detalle2")), "4");
  EXPECT_EQ(vb::CStr(rs->value("ImprM")), "C");
  // The hour comes from the environment's fixed clock, not from the line's date.
  EXPECT_EQ(vb::CStr(rs->value("hora")), "20:15:30");
  // Placing a line queues one outgoing record of table 6 and none of table 10.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Tabla = 6"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Tabla = 10"), 0);
}

// The row queued is the one this connection inserted, even when another writer adds a row
// with a larger key right after it (simulated by a trigger of another connection).
TEST_F(Cuentas, LaFilaEncoladaEsLaQueEstaConexionInserto) {
  // A second connection to the same file stands for another writer.
  sqlite3* otra = nullptr;
  ASSERT_EQ(sqlite3_open(dao().dataFile().toUtf8().constData(), &otra), SQLITE_OK);
  // The trigger adds a row 1000 keys above each Hamburguesa line, so after the insert the largest
  // key is not the row just inserted.
  ASSERT_EQ(sqlite3_exec(otra,
                         "CREATE TRIGGER otro_escritor AFTER INSERT ON COMANDAS WHEN NEW.nombreproducto = 'Hamburguesa' "
                         "BEGIN INSERT INTO COMANDAS (IDCOMANDA, idmesa, nombreproducto, concepto) "
                         "VALUES (NEW.IDCOMANDA + 1000, '3', 'Ajena', 'Ventas'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the call; the trigger stays in the file and fires inside the handler's insert.
  sqlite3_close(otra);
  servicios().cuentas().setCuentaMesa(lineaBase(), {}, "12");
  // The handler's line plus the trigger's Ajena row.
  EXPECT_EQ(lineasComandas(), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Tabla = 6"), 1);
  // The queued record describes this connection's own row, not the larger-keyed one.
  EXPECT_EQ(texto("SELECT Campo4 FROM COMUNICACIONES WHERE Tabla = 6"), "Hamburguesa");
}

// The second accompaniment has a NaN quantity, so setCuentaMesa throws after the first
// accompaniment is valid.
TEST_F(Cuentas, UnAcompanamientoQueFallaNoDejaNadaAMedias) {
  insumo(501, "Papas", 800);
  clsAcompanamientos bueno;
  bueno.setCodigoProducto(101);
  bueno.setCodigoAcompanamiento(501);
  bueno.setCantidad(1);
  clsAcompanamientos malo = bueno;
  malo.setCantidad(std::nan(""));
  EXPECT_THROW(servicios().cuentas().setCuentaMesa(lineaBase(), {bueno, malo}, "12"), ErrorVB);
  // Nothing from the failed call remains: no line, no accompaniment and no queued record.
  EXPECT_EQ(lineasComandas(), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM ACOMPANAMIENTOS"), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES"), 0);
}

// A cash payment of 120 to a third party with no document. CXPG takes the value negated, the empty
// invoice Variant is stored as 0, and a cash-box row holds the positive value.
TEST_F(Cuentas, CreditoEnEfectivoRegistraCajaYFechaDePago) {
  tercero("", "PROVEEDOR SIN DOCUMENTO", "3180000000");
  // The only third party, so its id is the single value of the query.
  const int32_t id = contar("SELECT IDTERCERO FROM TERCEROS");
  ASSERT_TRUE(servicios().credito().RegistrarCredito(id, "x", 120, "Pago factura", "Efectivo", Variant(""), 2.5f,
                                                     "2026-12-05"));
  auto cxpg = dao().Query("SELECT * FROM CXPG");
  ASSERT_EQ(cxpg->recordCount(), 1);
  EXPECT_DOUBLE_EQ(vb::CDbl(cxpg->value("Valor")), -120);
  EXPECT_EQ(vb::CStr(cxpg->value("idfactura")), "0");
  EXPECT_EQ(vb::CStr(cxpg->value("Tercero")), "0");
  // CXPG's hour has a dot before the seconds, unlike the cash box's 20:15:30 below.
  EXPECT_EQ(vb::CStr(cxpg->value("Hora")), "20:15.30");
  EXPECT_EQ(vb::CDate(cxpg->value("fechaPago")).date(), QDate(2026, 12, 5));
  auto caja = dao().Query("SELECT * FROM COMANCYG");
  ASSERT_EQ(caja->recordCount(), 1);
  EXPECT_DOUBLE_EQ(vb::CDbl(caja->value("valor")), 120);
  EXPECT_EQ(vb::CStr(caja->value("usuario")), "Registro Remoto");
  EXPECT_EQ(vb::CStr(caja->value("hora")), "20:15:30");
  // The cash-box row's Mesero is the third party's name, a space and its id.
  EXPECT_EQ(vb::CStr(caja->value("Mesero")), "PROVEEDOR SIN DOCUMENTO " + QString::number(id));
  // Two records are queued for the credit, table 11 before table 9.
  auto cola = dao().Query("SELECT Tabla FROM COMUNICACIONES ORDER BY id");
  ASSERT_EQ(cola->recordCount(), 2);
  EXPECT_EQ(vb::CInt(cola->value("Tabla")), 11);
  cola->moveNext();
  EXPECT_EQ(vb::CInt(cola->value("Tabla")), 9);
}

// A payment date that is not a date leaves fechaPago null, and the invoice Variant is stored as
// given. The NC form writes no cash-box row.
TEST_F(Cuentas, CreditoSinFechaDePagoValidaLaDejaVacia) {
  tercero("77", "CLIENTE", "3190000000");
  const int32_t id = contar("SELECT IDTERCERO FROM TERCEROS");
  servicios().credito().RegistrarCredito(id, "x", -50, "Abono", "NC", Variant("8"), 0, "mañana");
  EXPECT_TRUE(valor("SELECT fechaPago FROM CXPG").esNulo());
  EXPECT_EQ(texto("SELECT idfactura FROM CXPG"), "8");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANCYG"), 0);
}

}  // namespace
