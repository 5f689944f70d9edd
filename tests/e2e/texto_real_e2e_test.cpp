// End to end with a Spanish menu: a product re-sent by the central server with its name in
// capitals updates its one row at the site; accents, Windows-1252 symbols, apostrophes and
// backslashes reach the site from the hub intact; a name written at one site reads the same
// at the other after the hub.
#include <gtest/gtest.h>

#include "prueba_e2e.h"
#include "registros_e2e.h"

using namespace e2e;

namespace {

class TextoRealE2E : public PruebaE2E {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.iniciarHub()) << env_.diagnostico().toStdString();
    crearSitios();
  }
};

}  // namespace

TEST_F(TextoRealE2E, MayusculasSimbolosYApostrofosLleganIntactos) {
  const QString nombre = QString::fromUtf8("Café con azúcar 5€ “doble” O'Brien \\ limón");
  const QString enMayusculas = QString::fromUtf8("CAFÉ CON AZÚCAR 5€ “DOBLE” O'BRIEN \\ LIMÓN");
  ASSERT_TRUE(env_.inyectar(listaJSON({jsonProducto(sitio1().idSyA, {QStringLiteral("301"), nombre, QStringLiteral("5000")}),
                                       jsonProducto(sitio1().idSyA, {QStringLiteral("301"), enMayusculas, QStringLiteral("6000")})})))
      << env_.diagnostico().toStdString();
  const QString simbolos = QString::fromUtf8("Té €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ñandú");
  ASSERT_TRUE(ejecutar(sitio1().rutaBase, sqlRegistroSaliente(sitio1().idSyA, sitio2().idSyA, 2,
                                                              camposProducto({QStringLiteral("302"), simbolos, QStringLiteral("4000")}))));

  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] { return contar(sitio2(), QStringLiteral("SELECT count(*) FROM Productos WHERE CodigoAB = 302")) == 1; },
                      kPlazoMs));
  ASSERT_TRUE(esperar([&] { return enReposo(sitio1()) && enReposo(sitio2()); }, kPlazoMs));

  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM Productos")), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM Productos WHERE CodigoAB = 301 AND PrecioUnidad = 6000")), 1);
  EXPECT_EQ(consultarTexto(sitio1().rutaBase, QStringLiteral("SELECT NombreProducto FROM Productos WHERE CodigoAB = 301")),
            enMayusculas);
  EXPECT_EQ(consultarTexto(sitio2().rutaBase, QStringLiteral("SELECT NombreProducto FROM Productos WHERE CodigoAB = 302")), simbolos);
}
