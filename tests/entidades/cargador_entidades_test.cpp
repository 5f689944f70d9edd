// The entity loaders: parties with branches, users, products with their tax and price of the
// day, supplies; with the fallbacks for missing or unusable column values.
#include <gtest/gtest.h>

#include "apply/entorno_aplicacion.h"
#include "core/errores.h"
#include "db/conexion.h"

namespace {

using prueba::EntornoAplicacion;

// Inserts one party with fixed values, NULL for Telefono1 and TRUE for cliente; the document and
// the SyA flag are bound parameters, so quotes in them need no escaping. A non-empty extra adds
// the Sangre column and a third parameter. Returns the highest IDTERCERO, which the tests take as
// the id of the row just inserted.
int crearTercero(EntornoAplicacion& e, const QString& documento, bool sya, const QString& extra = QString()) {
  e.dao().comandoDatos(
      "INSERT INTO TERCEROS (IdDocumento, Nombre, representante, TipoDocumento, Persona, regimen, Ciudad, Mail, "
      "Comentarios, FNacimiento, FIngreso, FRetiro, SyA, cliente, Telefono1" + QString(extra.isEmpty() ? "" : ", Sangre") +
          ") VALUES (?, 'ANA', 'R', 'CC', 'Natural', 'Simplificado', 'Cali', 'a@b.co', '', '02/03/1990', "
          "'01/01/2020', '01/01/2000', ?, TRUE, NULL" + QString(extra.isEmpty() ? "" : ", ?") + ")",
      extra.isEmpty() ? Parametros{Variant(documento), Variant(sya)}
                      : Parametros{Variant(documento), Variant(sya), Variant(extra)});
  return vb::CLng(e.valor("SELECT MAX(IDTERCERO) FROM TERCEROS"));
}

// Columns left out or NULL load with fallbacks instead of failing: Direccion and both phones
// become "No Definido", Sangre 0, idCliente empty.
TEST(CargadorTercero, ValoresNulosTomanSusValoresPorDefecto) {
  EntornoAplicacion e;
  const int id = crearTercero(e, "10", false);
  const EntTercero t = e.cargador->getTercero(id);
  EXPECT_EQ(t.IdTercero, id);
  EXPECT_EQ(t.Nombre, "ANA");
  EXPECT_EQ(t.Direccion, "No Definido");
  EXPECT_EQ(t.Telefono1, "No Definido");
  EXPECT_EQ(t.Telefono2, "No Definido");
  EXPECT_EQ(t.Sangre, 0);
  EXPECT_EQ(t.idCliente, "");
  // The stored text '02/03/1990' reads day first, giving 2 March 1990.
  EXPECT_EQ(t.FNacimiento.date(), QDate(1990, 3, 2));
  EXPECT_TRUE(t.cliente);
  EXPECT_FALSE(t.Proveedor);
  EXPECT_TRUE(t.Sucursales.isEmpty());

  // An id that matches no row gives an entity with IdTercero 0 rather than an exception.
  EXPECT_EQ(e.cargador->getTercero(id + 100).IdTercero, 0);
}

TEST(CargadorTercero, SucursalesDelTercero) {
  EntornoAplicacion e;
  // The document D'1 holds an apostrophe. With SyA true and no SUCYAGEN rows, the party still gets
  // exactly one branch, with an empty idSyA.
  const int sin = crearTercero(e, "D'1", true);
  const EntTercero vacio = e.cargador->getTercero(sin);
  ASSERT_EQ(vacio.Sucursales.size(), 1);
  EXPECT_EQ(vacio.Sucursales[0].idSyA, "");

  const int con = crearTercero(e, "20", true);
  // The municipality row lets each branch whose IdSyA starts with 76001 report NombreMunicipio
  // "Cali".
  e.dao().comando("INSERT INTO PSYAG (CODIGO, NombreMunicipio, NombreDpto) VALUES ('76001', 'Cali', 'Valle')");
  e.dao().comando("INSERT INTO SUCYAGEN (Idtercero, Tercero, IdSyA, Nombre, Direccion, Telefono, idCliente) "
                  "VALUES (1, '20', '76001A', 'Sur', NULL, '44', 'C')");
  e.dao().comando("INSERT INTO SUCYAGEN (Idtercero, Tercero, IdSyA, Nombre, Direccion, Telefono, idCliente) "
                  "VALUES (1, '20', '76001B', 'Norte', 'Cra 1', NULL, 'C')");
  const EntTercero t = e.cargador->getTercero(con);
  ASSERT_EQ(t.Sucursales.size(), 2);
  EXPECT_EQ(t.Sucursales[0].idSyA, "76001A");
  // A NULL Direccion or Telefono in a branch loads as "", not as the party's "No Definido".
  EXPECT_EQ(t.Sucursales[0].Direccion, "");
  EXPECT_EQ(t.Sucursales[0].NombreMunicipio, "Cali");
  EXPECT_EQ(t.Sucursales[1].Nombre, "Norte");
  EXPECT_EQ(t.Sucursales[1].Telefono, "");
}

// Nombre is the one column whose NULL is not defaulted: the loader throws ErrorVB to its caller.
TEST(CargadorTercero, UnNombreNuloEsUnErrorParaQuienLlama) {
  EntornoAplicacion e;
  const int id = crearTercero(e, "10", false);
  e.dao().comando("UPDATE TERCEROS SET Nombre = NULL");
  EXPECT_THROW(e.cargador->getTercero(id), ErrorVB);
}

TEST(CargadorUsuario, ExistenteDesconocidoYIlegible) {
  EntornoAplicacion e;
  // nick and Telefono are not inserted, so they load as empty text, while the given Fecha comes
  // back non-empty.
  e.dao().comando("INSERT INTO PW (idTercero, acceso, Base, Nombre, IdEmpleado, pw, Fecha) "
                  "VALUES (5, 'Cajero', 1000, 'PEPE', 12, 'x', '01/12/2026')");
  const EntUsuario u = e.cargador->getPw(5);
  EXPECT_EQ(u.idTercero, 5);
  EXPECT_EQ(u.IdEmpleado, 12);
  EXPECT_EQ(u.Nombre, "PEPE");
  EXPECT_EQ(u.Base, 1000);
  EXPECT_EQ(u.nick, "");
  EXPECT_EQ(u.Telefono, "");
  EXPECT_FALSE(u.Fecha.isEmpty());

  // An unknown user id gives an empty user without any warning.
  const EntUsuario nadie = e.cargador->getPw(6);
  EXPECT_EQ(nadie.idTercero, 0);
  EXPECT_EQ(nadie.Nombre, "");
  EXPECT_TRUE(e.avisos().mensajes.empty());

  // The raw script stores the text 'abc' in IdEmpleado. Loading then fails inside getPw, which
  // returns an empty user and posts exactly one warning, "Error …) in procedure getPw of Módulo de
  // clase ADODB_Pw", instead of throwing.
  e.dao().conexion().ejecutarGuion("INSERT INTO PW (idTercero, IdEmpleado) VALUES (7, 'abc')");
  const EntUsuario malo = e.cargador->getPw(7);
  EXPECT_EQ(malo.idTercero, 0);
  ASSERT_EQ(e.avisos().mensajes.size(), 1u);
  EXPECT_TRUE(e.avisos().mensajes[0].texto.startsWith("Error "));
  EXPECT_TRUE(e.avisos().mensajes[0].texto.endsWith(") in procedure getPw of Módulo de clase ADODB_Pw"));
}

// XX0100 names the taxes: Impuesto2 is "IVA 19" at rate 19 and Impuesto3 is "Consumo" at rate 0.
// Products 7 and 8 point at them through impx. Product 9's NULL impx goes through the raw script.
class CargadorProducto : public ::testing::Test {
 protected:
  void SetUp() override {
    e.dao().comando("INSERT INTO XX0100 (NOMBRE, DESCRIPCION, Vr) VALUES ('Impuesto2', 'IVA 19', 19)");
    e.dao().comando("INSERT INTO XX0100 (NOMBRE, DESCRIPCION, Vr) VALUES ('Impuesto3', 'Consumo', 0)");
    e.dao().comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Descripcion, Categoria, Negocio, PrecioUnidad, "
                    "impx, impvr, Precio1, Precio2, Precio8, CodigoBarras) "
                    "VALUES (7, 'JUGO', 'del producto', 'Bebidas', 'BAR', 119, 2, 5, 0, 0, 150, '770')");
    e.dao().comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, PrecioUnidad, impx, impvr, Precio1, Precio2) "
                    "VALUES (8, 'TE', 50, 3, 4, 60, 70)");
    e.dao().conexion().ejecutarGuion(
        "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, PrecioUnidad, impx) VALUES (9, 'SIN IMPUESTO', 10, NULL)");
  }
  EntornoAplicacion e;
};

TEST_F(CargadorProducto, RegimenComunCalculaElImpuestoIncluidoEnElPrecio) {
  e.valores.regimen = "Comun";
  // The code is passed as text here and as an integer below; both find the product.
  const EntProducto p = e.cargador->getProducto(Variant("7"));
  EXPECT_EQ(p.CodigoAB, 7);
  EXPECT_EQ(p.NombreProducto, "JUGO");
  EXPECT_EQ(p.PrecioUnidad, 119);
  // Under the Comun regime, the tax is taken as included in the price: 119 at 19% gives 119 −
  // 119/1.19 = 19.
  EXPECT_DOUBLE_EQ(p.ImpVr, 19);
  EXPECT_EQ(p.descripcion, "IVA 19");
  EXPECT_EQ(p.CodigoBarras, "770");
  // Precios is zero-based, so Precio8 (150) is at index 7.
  EXPECT_EQ(p.Precios[7], 150);
  // 07/12/2026 is a Monday: Precio2 is 0, so the unit price applies.
  EXPECT_EQ(p.PrecioDia, 119);

  const EntProducto sinTasa = e.cargador->getProducto(Variant(8));
  // Impuesto3's rate is 0, so the stored impvr of 4 is kept as ImpVr.
  EXPECT_EQ(sinTasa.ImpVr, 4);
  EXPECT_EQ(sinTasa.descripcion, "Consumo");
  // On the default Monday, Precio2 (70) is used because it is non-zero.
  EXPECT_EQ(sinTasa.PrecioDia, 70);
  // On a Sunday, Precio1 (60) applies instead.
  e.reloj.fijar(QDateTime(QDate(2026, 12, 6), QTime(12, 0)));  // Sunday
  EXPECT_EQ(e.cargador->getProducto(Variant(8)).PrecioDia, 60);
}

TEST_F(CargadorProducto, OtroRegimenYCodigoDesconocido) {
  e.valores.regimen = "Simplificado";
  const EntProducto p = e.cargador->getProducto(Variant(9));
  // A NULL impx falls back to tax 1. With no Impuesto1 row, the description stays empty and ImpVr
  // is 0.
  EXPECT_EQ(p.ImpX, 1);
  EXPECT_EQ(p.ImpVr, 0);
  EXPECT_EQ(p.descripcion, "");
  EXPECT_EQ(p.PrecioDia, 10);

  // An unknown number, an empty text and a text with an apostrophe all give an empty product, not
  // an error.
  for (const Variant& codigo : {Variant(404), Variant(""), Variant("x'1")}) {
    const EntProducto nada = e.cargador->getProducto(codigo);
    EXPECT_EQ(nada.CodigoAB, 0);
    EXPECT_EQ(nada.NombreProducto, "");
    EXPECT_EQ(nada.PrecioUnidad, 0);
  }
}

TEST(CargadorInsumo, ValoresQueFaltanOQueNoSirven) {
  EntornoAplicacion e;
  // 'mucho' and 'nunca' are unreadable as a number and a date, and Padre and Inventario are NULL,
  // so the load takes each fallback checked below.
  e.dao().conexion().ejecutarGuion(
      "INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC, Cantidad, UInvF, Padre, Inventario) "
      "VALUES ('12345', 'D''ARTAGNAN', 'MP', 3.5, 0, 'mucho', 'nunca', NULL, NULL)");
  // The name lookup ignores case and takes an apostrophe in the searched name.
  const EntInsumo s = e.cargador->getInsumoPorNombre("d'artagnan");
  EXPECT_EQ(s.Codigo, "12345");
  EXPECT_EQ(s.Padre, "12345");
  // The unreadable Cantidad becomes 1 and the unreadable UInvF becomes 1 January 2026.
  EXPECT_EQ(s.Cantidad, 1);
  EXPECT_EQ(s.UInvF.date(), QDate(2026, 1, 1));
  EXPECT_EQ(s.Inventario, 0);
  EXPECT_EQ(s.Costo, 3.5);
  // CodigoPrefijo is the code without its last character: "12345" gives "1234".
  EXPECT_EQ(s.CodigoPrefijo, "1234");

  EXPECT_EQ(e.cargador->getInsumoPorCodigo(12345).nombre, "D'ARTAGNAN");
  // An unknown code, an empty name or a name containing "::" gives a supply with an empty code.
  EXPECT_EQ(e.cargador->getInsumoPorCodigo(1).Codigo, "");
  EXPECT_EQ(e.cargador->getInsumoPorNombre("").Codigo, "");
  EXPECT_EQ(e.cargador->getInsumoPorNombre("a::b").Codigo, "");
}

}  // namespace

namespace {

// Rows the point-of-sale program writes leave optional columns Null: they load as empty
// text, false and 0, so that the customer's orders and the product's lines still book.
TEST(CargadorNulos, ColumnasOpcionalesNulasCarganVaciasYEnCero) {
  EntornoAplicacion e;
  // Some columns are omitted and the rest are set to NULL afterwards, so every optional value
  // below is read from NULL.
  e.dao().conexion().ejecutarGuion(
      "INSERT INTO TERCEROS (IdDocumento, Nombre, Telefono1) VALUES (NULL, 'LUZ', '300');"
      "UPDATE TERCEROS SET representante = NULL, TipoDocumento = NULL, Persona = NULL, regimen = NULL, Ciudad = NULL, "
      "Telefono2 = NULL, Mail = NULL, Comentarios = NULL;"
      "INSERT INTO PW (idTercero, Nombre, Base) VALUES (8, 'CAJA', NULL);"
      "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (31, 'AGUA');"
      "UPDATE PRODUCTOS SET Categoria = NULL, Negocio = NULL, PrecioUnidad = NULL, impx = NULL;"
      "INSERT INTO INSUMOS (Codigo, Nombre) VALUES ('77', 'SAL');"
      "UPDATE INSUMOS SET Categoria = NULL, Costo = NULL, UInvC = NULL;");
  const int id = vb::CLng(e.valor("SELECT MAX(IDTERCERO) FROM TERCEROS"));
  const EntTercero t = e.cargador->getTercero(id);
  EXPECT_EQ(t.Nombre, "LUZ");
  EXPECT_EQ(t.Ciudad, "");
  EXPECT_EQ(t.Mail, "");
  EXPECT_EQ(t.IdDocumento, "");
  // Telefono2 still falls back to "No Definido", while the other NULL texts load as "".
  EXPECT_EQ(t.Telefono2, "No Definido");
  // A NULL cliente loads as false.
  EXPECT_FALSE(t.cliente);
  // Null columns are not load errors, so no warning is posted.
  EXPECT_TRUE(e.avisos().mensajes.empty());
  // A NULL Base does not stop the user from loading.
  EXPECT_EQ(e.cargador->getPw(8).Nombre, "CAJA");
  EXPECT_TRUE(e.avisos().mensajes.empty());
  const EntProducto p = e.cargador->getProducto(Variant(31));
  EXPECT_EQ(p.CodigoAB, 31);
  EXPECT_EQ(p.Categoria, "");
  EXPECT_EQ(p.PrecioUnidad, 0);
  const EntInsumo s = e.cargador->getInsumoPorNombre("sal");
  EXPECT_EQ(s.Codigo, "77");
  EXPECT_EQ(s.Categoria, "");
  EXPECT_EQ(s.Costo, 0);
  EXPECT_EQ(s.UInvC, 0);
}

}  // namespace
