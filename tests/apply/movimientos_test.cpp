// Inventory movements sent by other sites, booked as their mirror image in MovInvHoy.
#include <gtest/gtest.h>

#include "apply/entorno_aplicacion.h"

namespace {

using prueba::EntornoAplicacion;
using C = EntornoAplicacion;

// Builds a movement of supply HARINA dated 07/12/2026 from Campo numbers. Fields used below: 3
// name, 4 concept, 6 time, 7 date, 8 quantity, 12 cost, 14 antecedent, 16 party and 18 document
// number.
QStringList movimiento(const QString& concepto, const QString& cantidad, const QString& numero = "RR-1",
                       const QString& hora = "08:00:00", const QString& fecha = "07/12/2026",
                       const QString& nombre = "HARINA", const QString& costo = "100") {
  return C::campos({{3, nombre}, {4, concepto}, {6, hora}, {7, fecha}, {8, cantidad}, {9, "detalle"}, {10, "ana"},
                    {11, "7"}, {12, costo}, {13, "Kilo"}, {14, "F-9"}, {16, "3"}, {18, numero}});
}

class Movimientos : public ::testing::Test {
 protected:
  // The received movements name the supply HARINA and are booked under its code '100'. The
  // starting cost of 7 is the base the expected costs are measured from.
  void SetUp() override {
    e.dao().comando("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) VALUES ('100', 'HARINA', 'X', 7, 0)");
  }
  double costoInsumo() { return vb::CDbl(e.valor("SELECT Costo FROM INSUMOS WHERE Codigo = '100'")); }
  EntornoAplicacion e;
};

// One row of the mirror table: the sent concept and quantity, and what the receiving site books
// together with the supply cost it then expects.
struct CasoEspejo {
  const char* concepto;
  const char* cantidad;
  const char* conceptoLocal;
  double cantidadLocal;
  double costoInsumo;  // after booking; 7 is the cost before
};

TEST_F(Movimientos, SeRegistraComoSuImagenEspejo) {
  // For example, a sent Remision of 5 is booked as a Recibo of 5 and raises the cost from 7 to 20.
  // A sent Recibo of 5 or of -5 is booked as a Remision of -5 and leaves the cost at 7. A Traslado
  // is booked as a Remision. A negative Remision still yields a positive Recibo.
  const CasoEspejo casos[] = {
      {"Remision", "5", "Recibo", 5, 20},      {"Remision", "-4", "Recibo", 4, 25},
      {"Recibo", "5", "Remision", -5, 7},      {"Recibo", "-5", "Remision", -5, 7},
      {"Traslado", "2", "Remision", -2, 7},    {"Remision", "0", "Recibo", 0, 7},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.concepto) + " " + c.cantidad);
    // The cost is reset before each case so every expected cost starts from 7.
    e.dao().comando("UPDATE INSUMOS SET Costo = 7");
    // Each case needs its own document number, or the duplicate check would drop later cases as
    // repeats.
    const QString numero = QString("RR-%1").arg(++n);
    e.recibir(16, "A", movimiento(c.concepto, c.cantidad, numero));
    e.pasada();
    auto rs = e.dao().Query("SELECT * FROM MOVINVHOY WHERE NumeroRR = ?", {Variant(numero)});
    ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
    EXPECT_EQ(vb::CStr(rs->value("Concepto")), c.conceptoLocal);
    EXPECT_EQ(vb::CDbl(rs->value("Cantidad")), c.cantidadLocal);
    EXPECT_EQ(vb::CStr(rs->value("Codigo")), "100");
    EXPECT_EQ(vb::CDbl(rs->value("Costo")), 100);
    // SyA records the site that sent the movement.
    EXPECT_EQ(vb::CStr(rs->value("SyA")), prueba::kOtroSitio);
    EXPECT_EQ(vb::CStr(rs->value("Hora")), "08:00:00");
    EXPECT_EQ(vb::CDate(rs->value("Fecha")).date(), QDate(2026, 12, 7));
    EXPECT_FALSE(vb::CBool(rs->value("Confirmado")));
    EXPECT_EQ(vb::CLng(rs->value("idTercero")), 3);
    EXPECT_EQ(vb::CStr(rs->value("Antecedente")), "F-9");
    EXPECT_EQ(costoInsumo(), c.costoInsumo);
  }
  // Every received record is consumed, whatever its concept.
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// The number contains a quote. The same document, date and supply is booked once: this holds for a
// second copy in the same pass and for a copy with another time in a later pass.
TEST_F(Movimientos, ElMismoMovimientoSeRegistraUnaVez) {
  e.recibir(16, "A", movimiento("Remision", "5", "O'1"));
  e.recibir(16, "A", movimiento("Remision", "5", "O'1"));
  e.pasada();
  e.recibir(16, "A", movimiento("Remision", "5", "O'1", "09:00:00"));
  e.pasada();
  EXPECT_EQ(e.contar("MOVINVHOY"), 1);
  // Another document, another day or another supply is another movement.
  e.recibir(16, "A", movimiento("Remision", "5", "O'2"));
  e.recibir(16, "A", movimiento("Remision", "5", "O'1", "08:00:00", "08/12/2026"));
  e.pasada();
  EXPECT_EQ(e.contar("MOVINVHOY"), 3);
}

// A movement already moved into the MOVINV history, with the same site, number, date and supply,
// is not booked again in MOVINVHOY, and its record is still consumed.
TEST_F(Movimientos, UnMovimientoYaPasadoAlHistoricoNoSeRepite) {
  e.dao().comandoDatos("INSERT INTO MOVINV (Codigo, Nombre, Concepto, Fecha, Cantidad, SyA, NumeroRR) "
                       "VALUES ('100', 'HARINA', 'Recibo', '07/12/2026', 5, ?, 'RR-1')",
                       {Variant(prueba::kOtroSitio)});
  e.recibir(16, "A", movimiento("Remision", "5"));
  e.pasada();
  EXPECT_EQ(e.contar("MOVINVHOY"), 0);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// An empty time and a time that is not a time both take the environment clock's time, which the
// expected 10:30:00 reflects.
TEST_F(Movimientos, SinHoraValidaTomaLaHoraActual) {
  e.recibir(16, "A", movimiento("Remision", "1", "A", ""));
  e.recibir(16, "A", movimiento("Remision", "1", "B", "tarde"));
  e.pasada();
  EXPECT_EQ(e.contar("MOVINVHOY WHERE Hora = '10:30:00'"), 2);
}

// A bad date or an unknown supply name drops the record without booking it. A console notice names
// the offending value, and the supply cost stays at 7.
TEST_F(Movimientos, SinFechaValidaOInsumoConocidoNoSeRegistraYSeAvisa) {
  e.recibir(16, "A", movimiento("Remision", "1", "A", "08:00:00", "ayer"));
  e.recibir(16, "A", movimiento("Remision", "1", "B", "08:00:00", "07/12/2026", "D'ARTAGNAN"));
  e.pasada();
  EXPECT_EQ(e.contar("MOVINVHOY"), 0);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
  EXPECT_TRUE(e.avisos().consolaContiene("ayer"));
  EXPECT_TRUE(e.avisos().consolaContiene("D'ARTAGNAN"));
  EXPECT_EQ(costoInsumo(), 7);
}

// Unlike the previous case, a quantity that is not a number keeps the record pending, and the
// notice names table 16.
TEST_F(Movimientos, UnaCantidadQueNoEsNumeroDejaElRegistroPendiente) {
  const int id = e.recibir(16, "A", movimiento("Remision", "cinco"));
  e.pasada();
  EXPECT_TRUE(e.pendiente(id));
  EXPECT_EQ(e.contar("MOVINVHOY"), 0);
  EXPECT_TRUE(e.avisos().consolaContiene("tabla 16"));
}

}  // namespace
