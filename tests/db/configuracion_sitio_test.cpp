// Site settings and the business date, including missing and null rows.
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/errores.h"
#include "core/valores_programa.h"
#include "support/base_prueba.h"

namespace {

// Each test gets its own database. fijar deletes the setting's rows before inserting, so repeated
// calls for one name leave one row; a null value is written by leaving DESCRIPCION out of the
// insert.
class Ajustes : public ::testing::Test {
 protected:
  DAO_Conexion& dao() { return base_.dao(); }
  void fijar(const QString& nombre, const Variant& valor) {
    dao().comando("DELETE FROM XX0100 WHERE NOMBRE = ?", {Variant(nombre)});
    if (valor.esNulo()) dao().comando("INSERT INTO XX0100 (NOMBRE) VALUES (?)", {Variant(nombre)});  // Null binds nothing
    else dao().comando("INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES (?, ?)", {Variant(nombre), valor});
  }
  void quitar(const QString& nombre) { dao().comando("DELETE FROM XX0100 WHERE NOMBRE = ?", {Variant(nombre)}); }
  prueba::BasePrueba base_;
};

// The values a fresh test database starts with. getFechaSistema gives the dd/mm/yyyy form of the
// ISO date from getFechaSys.
TEST_F(Ajustes, ValoresDeUnaBaseNueva) {
  EXPECT_EQ(dao().getRegimen(), "Simplificado");
  EXPECT_EQ(dao().getNombreCliente(), "Restaurante de Prueba");
  EXPECT_EQ(dao().getCodigoCliente(), "0000000001");
  EXPECT_EQ(dao().getSyASys(), "000000000100001");
  EXPECT_EQ(dao().getFechaSys(), "2026-12-07");
  EXPECT_EQ(dao().getFechaSistema(), "07/12/2026");
  EXPECT_FALSE(dao().getEsTerminalCliente());
  EXPECT_FALSE(dao().getEsServidor());
}

TEST_F(Ajustes, TerminalCliente) {
  const struct {
    Variant valor;
    bool esperado;
  } casos[] = {{Variant("1"), true}, {Variant("0"), false}, {Variant(" 1"), false}, {Variant(""), false}, {Variant::nulo(), false}};
  for (const auto& c : casos) {
    fijar("Terminal Cliente", c.valor);
    EXPECT_EQ(dao().getEsTerminalCliente(), c.esperado);
  }
  quitar("Terminal Cliente");
  // A missing row reads as false instead of throwing.
  EXPECT_FALSE(dao().getEsTerminalCliente());
}

// Both server settings are read in one query. The expected answer is whatever DESCRIPCION the
// first row of that same OR query holds, so the result follows row order, not which name matched.
TEST_F(Ajustes, ServidorRespondeConLaPrimeraFila) {
  fijar("Servidor Uno Muchos", Variant("1"));
  EXPECT_TRUE(dao().getEsServidor());
  fijar("Servidor Uno Uno", Variant("0"));
  const bool r = dao().getEsServidor();
  auto primera = dao().Query("SELECT DESCRIPCION FROM XX0100 WHERE NOMBRE = 'Servidor Uno Uno' Or NOMBRE = 'Servidor Uno Muchos'");
  EXPECT_EQ(r, primera->value("DESCRIPCION").texto() == "1");
}

// Lookups ignore letter case. A missing name and a null value both give an empty string, never an
// error.
TEST_F(Ajustes, VariableEntornoSinDistinguirMayusculas) {
  EXPECT_EQ(dao().getVariableEntorno("digitos codigo inv"), "4");
  EXPECT_EQ(dao().getVariableEntorno("DIGITOS CODIGO INV"), "4");
  EXPECT_EQ(dao().getVariableEntorno("No Existe"), "");
  fijar("Nula", Variant::nulo());
  EXPECT_EQ(dao().getVariableEntorno("Nula"), "");
  // Accented names fold too.
  fijar("Configuración Ñandú", Variant("sí"));
  EXPECT_EQ(dao().getVariableEntorno("CONFIGURACIÓN ÑANDÚ"), "sí");
  // A name with an apostrophe is escaped, not pasted into the statement.
  fijar("D'Luca", Variant("ok"));
  // The apostrophe must reach the database as part of the value. If it were pasted into the SQL
  // text, it would end the literal early.
  EXPECT_EQ(dao().getVariableEntorno("d'luca"), "ok");
}

// Unlike getVariableEntorno, these readers throw when their row is missing. getIpServidor also
// throws when the value is null.
TEST_F(Ajustes, FilasQueFaltanHacenFallarLasLecturasDeUnValor) {
  quitar("REGIMEN");
  EXPECT_THROW(dao().getRegimen(), ErrorVB);
  quitar("Nombre Establecimiento");
  EXPECT_THROW(dao().getNombreCliente(), ErrorVB);
  EXPECT_THROW(dao().getIpServidor(), ErrorVB);
  fijar("Ip Servidor Remoto", Variant::nulo());
  EXPECT_THROW(dao().getIpServidor(), ErrorVB);
  fijar("Ip Servidor Remoto", Variant("10.0.0.1"));
  EXPECT_EQ(dao().getIpServidor(), "10.0.0.1");
  // Both dates come from the COMANDAS control row, so removing it makes both date readers fail.
  dao().comando("DELETE FROM COMANDAS WHERE NombreProducto = 'Registro de Control'");
  EXPECT_THROW(dao().getFechaSys(), ErrorVB);
  EXPECT_THROW(dao().getFechaSistema(), ErrorVB);
}

// getSyASys throws for this code pair and also when the client code row is missing.
TEST_F(Ajustes, ElIdentificadorNuncaEsElDelServidor) {
  fijar("Codigo Cliente", Variant("0000000000"));
  fijar("Codigo Sucursales y Agencias", Variant("00000"));
  EXPECT_THROW(dao().getSyASys(), ErrorVB);
  quitar("Codigo Cliente");
  EXPECT_THROW(dao().getSyASys(), ErrorVB);
}

// convertirFecha takes its argument by reference and strips it to digits. "07/12/2026" becomes
// "07122026" and the call returns "2026-12-07". With true it converts the other way, and the
// compact "20261207" is accepted as input too.
TEST_F(Ajustes, ConvertirFecha) {
  QString f = "07/12/2026";
  EXPECT_EQ(DAO_Conexion::convertirFecha(f), "2026-12-07");
  EXPECT_EQ(f, "07122026");
  f = "2026-12-07";
  EXPECT_EQ(DAO_Conexion::convertirFecha(f, true), "07/12/2026");
  EXPECT_EQ(f, "20261207");
  f = "20261207";
  EXPECT_EQ(DAO_Conexion::convertirFecha(f, true), "07/12/2026");
}

TEST_F(Ajustes, CargarVariablesEntorno) {
  const struct {
    const char* digitos;
    const char* bloquear;
    int16_t esperadoDigitos;
    bool esperadoBloquear;
  } casos[] = {{"6", "1", 6, true}, {"x", "01", 4, false}, {"", "true", 4, false}, {"5.5", "", 6, false}, {nullptr, nullptr, 4, false}};
  for (const auto& c : casos) {
    if (c.digitos) fijar("Digitos Codigo Inv", Variant(c.digitos)); else quitar("Digitos Codigo Inv");
    if (c.bloquear) fijar("Bloquear Remision Remota", Variant(c.bloquear)); else quitar("Bloquear Remision Remota");
    ValoresPrograma v;
    // The preset 99 shows that cargarVariablesEntorno always overwrites the field, even when it
    // falls back to the default.
    v.digitosCodigoInv = 99;
    cargarVariablesEntorno(dao(), v);
    EXPECT_EQ(v.digitosCodigoInv, c.esperadoDigitos) << (c.digitos ? c.digitos : "(none)");
    EXPECT_EQ(v.bloquearRemisionRemota, c.esperadoBloquear);
  }
}

TEST_F(Ajustes, UnNumeroFueraDeRangoTomaElValorPorDefectoConUnaLinea) {
  // Each value is outside the field's int16_t range or below it: "32767.6" rounds to 32768, one
  // past the maximum. Each must fall back to 4 and add exactly one console line naming both the
  // setting and the bad value.
  for (const char* valor : {"99999", "-3", "1e9", "32767.6"}) {
    fijar("Digitos Codigo Inv", Variant(valor));
    // The console is cleared before each value so the single-line count covers only this load.
    base_.avisos().consola.clear();
    ValoresPrograma v;
    cargarVariablesEntorno(dao(), v);
    EXPECT_EQ(v.digitosCodigoInv, 4) << valor;
    ASSERT_EQ(base_.avisos().consola.size(), 1) << valor;
    EXPECT_TRUE(base_.avisos().consola[0].contains("Digitos Codigo Inv")) << valor;
    EXPECT_TRUE(base_.avisos().consola[0].contains(valor)) << valor;
  }
}

}  // namespace
