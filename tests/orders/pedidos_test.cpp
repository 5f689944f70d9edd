// Delivery orders, their follow-ups and credit payments, received as change records and
// applied by the real apply pass on a real database file.
#include <sqlite3.h>

#include "entorno_pedidos.h"

namespace {

// Destination of records sent back to the central; salientes() counts those of one table.
const QString kCentral = QStringLiteral("000000000000000");

class Pedidos : public EntornoPedidos {
 protected:
  // Products 101 and 102 can be sold, and supplies 501 and 502 serve as side dishes. Supply 501
  // costs 800, which the first test reads back as COSTO.
  void SetUp() override {
    EntornoPedidos::SetUp();
    producto(101, QStringLiteral("Hamburguesa"), 12000);
    producto(102, QStringLiteral("Gaseosa"), 3000);
    insumo(101, QStringLiteral("Hamburguesa"), 4000);
    insumo(102, QStringLiteral("Gaseosa"), 1000);
    insumo(501, QStringLiteral("Papas"), 800);
    insumo(502, QStringLiteral("Salsa"), 100);
  }

  int salientes(int tabla) {
    return contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Tabla = ? AND Destino = ? AND Servicio = 2",
                  {Variant(int32_t(tabla)), Variant(kCentral)});
  }
  // Counts records addressed to this station that are still waiting; zero means the apply pass
  // used up every one.
  int pendientesDeAplicar() {
    return contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Destino = ?", {Variant(dao().getSyASys())});
  }
};

TEST_F(Pedidos, DomicilioDeClienteNuevoConAcompanamientosYSeguimientos) {
  // Fields 7 and 8 carry side-dish supply codes; the line orders 2 hamburgers.
  auto l1 = conCliente(linea("101", "2", "sin cebolla<br />bien asada"), "Ana Gómez", "3001234567");
  l1[7] = "501";
  l1[8] = "502";
  recibir(22, "A", l1);
  auto l2 = linea("102", "1");
  l2[7] = "502";
  recibir(22, "A", l2);
  aplicar();

  EXPECT_EQ(pendientesDeAplicar(), 0);
  // contar() returns the first column, so it reads an id here, not only a count.
  const int32_t idCliente = contar("SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = '3001234567'");
  ASSERT_GT(idCliente, 0);
  EXPECT_EQ(texto("SELECT NOMBRE FROM TERCEROS WHERE IDTERCERO = ?", {Variant(idCliente)}), "ANA GÓMEZ");

  auto rs = dao().Query("SELECT * FROM COMANDAS WHERE CONCEPTO = 'Ventas' ORDER BY IDCOMANDA");
  ASSERT_EQ(rs->recordCount(), 2);
  // The first delivery table on an empty sales table is 2002.
  EXPECT_EQ(vb::CStr(rs->value("idmesa")), "2002");
  EXPECT_EQ(vb::CStr(rs->value("nombreproducto")), "Hamburguesa");
  // Stored as negative quantities; valor is 2 × 12000 = 24000.
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("cantidad")), -2);
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("valor")), 24000);
  EXPECT_EQ(vb::CStr(rs->value("estado")), "Pendiente");
  EXPECT_EQ(vb::CDate(rs->value("fecha")).date(), QDate(2026, 12, 7));
  // "<br />" in the detail becomes CRLF.
  EXPECT_EQ(vb::CStr(rs->value("detalle")), "sin cebolla\r\nbien asada");
  EXPECT_EQ(vb::CStr(rs->value("Tercero")), QString::number(idCliente));
  EXPECT_EQ(vb::CStr(rs->value("ClienteNombre")), "ANA GÓMEZ");
  EXPECT_EQ(vb::CStr(rs->value("mesero")), "Cliente Domicilios");
  EXPECT_EQ(vb::CStr(rs->value("codigoC")), "101");
  // 20 × 60 + 15 = 1215, the hour and minute of the 20:15:30 hora that the print row shows below.
  EXPECT_EQ(vb::CInt(rs->value("idproducto")), 20 * 60 + 15);
  const int32_t idLinea1 = vb::CLng(rs->value("idcomanda"));
  rs->moveNext();
  EXPECT_EQ(vb::CStr(rs->value("idmesa")), "2002");
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("cantidad")), -1);
  const int32_t idLinea2 = vb::CLng(rs->value("idcomanda"));

  // Three side dishes in all: Papas and Salsa for the first line, Salsa for the second. CANTIDAD 2
  // follows the line's quantity, and COSTO 800 is the supply's cost.
  auto ac = dao().Query("SELECT * FROM ACOMPANAMIENTOS ORDER BY ID");
  ASSERT_EQ(ac->recordCount(), 3);
  EXPECT_EQ(vb::CLng(ac->value("IDCOMANDA")), idLinea1);
  EXPECT_EQ(vb::CStr(ac->value("ACOMPANAMIENTO")), "Papas");
  EXPECT_EQ(vb::CStr(ac->value("NOMBREPRODUCTO")), "Hamburguesa");
  EXPECT_DOUBLE_EQ(vb::CDbl(ac->value("CANTIDAD")), 2);
  EXPECT_DOUBLE_EQ(vb::CDbl(ac->value("COSTO")), 800);
  ac->moveLast();
  EXPECT_EQ(vb::CLng(ac->value("IDCOMANDA")), idLinea2);
  EXPECT_EQ(vb::CStr(ac->value("ACOMPANAMIENTO")), "Salsa");

  // Outgoing records: one for table 6 per sales line, one for table 10 per side dish, and at least
  // one for table 12.
  EXPECT_EQ(salientes(6), 2);
  EXPECT_EQ(salientes(10), 3);
  EXPECT_GE(salientes(12), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Tabla = 6 AND Campo1 = ?", {Variant(QString::number(idLinea1))}), 1);

  // The print request and the follow-ups of the same order.
  recibir(22, "A", {{1, "3001234567"}, {2, "Impresion Cuenta"}});
  recibir(22, "A", {{1, "3001234567"}, {2, "Valor Domicilio"}, {3, "4500"}});
  // 60 characters long; Mesero and nick keep only the first 50.
  const QString vendedor = QString(60, QLatin1Char('V'));
  recibir(22, "A", {{1, "3001234567"}, {2, "Vendedor"}, {3, vendedor}});
  recibir(22, "A", {{1, "3001234567"}, {2, "Detalle domicilio"}, {3, "Torre 2, apto 301"}});
  aplicar();

  // The four follow-ups in one pass raise exactly one balloon notice.
  ASSERT_EQ(avisos().globos.size(), 1u);
  EXPECT_EQ(avisos().globos[0].titulo, "Domicilios Nuevos");
  EXPECT_EQ(avisos().globos[0].mensaje, "Tienes Domicilios Pendientes");
  EXPECT_EQ(avisos().globos[0].icono, 1);
  EXPECT_EQ(avisos().globos[0].tiempoMs, 30000);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2002' AND nombreproducto = 'Impresion Cuenta' "
                   "AND concepto = 'Impresion' AND mesero = 'Cliente Domicilios' AND ImprM = 'X'"),
            1);
  EXPECT_EQ(texto("SELECT hora FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta'"), "20:15:30");
  EXPECT_DOUBLE_EQ(vb::CDbl(valor("SELECT valor FROM COMANDAS WHERE idmesa = '2002' AND nombreproducto = 'Valor Domicilio'")),
                   4500);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2002' AND CONCEPTO = 'Ventas' AND Mesero = ? AND nick = ?",
                   {Variant(vendedor.left(50)), Variant(vendedor.left(50))}),
            2);
  // The delivery detail lands only on the order's first line.
  EXPECT_EQ(texto("SELECT DETALLE1 FROM COMANDAS WHERE IDCOMANDA = ?", {Variant(idLinea1)}), "Torre 2, apto 301");
  EXPECT_TRUE(texto("SELECT DETALLE1 FROM COMANDAS WHERE IDCOMANDA = ?", {Variant(idLinea2)}).isEmpty());
  EXPECT_EQ(pendientesDeAplicar(), 0);
}

TEST_F(Pedidos, ApostrofesDelServidorSeGuardanIntactos) {
  producto(103, QStringLiteral("Pan d'Ajo"), 5000);
  recibir(22, "A", conCliente(linea("103", "1", "con 'salsa' aparte"), "Pat O'Neil", "3005550000"));
  aplicar();
  EXPECT_EQ(texto("SELECT nombreproducto FROM COMANDAS WHERE CONCEPTO = 'Ventas'"), "Pan d'Ajo");
  EXPECT_EQ(texto("SELECT detalle FROM COMANDAS WHERE CONCEPTO = 'Ventas'"), "con 'salsa' aparte");
  EXPECT_EQ(texto("SELECT ClienteNombre FROM COMANDAS WHERE CONCEPTO = 'Ventas'"), "PAT O'NEIL");
  EXPECT_EQ(pendientesDeAplicar(), 0);
}

TEST_F(Pedidos, LineasSinClienteSiguenAlUltimoClienteDeLaPasada) {
  recibir(22, "A", conCliente(linea("101", "1"), "Luis", "3110000001"));
  // A line without customer data joins the customer of the previous line in the same pass.
  recibir(22, "A", linea("102", "3"));
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2002' AND CONCEPTO = 'Ventas'"), 2);

  // A new pass starts without a customer; a second customer gets the next table.
  recibir(22, "A", conCliente(linea("102", "1"), "Marta", "3110000002"));
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2003' AND CONCEPTO = 'Ventas'"), 1);
  // The first customer's further lines join its pending account.
  recibir(22, "A", conCliente(linea("101", "1"), "Luis", "3110000001"));
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2002' AND CONCEPTO = 'Ventas'"), 3);
}

// The line that carries a customer fails on its own data; the lines after it in the same
// pass still belong to that customer, not to the customer of the order before.
TEST_F(Pedidos, LineasQueSiguenAUnaLineaFallidaSonDeSuCliente) {
  recibir(22, "A", conCliente(linea("101", "1"), "Luis", "3110000001"));
  // The quantity "dos" is not a number, so this line fails on its own data.
  recibir(22, "A", conCliente(linea("101", "dos"), "Marta", "3110000002"));
  recibir(22, "A", linea("102", "1"));
  aplicar();
  // Only Luis's line is at 2002; the Gaseosa line went to Marta's table.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2002' AND CONCEPTO = 'Ventas'"), 1);
  const int32_t marta = contar("SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = '3110000002'");
  ASSERT_GT(marta, 0);
  EXPECT_EQ(texto("SELECT Tercero FROM COMANDAS WHERE nombreproducto = 'Gaseosa'"), QString::number(marta));
  EXPECT_EQ(pendientesDeAplicar(), 1);  // the failed line waits for the next pass
}

// The line that created the customer fails after creating it, so the party is rolled back
// with it; the next line of the order creates the customer again instead of pointing at a
// party that no longer exists.
TEST_F(Pedidos, ClienteDeUnaLineaRevertidaSeCreaDeNuevo) {
  // A second connection adds a trigger that aborts any insert of a Hamburguesa with the message
  // 'agotado'.
  sqlite3* otra = nullptr;
  ASSERT_EQ(sqlite3_open(dao().dataFile().toUtf8().constData(), &otra), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(otra,
                         "CREATE TRIGGER sin_hamburguesas BEFORE INSERT ON COMANDAS "
                         "WHEN NEW.nombreproducto = 'Hamburguesa' BEGIN SELECT RAISE(ABORT, 'agotado'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the apply pass, which uses its own connection.
  sqlite3_close(otra);
  recibir(22, "A", conCliente(linea("101", "1"), "Eva", "3170000001"));
  recibir(22, "A", linea("102", "1"));
  aplicar();
  EXPECT_TRUE(avisos().consolaContiene("agotado"));
  const int32_t id = contar("SELECT IDTERCERO FROM TERCEROS WHERE TELEFONO1 = '3170000001'");
  ASSERT_GT(id, 0);
  // The rolled-back customer and its re-creation leave exactly one party.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM TERCEROS"), 1);
  EXPECT_EQ(texto("SELECT Tercero FROM COMANDAS WHERE nombreproducto = 'Gaseosa'"), QString::number(id));
  // Only the Gaseosa line was written.
  EXPECT_EQ(lineasComandas(), 1);
}

TEST_F(Pedidos, DatosRarosDeLaLinea) {
  auto l = conCliente(linea("101", "1"), "Rosa", "3120000000");
  // Odd values in fields 16 and 31 do not change codigoC or the waiter stored.
  l[16] = "mesero";
  l[31] = "abc";
  recibir(22, "A", l);
  aplicar();
  EXPECT_EQ(texto("SELECT codigoC FROM COMANDAS WHERE CONCEPTO = 'Ventas'"), "101");
  EXPECT_EQ(texto("SELECT mesero FROM COMANDAS WHERE CONCEPTO = 'Ventas'"), "Cliente Domicilios");
}

TEST_F(Pedidos, LosAcompanamientosLleganHastaElPrimerCampoVacio) {
  auto l = conCliente(linea("101", "1"), "Sara", "3130000000");
  l[7] = "501";
  l[8] = "502";
  // Field 9 is empty, so the side dishes are only fields 7 and 8.
  l[10] = "501";  // after the empty Campo9: not a side dish
  recibir(22, "A", l);
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM ACOMPANAMIENTOS"), 2);

  // With every field filled the loop ends at the last one.
  dao().comando("DELETE FROM ACOMPANAMIENTOS");
  QMap<int, QString> lleno = linea("101", "1");
  // Side dishes are read from field 7 through field 40: 40 − 7 + 1 = 34.
  for (int k = 3; k <= 40; ++k) lleno[k] = "501";
  recibir(22, "A", lleno);
  aplicar();
  EXPECT_EQ(pendientesDeAplicar(), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM ACOMPANAMIENTOS"), 34);
}

TEST_F(Pedidos, AnulacionMarcaLaLineaSoloConUnIdEntero) {
  recibir(22, "A", conCliente(linea("101", "1"), "Sara", "3130000000"));
  recibir(22, "A", linea("102", "1"));
  aplicar();
  const int32_t id = contar("SELECT MIN(IDCOMANDA) FROM COMANDAS WHERE CONCEPTO = 'Ventas'");
  // An id with extra SQL text and a decimal id must both be rejected without marking any line.
  recibir(22, "E", {{1, QString::number(id) + " OR 1=1"}});
  recibir(22, "E", {{1, "12.5"}});
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE IMPRM = 'E'"), 0);
  EXPECT_TRUE(avisos().consolaContiene("no es un número entero"));
  recibir(22, "E", {{1, QString::number(id)}});
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE IMPRM = 'E'"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE IMPRM = 'E' AND IDCOMANDA = ?", {Variant(id)}), 1);
  // The annulment marks the line, and both lines are still there.
  EXPECT_EQ(lineasComandas(), 2);
}

// Follow-ups and payments that refer to something unknown write nothing and say so on the
// console. (A line of an unknown product waits for it instead: see fallidos_test.cpp.)
TEST_F(Pedidos, ReferenciasDesconocidasSeDescartanConUnaLinea) {
  struct Caso {
    const char* nombre;
    int tabla;
    QMap<int, QString> campos;
    const char* enConsola;
  };
  const Caso casos[] = {
      {"impresion", 22, {{1, "3999999999"}, {2, "Impresion Cuenta"}}, "ningún cliente tiene el teléfono"},
      {"valor domicilio", 22, {{1, "3999999999"}, {2, "Valor Domicilio"}, {3, "3000"}}, "ningún cliente tiene el teléfono"},
      {"vendedor", 22, {{1, "3999999999"}, {2, "Vendedor"}, {3, "Pedro"}}, "ningún cliente tiene el teléfono"},
      {"detalle", 22, {{1, "3999999999"}, {2, "Detalle domicilio"}, {3, "Nota"}}, "ningún cliente tiene el teléfono"},
      {"abono", 111, {{1, "no-existe"}, {2, "5000"}}, "ningún tercero tiene el documento"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Cleared so each case finds only its own message.
    avisos().consola.clear();
    recibir(c.tabla, "A", c.campos);
    aplicar();
    EXPECT_EQ(lineasComandas(), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM TERCEROS"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM CXPG"), 0);
    // Discarded records are not left waiting for another pass.
    EXPECT_EQ(pendientesDeAplicar(), 0);
    EXPECT_TRUE(avisos().consolaContiene(QString::fromUtf8(c.enConsola))) << avisos().consola.join('\n').toStdString();
  }
}

// A quantity or amount that is not a number fails the whole record: nothing stays booked.
TEST_F(Pedidos, CantidadesQueNoSonNumeroFallanElRegistroEntero) {
  // The one existing party, so a TERCEROS count of 1 means no party was created.
  tercero("800", "CLIENTE CREDITO", "3150000000");
  const struct {
    const char* nombre;
    int tabla;
    QMap<int, QString> campos;
  } casos[] = {
      {"cantidad", 22, conCliente(linea("101", "dos"), "Nuevo", "3160000000")},
      {"acompanamiento", 22, [] {
         auto l = conCliente(linea("101", "1"), "Nuevo", "3160000000");
         l[7] = "papas";
         return l;
       }()},
      {"valor domicilio", 22, {{1, "3150000000"}, {2, "Valor Domicilio"}, {3, "mil"}}},
      {"abono", 111, {{1, "800"}, {2, "cinco"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Removes the failed record of the previous case, which would otherwise be applied again in
    // this pass.
    dao().comando("DELETE FROM COMUNICACIONES");
    recibir(c.tabla, "A", c.campos);
    aplicar();
    EXPECT_EQ(lineasComandas(), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ACOMPANAMIENTOS"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM CXPG"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM TERCEROS"), 1);
    // A failed record sends nothing to the central.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM COMUNICACIONES WHERE Destino = ?", {Variant(kCentral)}), 0);
  }
}

TEST_F(Pedidos, AbonoRemotoRegistraElCredito) {
  tercero("900123", "DISTRIBUIDORA SOL", "3170000000");
  // A negative amount is stored as received.
  recibir(111, "A", {{1, "900123"}, {2, "-120"}});
  aplicar();
  auto rs = dao().Query("SELECT * FROM CXPG");
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("Valor")), -120);
  EXPECT_EQ(vb::CStr(rs->value("Concepto")), "Abono Remoto");
  EXPECT_EQ(vb::CStr(rs->value("idproducto")), "NC");
  EXPECT_EQ(vb::CStr(rs->value("Supervisor")), "Registro Remoto");
  EXPECT_EQ(vb::CStr(rs->value("Nombre")), "DISTRIBUIDORA SOL");
  EXPECT_EQ(vb::CStr(rs->value("Tercero")), "900123");
  EXPECT_EQ(vb::CStr(rs->value("idfactura")), "1");
  // The payment writes only to CXPG and sends one table-11 record, none for table 9.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANCYG"), 0);
  EXPECT_EQ(salientes(11), 1);
  EXPECT_EQ(salientes(9), 0);
}

TEST_F(Pedidos, RegistroDeVentaSeCopiaPorPosicionYFallaEntero) {
  // Campo1 would be the key: skipped. Empty fields keep the column default.
  recibir(7, "A", {{1, "77"}, {2, "2026-12-06"}, {3, "13:00:00"}, {4, "F-100"}, {8, "25000"}, {15, "00001"}});
  // The "E" record of table 7 adds no second row.
  recibir(7, "E", {{2, "2026-12-06"}, {4, "F-101"}});
  aplicar();
  auto rs = dao().Query("SELECT * FROM RVENT");
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_NE(vb::CLng(rs->value("id")), 77);
  EXPECT_EQ(vb::CStr(rs->value("Factura")), "F-100");
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("Valor")), 25000);
  EXPECT_DOUBLE_EQ(vb::CDbl(rs->value("BImp")), 0);
  EXPECT_EQ(vb::CStr(rs->value("SyA")), "00001");

  // A value the column does not take fails the record; no row is half-copied.
  recibir(7, "A", {{2, "2026-12-06"}, {4, "F-102"}, {8, "mucho"}});
  aplicar();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM RVENT"), 1);
}

TEST_F(Pedidos, MensajeLlenaLasColumnasIntermedias) {
  // Fields 1 to 4 fill the message columns by position, and field 5 gives a date that Fecha does
  // not take.
  recibir(14, "A", {{1, "Hola desde la central"}, {2, "000000000000000"}, {3, "001"}, {4, "2"}, {5, "2026-01-01"}});
  aplicar();
  auto rs = dao().Query("SELECT * FROM MENSAJE");
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(vb::CStr(rs->value("Mensaje")), "Hola desde la central");
  EXPECT_EQ(vb::CStr(rs->value("Destino")), "000000000000000");
  EXPECT_EQ(vb::CStr(rs->value("Origen")), "001");
  EXPECT_EQ(vb::CInt(rs->value("PRIORIDAD")), 2);
  EXPECT_NE(vb::CDate(rs->value("Fecha")).date(), QDate(2026, 1, 1));  // the last column keeps its default
  EXPECT_EQ(pendientesDeAplicar(), 0);
}

}  // namespace
