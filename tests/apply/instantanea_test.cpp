// A catalogue snapshot queued at one site and applied at another gives the same catalogue:
// each row image is read by the position of its columns; a database with the older column
// order gets the new one and keeps every row.
#include <gtest/gtest.h>

#include "apply/entorno_aplicacion.h"
#include "core/errores.h"
#include "db/conexion.h"
#include "db/migracion_esquema.h"
#include "inventory/mantenimiento_inventario.h"

namespace {

using prueba::EntornoAplicacion;

// Turns every row of the query into one string, with columns joined by '|' and null fields written
// as "<nulo>", so that two databases can be compared row by row. An empty result set gives an
// empty list.
QStringList filas(EntornoAplicacion& e, const QString& sql) {
  QStringList r;
  auto rs = e.dao().Query(sql);
  for (; !DAO_Conexion::RsVacio(rs) && !rs->eof(); rs->moveNext()) {
    QStringList f;
    for (int i = 0; i < rs->fieldCount(); ++i) f << (rs->fieldValue(i).esNulo() ? QString("<nulo>") : vb::CStr(rs->fieldValue(i)));
    r << f.join('|');
  }
  return r;
}

// Moves the records one site queued for the server into another site's inbox, as the
// server relays them.
void relevar(EntornoAplicacion& de, EntornoAplicacion& a) {
  // Only records addressed to '000000000000000' are copied. They are taken in id order so the
  // other site receives them in the order they were queued.
  auto rs = de.dao().Query("SELECT * FROM COMUNICACIONES WHERE Destino = '000000000000000' ORDER BY id");
  for (; !rs->eof(); rs->moveNext()) {
    QStringList campos;
    // Entry i-1 of the list holds CampoI. A null field is passed on as empty text rather than as a
    // null.
    for (int i = 1; i <= 40; ++i) campos << vb::CStr(rs->value(QString("Campo%1").arg(i)).esNulo() ? Variant("") : rs->value(QString("Campo%1").arg(i)));
    // Table, function and service are carried over from the queued record, and the fourth argument
    // is passed as an empty QString.
    a.recibir(vb::CLng(rs->value("Tabla")), vb::CStr(rs->value("Funcion")), campos, QString(), vb::CInt(rs->value("Servicio")));
  }
}

// Columns are named one by one instead of using SELECT *, so the comparison does not depend on
// each table's column order. CodigoBarras is written at the origin but left out of this list.
const char* const kProductos = "SELECT CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad, impx, Precio1, Precio2, Precio3, "
                               "Precio4, Precio5, Precio6, Precio7, Precio8, Precio9 FROM PRODUCTOS ORDER BY CodigoAB";
// Rows are ordered by product and supply name. Consecutivo is not compared.
const char* const kRecetas = "SELECT IdProducto, IdInsumo, Producto, Insumo, Cantidad, medida, Tipo, NombreGrupo, Medidor, Bmedidor "
                             "FROM RZS ORDER BY Producto, Insumo";
const char* const kInsumos = "SELECT Codigo, Nombre, Inventario, Categoria, Medida FROM INSUMOS ORDER BY Codigo";

TEST(Instantanea, UnaInstantaneaAplicadaEnOtraSedeDaElMismoCatalogo) {
  EntornoAplicacion origen;
  auto& d = origen.dao();
  d.comando("INSERT INTO INSUMOS (Codigo, Nombre, Inventario, Categoria, Medida) VALUES ('501', 'LIMONADA DE COCO', 0, 'Producto Terminado', 'Unidad')");
  d.comando("INSERT INTO INSUMOS (Codigo, Nombre, Inventario, Categoria, Medida) VALUES ('502', 'AZÚCAR', 1, 'Materia Prima', 'Kilo')");
  d.comando("INSERT INTO INSUMOS (Codigo, Nombre, Inventario, Categoria, Medida) VALUES ('503', 'COCO', 1, 'Materia Prima', 'Unidad')");
  d.comando("INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad, impx, CodigoBarras, Precio1, Precio2, "
            "Precio3, Precio4, Precio5, Precio6, Precio7, Precio8, Precio9) VALUES (501, 'Limonada de coco', 'Bebidas', 'BAR', 7500, 2, "
            "'770123', 1, 2, 3, 4, 5, 6, 7, 8, 9)");
  d.comando("INSERT INTO RZS (Consecutivo, IdProducto, IdInsumo, Producto, Insumo, Cantidad, medida, Tipo, NombreGrupo, Medidor, Bmedidor) "
            "VALUES (1, '501', '502', 'LIMONADA DE COCO', 'AZÚCAR', 0.05, 'Kilo', 'Ingrediente', 'Base', 'KILO', 'BM')");
  d.comando("INSERT INTO RZS (Consecutivo, IdProducto, IdInsumo, Producto, Insumo, Cantidad, medida, Tipo, NombreGrupo, Medidor, Bmedidor) "
            "VALUES (2, '501', '503', 'LIMONADA DE COCO', 'COCO', 0.5, 'Unidad', 'Ingrediente', 'Base', 'UNIDAD', 'BM')");
  // The queue and the maintenance object share the origin's connection, so the snapshot that
  // setInusmosProductosRzs queues lands in the origin's COMUNICACIONES, where relevar reads it.
  ColaComunicaciones cola(d);
  MantenimientoInventario mantenimiento(d, cola, origen.valores);
  mantenimiento.setInusmosProductosRzs();

  EntornoAplicacion destino;
  relevar(origen, destino);
  // Nothing is applied until the pass runs; relevar only fills the inbox.
  destino.pasada();
  // Each catalogue table at the destination must read the same as at the origin, row for row.
  EXPECT_EQ(filas(destino, kInsumos), filas(origen, kInsumos));
  EXPECT_EQ(filas(destino, kProductos), filas(origen, kProductos));
  EXPECT_EQ(filas(destino, kRecetas), filas(origen, kRecetas));
  // After the pass, no record addressed to the destination's own site is left in the queue.
  EXPECT_EQ(destino.contar("COMUNICACIONES WHERE Destino = '" + destino.sitio() + "'"), 0);
}

TEST(Instantanea, UnaBaseConElOrdenAntiguoLoRecibeSinPerderFilas) {
  EntornoAplicacion e;
  auto& c = e.dao().conexion();
  // The order this table had before: as a database made then holds it, with a row and a
  // column of the point-of-sale program's own.
  c.ejecutarGuion(
      "DROP TABLE PRODUCTOS;"
      "CREATE TABLE PRODUCTOS (CodigoAB INTEGER, NombreProducto TEXT(255) COLLATE NOCASE, Descripcion TEXT(255), "
      "Categoria TEXT(100), Negocio TEXT(100), PrecioUnidad CURRENCY DEFAULT 0, impx SMALLINT DEFAULT 1, impvr CURRENCY DEFAULT 0, "
      "Bloquear YESNO NOT NULL DEFAULT 0, Precio1 CURRENCY DEFAULT 0, Precio2 CURRENCY DEFAULT 0, Precio3 CURRENCY DEFAULT 0, "
      "Precio4 CURRENCY DEFAULT 0, Precio5 CURRENCY DEFAULT 0, Precio6 CURRENCY DEFAULT 0, Precio7 CURRENCY DEFAULT 0, "
      "Precio8 CURRENCY DEFAULT 0, Precio9 CURRENCY DEFAULT 0, CodigoBarras TEXT(50), Propia TEXT(20));"
      "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad, impx, Precio9, CodigoBarras, Propia) "
      "VALUES (9, 'Café', 'Bebidas', 'BAR', 3000, 2, 99, '77', 'suya');");
  // Rebuilds PRODUCTOS in the current column order. The assertions below check the new positions
  // and that the existing row keeps its values.
  db::actualizarEsquema(c);
  const auto* t = c.tabla("PRODUCTOS");
  ASSERT_NE(t, nullptr);
  // Index 2 holding Categoria shows that Descripcion no longer sits in its old place. Propia, a
  // column the current order does not define, is expected to end up last.
  EXPECT_EQ(t->columnas[2].nombre, "Categoria");
  EXPECT_EQ(t->columnas[8].nombre, "PrecioUnidad");
  EXPECT_EQ(t->columnas[20].nombre, "Precio9");
  EXPECT_EQ(t->columnas.back().nombre, "Propia");
  EXPECT_EQ(filas(e, "SELECT CodigoAB, NombreProducto, PrecioUnidad, impx, Precio9, CodigoBarras, Propia FROM PRODUCTOS"),
            QStringList{"9|Café|3000|2|99|77|suya"});
  // The upper-case 'CAFÉ', accent included, must still match the stored 'Café' after the rebuild.
  EXPECT_EQ(e.contar("PRODUCTOS WHERE NombreProducto = 'CAFÉ'"), 1);
}

}  // namespace
