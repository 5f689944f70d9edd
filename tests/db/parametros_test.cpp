// Parameter lists of comando and Query: what each kind of element binds, named elements,
// the date rewrite of Query, elements that bind nothing, and the emptiness test.
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/errores.h"
#include "db/tipos_columna.h"
#include "support/base_prueba.h"

namespace {

// gtest builds a new fixture for each test, so every test gets its own BasePrueba.
class Parametros_ : public ::testing::Test {
 protected:
  DAO_Conexion& dao() { return base_.dao(); }
  prueba::BasePrueba base_;
};

TEST_F(Parametros_, ComandoLigaCadaTipoComoLaTablaLoDice) {
  // Each value keeps its kind: text, double, Variant::entero and int32_t come back as the same
  // Variant kinds.
  dao().comando("INSERT INTO COMANDAS (nombreproducto, cantidad, tdc, idFactura) VALUES (?, ?, ?, ?)",
                {Variant("abc"), Variant(2.5), Variant::entero(3), Variant(int32_t{57})});
  auto rs = dao().Query("SELECT * FROM COMANDAS WHERE nombreproducto = 'abc'");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(rs->value("cantidad"), Variant(2.5));
  EXPECT_EQ(rs->value("tdc"), Variant::entero(3));
  EXPECT_EQ(rs->value("idFactura"), Variant(int32_t{57}));
  // A single is bound by comando, not by Query.
  EXPECT_EQ(dao().comando("UPDATE COMANDAS SET cantidad = ? WHERE nombreproducto = 'abc'", {Variant(1.5f)}), 1);
  // Passed to Query, the same float throws ErrorVB instead of being bound.
  EXPECT_THROW(dao().Query("SELECT * FROM COMANDAS WHERE cantidad = ?", {Variant(1.5f)}), ErrorVB);
}

TEST_F(Parametros_, ListaVaciaEjecutaDirectoYDevuelveFilasAfectadas) {
  // With no list, the statement runs as given and returns the affected rows: 1 per insert, 2 for
  // the update of both rows, and 0 when nothing matches.
  EXPECT_EQ(dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('1')"), 1);
  EXPECT_EQ(dao().comando("INSERT INTO PSYAG (CODIGO) VALUES ('2')"), 1);
  EXPECT_EQ(dao().comando("UPDATE PSYAG SET NombreDpto = 'X'"), 2);
  EXPECT_EQ(dao().comando("DELETE FROM PSYAG WHERE CODIGO = '9'"), 0);
}

TEST_F(Parametros_, ElementoVacioONuloCorreLosDemasYFaltaUnValor) {
  // Each of empty, Null, currency and decimal, placed in the middle, binds nothing. That leaves
  // two values for three markers, so each insert raises kErrorFaltaParametro. The final count of 0
  // shows none of the four left a row.
  for (const Variant& hueco : {Variant(), Variant::nulo(), Variant::moneda(10000), Variant::decimal("1.5")}) {
    try {
      dao().comando("INSERT INTO PSYAG (CODIGO, NombreMunicipio, NombreDpto) VALUES (?, ?, ?)", {Variant("1"), hueco, Variant("c")});
      FAIL() << "no missing-parameter error";
    } catch (const ErrorVB& e) {
      EXPECT_EQ(e.numero(), db::kErrorFaltaParametro);
    }
  }
  EXPECT_EQ(dao().Query("SELECT COUNT(*) AS n FROM PSYAG")->value("n").entero64(), 0);
}

TEST_F(Parametros_, ElementoNombradoLigaSoloElValorEntreSeparadores) {
  // Only the text between the first and second "::" is bound, here "Medellin"; "sobra" is dropped.
  dao().comando("INSERT INTO PSYAG (CODIGO, NombreMunicipio) VALUES (?, ?)", {Variant("1"), Variant("nombre::Medellin::sobra")});
  auto rs = dao().Query("SELECT NombreMunicipio FROM PSYAG");
  EXPECT_EQ(rs->value("NombreMunicipio").texto(), "Medellin");
  // comandoDatos keeps "::" as data.
  dao().comandoDatos("INSERT INTO PSYAG (CODIGO, NombreMunicipio) VALUES (?, ?)", {Variant("2"), Variant("a::b::c")});
  EXPECT_EQ(dao().Query("SELECT NombreMunicipio FROM PSYAG WHERE CODIGO = '2'")->value("NombreMunicipio").texto(), "a::b::c");
}

TEST_F(Parametros_, NombradoLlenaTodasLasAparicionesDelMarcador) {
  dao().comando("INSERT INTO MOVINV (Nombre, Fecha, NumeroRR, SyA) VALUES ('Papa', '2026-12-07', '7', 'S')");
  // One named element fills both :nombre markers on either side of UNION, and "papa" matches
  // 'Papa' because case is ignored. The counts are summed because UNION may return one or two
  // rows.
  auto rs = dao().Query(
      "select COUNT(*) AS ID from movinvHOY where fecha = #2026/12/07# AND NUMERORR = '7' AND SyA = 'S' AND NOMBRE = :nombre "
      "UNION select COUNT(*) AS ID from movinv where fecha = #2026/12/07# AND NUMERORR = '7' AND SyA = 'S' AND NOMBRE = :nombre ",
      {Variant("nombre::papa")});
  int64_t suma = 0;
  for (; !rs->eof(); rs->moveNext()) suma += rs->value("ID").entero64();
  EXPECT_EQ(suma, 1);
}

TEST_F(Parametros_, QueryReescribeFechasNombradasYComandoNo) {
  // Query rewrites an "f::" element as a day-first date: "2026-12-07" and "7/12/2026" both become
  // "07/12/2026". comando binds the text after "f::" as it is.
  auto rs = dao().Query("SELECT ? AS v", {Variant("f::2026-12-07")});
  EXPECT_EQ(rs->value("v").texto(), "07/12/2026");
  rs = dao().Query("SELECT ? AS v", {Variant("f::7/12/2026")});
  EXPECT_EQ(rs->value("v").texto(), "07/12/2026");
  dao().comando("INSERT INTO RESERVAS (Detalle) VALUES (?)", {Variant("f::2026-12-07")});
  EXPECT_EQ(dao().Query("SELECT Detalle FROM RESERVAS")->value("Detalle").texto(), "2026-12-07");
}

TEST_F(Parametros_, QueryConPrimerElementoVacioNoUsaParametros) {
  // An empty first element makes Query run without parameters and ignore the rest, so a statement
  // with a marker then throws. A Null first element raises kUsoInvalidoDeNull instead.
  auto rs = dao().Query("SELECT COUNT(*) AS n FROM XX0100", {Variant(""), Variant("ignorado")});
  EXPECT_GT(rs->value("n").entero64(), 0);
  EXPECT_THROW(dao().Query("SELECT COUNT(*) AS n FROM XX0100 WHERE NOMBRE = ?", {Variant(""), Variant("REGIMEN")}), ErrorVB);
  try {
    dao().Query("SELECT 1", {Variant::nulo()});
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), errores::kUsoInvalidoDeNull);
  }
}

TEST_F(Parametros_, SobranValoresEsUnError) {
  // Two values for one marker raise an error; the extra value is not dropped.
  EXPECT_THROW(dao().comando("DELETE FROM PSYAG WHERE CODIGO = ?", {Variant("1"), Variant("2")}), ErrorVB);
}

TEST_F(Parametros_, RsVacioYValidarSql) {
  // RsVacio is true for an open set with no rows, a set never opened, and a null pointer.
  // ValidarSql doubles single quotes and writes numbers as text. CerrarRs sets the pointer to null
  // and throws on a set never opened.
  auto rs = dao().Query("SELECT * FROM PSYAG WHERE CODIGO = 'nada'");
  EXPECT_TRUE(rs->isOpen());
  EXPECT_TRUE(DAO_Conexion::RsVacio(rs));
  db::RecordsetPtr sinAbrir = std::make_unique<db::Recordset>();
  EXPECT_TRUE(DAO_Conexion::RsVacio(sinAbrir));
  EXPECT_TRUE(DAO_Conexion::RsVacio(db::RecordsetPtr()));
  EXPECT_EQ(DAO_Conexion::ValidarSql(Variant("D'Luca")), "D''Luca");
  EXPECT_EQ(DAO_Conexion::ValidarSql(Variant("sin")), "sin");
  EXPECT_EQ(DAO_Conexion::ValidarSql(Variant(int32_t{42})), "42");
  DAO_Conexion::CerrarRs(rs);
  EXPECT_EQ(rs, nullptr);
  EXPECT_THROW(DAO_Conexion::CerrarRs(sinAbrir), ErrorVB);
}

TEST_F(Parametros_, QueryUpdateMuestraDosMensajesYDevuelveUnConjuntoSinAbrir) {
  // QueryUpdate does not throw on a missing table. It shows two messages, the first naming the
  // procedure and class, and returns a non-null set that is not open and whose eof throws.
  auto rs = dao().QueryUpdate("SELECT * FROM NO_EXISTE");
  ASSERT_NE(rs, nullptr);
  EXPECT_FALSE(rs->isOpen());
  EXPECT_TRUE(DAO_Conexion::RsVacio(rs));
  ASSERT_EQ(base_.avisos().mensajes.size(), 2u);
  EXPECT_TRUE(base_.avisos().mensajes[0].texto.startsWith("Error 1 ("));
  EXPECT_TRUE(base_.avisos().mensajes[0].texto.endsWith(") in procedure QueryUpdate of Módulo de clase clsConnAdmin"));
  EXPECT_EQ(base_.avisos().mensajes[1].texto, "Error 1 Error en la sintaxis generada");
  EXPECT_THROW(rs->eof(), ErrorVB);
}

}  // namespace
