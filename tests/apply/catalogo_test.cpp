// Received supplies, products and recipe lines, and the two catalogue operations.
#include <gtest/gtest.h>

#include "apply/entorno_aplicacion.h"

namespace {

using prueba::EntornoAplicacion;
using C = EntornoAplicacion;

// Supply record with code in Campo1 and name in Campo2. The inventory flag goes in Campo3 (default
// "1", overridable to test a non-number), with category in Campo5 and measure in Campo9.
QStringList insumo(const QString& codigo, const QString& nombre, const QString& inventario = "1") {
  return C::campos({{1, codigo}, {2, nombre}, {3, inventario}, {5, "Materia Prima"}, {9, "Gramo"}});
}

// Campo13 to Campo21 hold "1" to "9", so Precio7 reading 7 and Precio9 reading 9 show that Campo19
// and Campo21 feed them. Campo7 ends up as impx, and Campo9 is the unit price.
QStringList producto(const QString& codigo, const QString& nombre) {
  return C::campos({{1, codigo}, {2, nombre}, {3, "Bebidas"}, {4, "BAR"}, {7, "2"}, {9, "3500"}, {12, ""},
                    {13, "1"}, {14, "2"}, {15, "3"}, {16, "4"}, {17, "5"}, {18, "6"}, {19, "7"}, {20, "8"}, {21, "9"}});
}

// Recipe line with product name in Campo4 and ingredient name in Campo5. Quantity, measure and
// line type follow in Campo6 to Campo8, and group, meter and Bmedidor in Campo10 to Campo12.
QStringList linea(const QString& producto, const QString& ingrediente, const QString& tipo = "Ingrediente") {
  return C::campos({{4, producto}, {5, ingrediente}, {6, "0.25"}, {7, "Kilo"}, {8, tipo}, {10, "Base"}, {11, "KILO"},
                    {12, "BM"}});
}

// A new supply gets defaults the record does not carry: tipo PEPS, Padre equal to its own code,
// LProduccion "Ninguno", Cantidad 1 and a fixed UInvF, plus one PREPARACIONES row. Re-sending the
// same code updates that row, and "E" deletes it.
TEST(Insumos, NuevoSeInsertaConSuPreparacionYElRepetidoSoloActualiza) {
  EntornoAplicacion e;
  e.recibir(1, "A", insumo("100", "HARINA"));
  e.pasada();
  auto rs = e.dao().Query("SELECT * FROM INSUMOS WHERE Codigo = '100'");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CStr(rs->value("Nombre")), "HARINA");
  EXPECT_EQ(vb::CInt(rs->value("Inventario")), 1);
  EXPECT_EQ(vb::CStr(rs->value("tipo")), "PEPS");
  EXPECT_EQ(vb::CStr(rs->value("Padre")), "100");
  EXPECT_EQ(vb::CStr(rs->value("Medida")), "Gramo");
  EXPECT_EQ(vb::CStr(rs->value("LProduccion")), "Ninguno");
  EXPECT_EQ(vb::CDbl(rs->value("Cantidad")), 1);
  EXPECT_EQ(vb::CDate(rs->value("UInvF")).date(), QDate(2001, 1, 1));
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = '100'"), 1);

  // Same code "100" with new name, category, measure and flag 0; the row count stays 1 and no
  // second preparation appears.
  e.recibir(1, "A", C::campos({{1, "100"}, {2, "HARINA FINA"}, {3, "0"}, {5, "Panaderia"}, {9, "Kilo"}}));
  e.pasada();
  EXPECT_EQ(e.contar("INSUMOS"), 1);
  EXPECT_EQ(e.texto("SELECT Nombre FROM INSUMOS WHERE Codigo = '100'"), "HARINA FINA");
  EXPECT_EQ(e.texto("SELECT Categoria FROM INSUMOS WHERE Codigo = '100'"), "Panaderia");
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = '100'"), 1);

  e.recibir(1, "E", insumo("100", "HARINA FINA"));
  e.pasada();
  EXPECT_EQ(e.contar("INSUMOS"), 0);
}

// A missing code or name skips the record but still removes it from the queue, so COMUNICACIONES
// ends empty. Apostrophes in code and name are stored as given.
TEST(Insumos, SinCodigoONombreNoCambiaNadaYUnApostrofoNoRompeNada) {
  EntornoAplicacion e;
  e.recibir(1, "A", insumo("", "SIN CODIGO"));
  e.recibir(1, "A", insumo("7", ""));
  e.recibir(1, "A", insumo("O'1", "D'ARTAGNAN"));
  e.pasada();
  EXPECT_EQ(e.contar("INSUMOS"), 1);
  EXPECT_EQ(e.texto("SELECT Nombre FROM INSUMOS WHERE Codigo = 'O''1'"), "D'ARTAGNAN");
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = 'O''1'"), 1);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// The first pass creates supply 100, so the second record is an update. Its inventory flag
// "quizas" is not a number, so it stays queued and a notice names table 1.
TEST(Insumos, UnaBanderaDeInventarioQueNoEsNumeroDejaElRegistroPendiente) {
  EntornoAplicacion e;
  e.recibir(1, "A", insumo("100", "HARINA"));
  e.pasada();
  const int id = e.recibir(1, "A", insumo("100", "HARINA", "quizas"));
  e.pasada();
  EXPECT_TRUE(e.pendiente(id));
  EXPECT_TRUE(e.avisos().consolaContiene("tabla 1"));
}

// A new product also creates a supply under its code, categorised "Producto Terminado". That
// supply's name is trimmed, uppercased and cut to 50 characters, while the product keeps the
// trimmed name in its own case and full length.
TEST(Productos, NuevoCreaSuInsumoYElProducto) {
  EntornoAplicacion e;
  QStringList c = producto("500", "  Limonada de coco con hierbabuena y un nombre muy largo que pasa de cincuenta ");
  c[3] = "  ";     // Campo4 blank: business line PRODUCCION
  c[19] = "n/a";   // Campo20 not a number: Precio8 0
  e.recibir(2, "A", c);
  e.pasada();

  const QString nombreInsumo = "LIMONADA DE COCO CON HIERBABUENA Y UN NOMBRE MUY L";
  EXPECT_EQ(e.texto("SELECT Nombre FROM INSUMOS WHERE Codigo = '500'"), nombreInsumo);
  EXPECT_EQ(e.texto("SELECT Categoria FROM INSUMOS WHERE Codigo = '500'"), "Producto Terminado");
  auto rs = e.dao().Query("SELECT * FROM PRODUCTOS");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CLng(rs->value("CodigoAB")), 500);
  EXPECT_EQ(vb::CStr(rs->value("NombreProducto")),
            "Limonada de coco con hierbabuena y un nombre muy largo que pasa de cincuenta");
  EXPECT_EQ(vb::CStr(rs->value("Negocio")), "PRODUCCION");
  EXPECT_EQ(vb::CDbl(rs->value("PrecioUnidad")), 3500);
  EXPECT_EQ(vb::CInt(rs->value("impx")), 2);
  EXPECT_FALSE(vb::CBool(rs->value("Bloquear")));
  EXPECT_EQ(vb::CDbl(rs->value("Precio7")), 7);
  EXPECT_EQ(vb::CDbl(rs->value("Precio8")), 0);
  EXPECT_EQ(vb::CDbl(rs->value("Precio9")), 9);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// A supply named AGUA already exists with code 42. The product takes code 42 instead of its own
// 500, and no second supply is made.
TEST(Productos, ConInsumoDelMismoNombreTomaElCodigoDelInsumo) {
  EntornoAplicacion e;
  e.dao().comando("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) VALUES ('42', 'AGUA', 'X', 0, 0)");
  e.recibir(2, "A", producto("500", "AGUA"));
  e.pasada();
  EXPECT_EQ(e.contar("INSUMOS"), 1);
  EXPECT_EQ(e.contar("PRODUCTOS WHERE CodigoAB = 42 AND NombreProducto = 'AGUA'"), 1);
}

// An existing product matched by name AGUA and code 500 is updated: price 1200 and category
// Bebidas. The second record keeps the name but carries code 999, and it changes nothing. Updating
// creates no supply.
TEST(Productos, ExistentePorNombreSeActualizaPorCodigo) {
  EntornoAplicacion e;
  e.dao().comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad) "
                  "VALUES (500, 'AGUA', 'A', 'B', 1000)");
  QStringList c = producto("500", "AGUA");
  // Index 8 is Campo9, the unit price.
  c[8] = "1200";
  e.recibir(2, "A", c);
  c[0] = "999";  // a code that names no product: nothing changes
  c[8] = "5000";
  e.recibir(2, "A", c);
  e.pasada();
  EXPECT_EQ(e.contar("PRODUCTOS"), 1);
  EXPECT_EQ(vb::CDbl(e.valor("SELECT PrecioUnidad FROM PRODUCTOS")), 1200);
  EXPECT_EQ(e.texto("SELECT Categoria FROM PRODUCTOS"), "Bebidas");
  EXPECT_EQ(e.contar("INSUMOS"), 0);
}

// "E" on table 2 deletes by name, apostrophe included. A blank code makes the record delete
// nothing, so CAFE survives.
TEST(Productos, SeBorraPorNombre) {
  EntornoAplicacion e;
  e.dao().comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (1, 'TE D''AMOUR')");
  e.dao().comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto) VALUES (2, 'CAFE')");
  e.recibir(2, "E", C::campos({{1, "77"}, {2, "TE D'AMOUR"}}));
  e.recibir(2, "E", C::campos({{1, " "}, {2, "CAFE"}}));  // no code: nothing
  e.pasada();
  EXPECT_EQ(e.contar("PRODUCTOS WHERE CodigoAB = 1"), 0);
  EXPECT_EQ(e.contar("PRODUCTOS WHERE CodigoAB = 2"), 1);
}

// Each test starts with four supplies (codes 10 to 40), one of them with an apostrophe in its
// name. They are inserted through parameters, so the apostrophe needs no doubling.
class Recetas : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [codigo, nombre] : {std::pair{"10", "PIZZA"}, {"20", "QUESO"}, {"30", "TOMATE"}, {"40", "SALSA D'AJO"}})
      e.dao().comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) VALUES (?, ?, 'X', 0, 0)",
                           {Variant(codigo), Variant(nombre)});
  }
  EntornoAplicacion e;
};

// The "E" record for PIZZA clears its old lines, including VIEJO, before the two "A" lines add
// theirs. The line with an empty type is ignored, leaving 2 rows. IdProducto and IdInsumo come
// from the supplies' codes (10 and 20), and PIZZA gets a PREPARACIONES row.
TEST_F(Recetas, UnBorradoSeguidoDeLineasReconstruyeLaReceta) {
  e.dao().comando("INSERT INTO RZS (Producto, Insumo) VALUES ('PIZZA', 'VIEJO')");
  e.recibir(3, "E", {"PIZZA"});
  e.recibir(3, "A", linea("PIZZA", "QUESO"));
  e.recibir(3, "A", linea("PIZZA", "TOMATE"));
  e.recibir(3, "A", linea("PIZZA", "SALSA D'AJO", ""));  // no line type: ignored
  e.pasada();
  EXPECT_EQ(e.contar("RZS WHERE Producto = 'PIZZA'"), 2);
  EXPECT_EQ(e.contar("RZS WHERE Insumo = 'VIEJO'"), 0);
  auto rs = e.dao().Query("SELECT * FROM RZS WHERE Insumo = 'QUESO'");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CStr(rs->value("IdProducto")), "10");
  EXPECT_EQ(vb::CStr(rs->value("IdInsumo")), "20");
  EXPECT_EQ(vb::CDbl(rs->value("Cantidad")), 0.25);
  EXPECT_EQ(vb::CStr(rs->value("medida")), "Kilo");
  EXPECT_EQ(vb::CStr(rs->value("NombreGrupo")), "Base");
  EXPECT_EQ(vb::CStr(rs->value("Medidor")), "KILO");
  EXPECT_EQ(vb::CStr(rs->value("Bmedidor")), "BM");
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = '10'"), 1);
}

// An empty Campo7 drops the line, but a blank " " one is kept. The blank values then take
// defaults: measure Unidad, group FIJO, meter UNIDAD, and a null Bmedidor.
TEST_F(Recetas, LineaSinMedidaGrupoNiMedidorTomaLosValoresPorDefecto) {
  e.recibir(3, "A", C::campos({{4, "PIZZA"}, {5, "SALSA D'AJO"}, {6, "1"}, {7, ""}, {8, "X"}}));
  e.pasada();
  EXPECT_EQ(e.contar("RZS"), 0);  // Campo7 empty: the line is ignored
  e.recibir(3, "A", C::campos({{4, "PIZZA"}, {5, "SALSA D'AJO"}, {6, "1"}, {7, " "}, {8, "X"}, {10, " "}}));
  e.pasada();
  auto rs = e.dao().Query("SELECT * FROM RZS");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CStr(rs->value("Insumo")), "SALSA D'AJO");
  EXPECT_EQ(vb::CStr(rs->value("medida")), "Unidad");
  EXPECT_EQ(vb::CStr(rs->value("NombreGrupo")), "FIJO");
  EXPECT_EQ(vb::CStr(rs->value("Medidor")), "UNIDAD");
  EXPECT_TRUE(rs->value("Bmedidor").esNulo());
}

// A line whose ingredient or product has no supply is dropped with a notice naming it, and the
// record leaves the queue. The "E" for an unknown product changes nothing.
TEST_F(Recetas, LineaConIngredienteDesconocidoSeDescartaConAviso) {
  e.recibir(3, "A", linea("PIZZA", "ALBAHACA"));
  e.recibir(3, "A", linea("CALZONE", "QUESO"));
  e.recibir(3, "E", {"D'ONOFRIO"});
  e.pasada();
  EXPECT_EQ(e.contar("RZS"), 0);
  EXPECT_EQ(e.contar("PREPARACIONES"), 1);  // PIZZA's header; an unknown product gets none
  EXPECT_TRUE(e.avisos().consolaContiene("ALBAHACA"));
  EXPECT_TRUE(e.avisos().consolaContiene("CALZONE"));
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// setCostoUEPS writes Costo for a code containing an apostrophe, and a second setPreparacion adds
// no second row.
TEST(OperacionesCatalogo, CostoYPreparacion) {
  EntornoAplicacion e;
  e.dao().comando("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo, UInvC) VALUES ('A''1', 'X', 'X', 0, 0)");
  e.catalogo().setCostoUEPS(1234.5, "A'1");
  EXPECT_EQ(vb::CDbl(e.valor("SELECT Costo FROM INSUMOS")), 1234.5);
  e.catalogo().setPreparacion("A'1");
  e.catalogo().setPreparacion("A'1");
  EXPECT_EQ(e.contar("PREPARACIONES WHERE Codigo = 'A''1'"), 1);
}

}  // namespace

// Names as restaurants type them: other capitals, accents, trailing or leading spaces,
// apostrophes. Sent again with a change, a product or supply updates its one row, and its
// recipe lines find it.
namespace {

// Each case runs in a fresh environment with codes 701 to 704. The product is re-sent under a
// second spelling with price 4200 and must update its row, not add one. A recipe line naming it in
// lower case plus a space must find it, and an "E" with the second spelling must remove that line.
TEST(CatalogoNombresReales, ReenviadoConOtrasMayusculasOEspaciosActualizaSuFila) {
  struct Caso {
    const char* primero;
    const char* segundo;
  };
  const Caso casos[] = {
      {"Café con azúcar", "CAFÉ CON AZÚCAR"},
      {"Limonada ", "limonada"},
      {" Ñandú asado", "ÑANDÚ ASADO  "},
      {"Pollo D'Artagnan", "POLLO D'ARTAGNAN "},
  };
  int codigo = 700;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.primero);
    EntornoAplicacion e;
    // The pre-increment gives 701 for the first case.
    const QString cod = QString::number(++codigo);
    e.recibir(2, "A", producto(cod, QString::fromUtf8(c.primero)));
    e.pasada();
    QStringList cambio = producto(cod, QString::fromUtf8(c.segundo));
    cambio[8] = "4200";
    e.recibir(2, "A", cambio);
    e.pasada();
    EXPECT_EQ(e.contar("PRODUCTOS"), 1);
    EXPECT_EQ(e.contar("INSUMOS"), 1);
    EXPECT_EQ(vb::CDbl(e.valor("SELECT PrecioUnidad FROM PRODUCTOS")), 4200);
    // A recipe line names the product in yet other capitals, and its ingredient.
    e.recibir(1, "A", insumo("9" + cod, "Azúcar"));
    e.recibir(3, "A", linea(QString::fromUtf8(c.primero).toLower() + " ", "AZÚCAR"));
    e.pasada();
    EXPECT_EQ(e.contar("RZS"), 1);
    EXPECT_EQ(e.texto("SELECT IdProducto FROM RZS"), cod);
    e.recibir(3, "E", C::campos({{1, QString::fromUtf8(c.segundo)}}));
    e.pasada();
    EXPECT_EQ(e.contar("RZS"), 0);
    EXPECT_TRUE(e.avisos().consola.isEmpty()) << e.avisos().consola.join("\n").toStdString();
  }
}

// getInsumoPorNombre ignores case and trailing spaces but not accents, so "Azucar" finds nothing.
TEST(CatalogoNombresReales, UnMovimientoDeAzucarEncuentraSuInsumoEnMayusculas) {
  EntornoAplicacion e;
  e.recibir(1, "A", insumo("55", "AZÚCAR"));
  e.pasada();
  EXPECT_EQ(e.cargador->getInsumoPorNombre("azúcar").Codigo, "55");
  EXPECT_EQ(e.cargador->getInsumoPorNombre("Azúcar ").Codigo, "55");
  EXPECT_TRUE(e.cargador->getInsumoPorNombre("Azucar").Codigo.isEmpty()) << "accents count";
}

}  // namespace
