// Jet semantics that SQLite does not share: "&" joins Null as empty text and whole numbers
// without ".0"; a Boolean column holding 1 (as other SQLite tools write true) is true.
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/conversiones.h"
#include "db/conexion.h"
#include "queue/cola_comunicaciones.h"
#include "support/base_prueba.h"

namespace {

// Runs sql and converts the first column of the row the recordset is on to text with vb::CStr, so
// each check compares the rendered string. Nothing checks for an empty result, so every query
// passed here must return a row.
QString texto(DAO_Conexion& dao, const QString& sql) {
  auto rs = dao.Query(sql);
  return vb::CStr(rs->fieldValue(0));
}

TEST(SemanticaJet, AmpersandUneNuloComoVacioYEnterosSinDecimales) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  dao.comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, PrecioUnidad, impx, Categoria) VALUES (1, 'Té', 3500, 2, NULL)");
  dao.comando("INSERT INTO INSUMOS (Codigo, Nombre, Costo) VALUES ('7', 'Sal', 2.5)");
  // Categoria was inserted as NULL, and & treats it as empty text, giving "ab" rather than a null
  // result for the whole expression.
  EXPECT_EQ(texto(dao, "SELECT 'a' & Categoria & 'b' FROM PRODUCTOS"), "ab");
  EXPECT_EQ(texto(dao, "SELECT NombreProducto & ' ' & PrecioUnidad FROM PRODUCTOS"), "Té 3500");
  EXPECT_EQ(texto(dao, "SELECT 'Impuesto'&P.IMPX FROM PRODUCTOS AS P"), "Impuesto2");
  // Costo * 2 is 5 and must print as "5", while 2.5 keeps its fraction, so the row renders as
  // "Sal=5/2.5".
  EXPECT_EQ(texto(dao, "SELECT Nombre & '=' & (Costo * 2) & '/' & Costo FROM INSUMOS"), "Sal=5/2.5");
  dao.comando("INSERT INTO XX0100 (NOMBRE, DESCRIPCION, Vr) VALUES ('Impuesto2', 'IVA 19', 19)");
  // The join key is built with &, so 'Impuesto' & 2 must render exactly as "Impuesto2"; any
  // decimal suffix would make the join find no row.
  EXPECT_EQ(texto(dao, "SELECT X.DESCRIPCION FROM PRODUCTOS AS P INNER JOIN XX0100 AS X ON 'Impuesto'&P.IMPX = X.NOMBRE"),
            "IVA 19");
}

TEST(SemanticaJet, UnBooleanoGuardadoComoUnoEsVerdadero) {
  prueba::BasePrueba base;
  auto& dao = base.dao();
  ColaComunicaciones cola(dao);
  // A destination other than this site, so only the stored Enviado value keeps the row out of the
  // outgoing batch.
  const QString otro = QStringLiteral("000000000000000");
  // As another SQLite tool writes it: true as 1.
  dao.conexion().ejecutarNativo(
      QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado) VALUES (2, 2, ?, ?, 'A', 1)"),
      {db::ValorSql::texto(base.sitio()), db::ValorSql::texto(otro)});
  EXPECT_EQ(cola.getComunicacion(), "null") << "a sent record is not sent again";
  auto rs = dao.Query("SELECT Enviado FROM COMUNICACIONES");
  EXPECT_TRUE(vb::CBool(rs->fieldValue(0)));
  EXPECT_EQ(vb::CLng(dao.Query("SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO = TRUE")->fieldValue(0)), 1);
  EXPECT_EQ(vb::CLng(dao.Query("SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO <> TRUE")->fieldValue(0)), 0);
  cola.eliminarEnviados();
  EXPECT_EQ(vb::CLng(dao.Query("SELECT COUNT(*) FROM COMUNICACIONES")->fieldValue(0)), 0) << "the purge takes it";
  dao.comando("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino) VALUES (2, 2, 'x', 'y')");
  // Origen is stored as 'x' but matched as 'X', so the update must compare text without case and
  // report one changed row.
  EXPECT_EQ(dao.comando("UPDATE COMUNICACIONES SET ENVIADO = TRUE WHERE Origen = 'X'"), 1);
  EXPECT_EQ(vb::CLng(dao.Query("SELECT COUNT(*) FROM COMUNICACIONES WHERE ENVIADO = TRUE")->fieldValue(0)), 1);
}

}  // namespace
