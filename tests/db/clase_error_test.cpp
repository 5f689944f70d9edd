// The classification of database errors, on errors a real database file raises.
#include <gtest/gtest.h>

#include <functional>

#include "core/errores.h"
#include "db/clase_error.h"
#include "db/conexion.h"
#include "db/dao_conexion.h"
#include "support/base_prueba.h"

namespace {

// One error case: the action that must throw, whether esErrorDeDatos must say yes, and the exact
// text motivoNoEscribible must return, empty when the error is not about an unwritable file.
struct Caso {
  const char* nombre;
  std::function<void(DAO_Conexion&)> falla;
  bool deDatos;
  const char* noEscribible;  // the reason, or empty
};

TEST(ClaseError, ErroresDeUnaBaseReal) {
  const Caso casos[] = {
      {"a value the column cannot take",
       [](DAO_Conexion& d) {
         d.comandoDatos("UPDATE COMANDAS SET valor = ? WHERE 1 = 1", {Variant("no es numero")});
       },
       true, ""},
      {"a repeated key",
       [](DAO_Conexion& d) {
         d.conexion().ejecutarGuion(QStringLiteral("CREATE TABLE UNICOS (a INTEGER PRIMARY KEY)"));
         d.comando("INSERT INTO UNICOS (a) VALUES (1)");
         d.comando("INSERT INTO UNICOS (a) VALUES (1)");
       },
       true, ""},
      {"a file that takes no writes",
       [](DAO_Conexion& d) {
         // With query_only on, the connection refuses every write, so the DELETE fails as an
         // unwritable-file error and not as a data error.
         d.conexion().ejecutarGuion(QStringLiteral("PRAGMA query_only = 1"));
         d.comando("DELETE FROM COMANDAS");
       },
       false, "solo lectura"},
      // Number 13 is also the engine's "disk full": a conversion must not read as one.
      {"a conversion that fails inside a statement",
       [](DAO_Conexion& d) { d.consultaDatos("SELECT CINT('abc')"); }, true, ""},
      {"a statement that names no table", [](DAO_Conexion& d) { d.comando("SELECT * FROM NO_EXISTE"); },
       false, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    prueba::BasePrueba base;
    try {
      c.falla(base.dao());
      // Reached only when the action did not throw. Only ErrorVB is caught, so any other exception
      // type also ends the test as a failure.
      ADD_FAILURE() << "no error";
    } catch (const ErrorVB& e) {
      EXPECT_EQ(db::esErrorDeDatos(e), c.deDatos) << e.numero() << " " << e.descripcion().toStdString();
      EXPECT_EQ(db::motivoNoEscribible(e), QString::fromUtf8(c.noEscribible)) << e.numero();
    }
  }
}

}  // namespace
