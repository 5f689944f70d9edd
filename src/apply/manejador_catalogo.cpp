/*
 * Applies received catalogue records (supplies, products and recipe lines) to the local tables,
 * choosing the action from the record's Funcion: kFuncionBaja deletes, kFuncionAlta inserts or
 * updates, and any other function leaves the record without effect. Fields are read from Campo1..
 * as text, with Null giving "". Products and recipe lines are matched by trimmed names, and their
 * supplies are found by name through CargadorEntidades. A new product first gets a supply of its
 * own name, and supplies and recipe lines both ensure a PREPARACIONES header through
 * setPreparacion.
 */
#include "apply/manejador_catalogo.h"

#include "apply/campos_registro.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"
#include "queue/registro_cambio.h"

namespace {

using campos::esVacio;
using campos::texto;

// Field n as text; Null or Empty give "".
QString campo(const db::Recordset& r, int n) { return texto(r, QStringLiteral("Campo%1").arg(n)); }
// Raw value of field n, for the fields converted to numbers.
Variant campoV(const db::Recordset& r, int n) { return r.value(QStringLiteral("Campo%1").arg(n)); }

}  // namespace

ManejadorCatalogo::ManejadorCatalogo(DAO_Conexion& dao, CargadorEntidades& cargador) : dao_(dao), cargador_(cargador) {}

// Looks up before inserting, so calling it again for a code already present adds nothing.
void ManejadorCatalogo::setPreparacion(const QString& Codigo) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT codigo FROM preparaciones WHERE Codigo = ?"), {Variant(Codigo)});
  const bool existe = !DAO_Conexion::RsVacio(rs);
  DAO_Conexion::CerrarRs(rs);
  if (!existe) dao_.comandoDatos(QStringLiteral("insert into preparaciones values(?)"), {Variant(Codigo)});
}

void ManejadorCatalogo::setCostoUEPS(double costo, const QString& codigo) {
  // An unknown code matches no row, so nothing is written.
  dao_.comandoDatos(QStringLiteral("UPDATE INSUMOS SET COSTO = ? WHERE CODIGO = ? "), {Variant(costo), Variant(codigo)});
}

bool ManejadorCatalogo::existeInsumo(const QString& codigo, const QString& nombre) {
  // With a name, the search is by name only and codigo is not used; with an empty name, it is by
  // code.
  auto rs = nombre.isEmpty()
                ? dao_.consultaDatos(QStringLiteral("SELECT Nombre FROM Insumos WHERE Codigo = ?"), {Variant(codigo)})
                : dao_.consultaDatos(QStringLiteral("SELECT Nombre FROM Insumos WHERE Nombre = ?"), {Variant(nombre)});
  const bool existe = !DAO_Conexion::RsVacio(rs);
  DAO_Conexion::CerrarRs(rs);
  return existe;
}

bool ManejadorCatalogo::existeProducto(const QString& codigo, const QString& nombre) {
  // Same choice as existeInsumo: by NombreProducto when a name is given, otherwise by CodigoAB.
  auto rs = nombre.isEmpty()
                ? dao_.consultaDatos(QStringLiteral("SELECT NombreProducto FROM ProductoS WHERE CodigoAB = ?"), {Variant(codigo)})
                : dao_.consultaDatos(QStringLiteral("SELECT NombreProducto FROM ProductoS WHERE nombreProducto = ?"),
                             {Variant(nombre)});
  const bool existe = !DAO_Conexion::RsVacio(rs);
  DAO_Conexion::CerrarRs(rs);
  return existe;
}

void ManejadorCatalogo::aplicarInsumo(const db::Recordset& r) {
  const QString funcion = texto(r, QStringLiteral("Funcion"));
  const QString codigo = campo(r, 1);
  const QString nombre = campo(r, 2);
  // A record without code or name is dropped whatever its function, a deletion included.
  if (codigo.isEmpty() || nombre.isEmpty()) return;
  if (funcion == QLatin1String(registroCambio::kFuncionBaja)) {
    dao_.comandoDatos(QStringLiteral("delete from insumos where Codigo = ?"), {Variant(codigo)});
    return;
  }
  if (funcion != QLatin1String(registroCambio::kFuncionAlta)) return;
  // The name is empty here, so the test is by code. For an update, Inventario goes through CInt,
  // so a non-numeric Campo3 throws before anything is written.
  if (existeInsumo(codigo, QString())) {
    dao_.comandoDatos(QStringLiteral("UPDATE insumos SET Nombre = ?, Inventario = ?, Categoria = ?, Medida = ? "
                                     "WHERE Codigo = ?"),
                      {Variant(nombre), Variant::entero(vb::CInt(campoV(r, 3))), Variant(campo(r, 5)),
                       Variant(campo(r, 9)), Variant(codigo)});
  } else {
    // A new supply is its own parent, costed first-in first-out, with every counter at zero.
    dao_.comandoDatos(
        QStringLiteral("INSERT INTO insumos (Codigo, Nombre, Inventario, tipo, Categoria, LProduccion, Empaque, Padre, "
                       "Medida, Cantidad, Stock, StockMx, Standar, Costo, Proveedor1, Proveedor2, Proveedor3, UInvF, "
                       "UInvC, CantKal, EsProducto, CostoEstimado) VALUES(?, ?, ?, 'PEPS', ?, 'Ninguno', 'Ninguno', ?, "
                       "?, '1', '0', '0', '0', '0', '', '', '', '01/01/2001', '0', '0', '0', '0')"),
        {Variant(codigo), Variant(nombre), Variant(campo(r, 3)), Variant(campo(r, 5)), Variant(codigo),
         Variant(campo(r, 9))});
  }
  // Reached after an update or an insert, so even an existing supply gets its recipe header.
  setPreparacion(codigo);
}

void ManejadorCatalogo::aplicarProducto(const db::Recordset& r) {
  const QString funcion = texto(r, QStringLiteral("Funcion"));
  const QString codigo = campo(r, 1);
  // Products are stored under their trimmed name: every test and write below uses that one.
  const QString nombre = vb::Trim(campo(r, 2));
  if (funcion == QLatin1String(registroCambio::kFuncionBaja)) {
    // Products are deleted by name: codes may differ between sites.
    if (!vb::Trim(codigo).isEmpty())
      dao_.comandoDatos(QStringLiteral("DELETE FROM PRODUCTOS WHERE NombreProducto = ?"), {Variant(nombre)});
    return;
  }
  // An addition without a name is dropped.
  if (funcion != QLatin1String(registroCambio::kFuncionAlta) || nombre.isEmpty()) return;

  // nombre is non-empty here, so existence is tested by name, while the update picks its row by
  // the record's code in CodigoAB. Impx goes through CInt, and PrecioUnidad is 0 when Campo9 is
  // blank.
  if (existeProducto(codigo, nombre)) {
    dao_.comandoDatos(QStringLiteral("UPDATE PRODUCTOS SET NombreProducto = ?, Categoria = ?, Negocio = ?, Impx = ?, "
                                     "PrecioUnidad = ? WHERE CodigoAB = ? "),
                      {Variant(nombre), Variant(campo(r, 3)), Variant(campo(r, 4)),
                       Variant::entero(vb::CInt(campoV(r, 7))), Variant(campos::numeroOCero(campoV(r, 9))),
                       Variant(codigo)});
    return;
  }

  // A new product is sold through a supply of the same name: create it when missing.
  const QString nombreInsumo = vb::Trim(vb::Left(nombre.toUpper(), 50));
  // The name is non-empty, so this tests by name only. A new supply uses the product's code as
  // both its code and its parent.
  if (!existeInsumo(codigo, nombreInsumo)) {
    dao_.comandoDatos(
        QStringLiteral("INSERT INTO insumos (Codigo, nombre, Tipo, Inventario, medida, Costo, UInvF, UInvC, Empaque, "
                       "Standar, Categoria, Padre, lProduccion, CostoEstimado) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {Variant(codigo), Variant(nombreInsumo), Variant("PEPS"), Variant::entero(0), Variant("Unidad"), Variant(0.0),
         Variant(QDate(2001, 1, 1)), Variant(0.0), Variant("Ninguno"), Variant("Standar de Calidad"),
         Variant("Producto Terminado"), Variant(codigo), Variant("Ninguno"), Variant(0.0)});
  }
  // The raw trimmed name is tried first, then the cut upper-case form used for the insert above.
  QString codigoInsumo = cargador_.getInsumoPorNombre(nombre).Codigo;
  // The stored supply name is cut and trimmed; find it by that name when the raw one differs.
  if (codigoInsumo.isEmpty()) codigoInsumo = cargador_.getInsumoPorNombre(nombreInsumo).Codigo;
  // Throwing here stops the product from being inserted without a supply.
  if (codigoInsumo.isEmpty())
    errores::lanzar(errores::kElementoNoEncontrado, QStringLiteral("Ningun insumo se llama '") + nombre + QLatin1Char('\''));

  const QString negocio = vb::Trim(campo(r, 4));
  const Variant precio8 = campoV(r, 20);
  // Order follows the column list: CodigoAB is the supply's code, Categoria is trimmed Campo3,
  // PrecioUnidad is Campo9 (blank gives 0), impx is Campo7 as text, impvr is 0 and Bloquear is
  // Campo12.
  Parametros p{Variant(codigoInsumo),
               Variant(nombre),
               Variant(vb::Trim(campo(r, 3))),
               Variant(negocio.isEmpty() ? QStringLiteral("PRODUCCION") : negocio),
               Variant(campos::numeroOCero(campoV(r, 9))),
               Variant(campo(r, 7)),
               Variant::entero(0),
               Variant(campos::banderaOFalso(campoV(r, 12)))};
  // Precio1..Precio7 come from Campo13..Campo19, each blank giving 0.
  for (int n = 13; n <= 19; ++n) p.push_back(Variant(campos::numeroOCero(campoV(r, n))));
  // Precio8 becomes 0 for any non-numeric Campo20, where numeroOCero would hand that value to
  // CDbl.
  p.push_back(Variant(vb::IsNumeric(precio8) ? vb::CDbl(precio8) : 0.0));
  p.push_back(Variant(campos::numeroOCero(campoV(r, 21))));
  dao_.comandoDatos(QStringLiteral("insert into productos (CodigoAB, NombreProducto, Categoria, Negocio, PrecioUnidad, "
                                   "impx, impvr, Bloquear, Precio1, Precio2, Precio3, Precio4, Precio5, Precio6, "
                                   "Precio7, Precio8, Precio9 ) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    p);
}

void ManejadorCatalogo::aplicarReceta(const db::Recordset& r, db::Recordset& rzs) {
  // A deletion removes every line of the product named in Campo1.
  if (texto(r, QStringLiteral("Funcion")) == QLatin1String(registroCambio::kFuncionBaja)) {
    // Lines are stored under the trimmed names, so they are found by those.
    dao_.comandoDatos(QStringLiteral("DELETE FROM RZS WHERE PRODUCTO = ? "), {Variant(vb::Trim(campo(r, 1)))});
    return;
  }
  // A line missing any of Campo4..Campo8 is dropped without a console line.
  for (int n = 4; n <= 8; ++n)
    if (campo(r, n).isEmpty()) return;
  const QString producto = vb::Trim(campo(r, 4));
  const QString insumo = vb::Trim(campo(r, 5));
  // The product's own supply is looked up by the product's trimmed name.
  EntInsumo deProducto = cargador_.getInsumoPorNombre(producto);
  // A product's own supply carries the product's name cut to 50 characters.
  if (deProducto.Codigo.isEmpty() && producto.size() > 50) deProducto = cargador_.getInsumoPorNombre(vb::Trim(vb::Left(producto, 50)));
  const EntInsumo ingrediente = cargador_.getInsumoPorNombre(insumo);
  // The recipe header is ensured for a known product even when the line is dropped; an
  // unknown product gets no header (an empty code is no recipe).
  if (!deProducto.Codigo.isEmpty()) setPreparacion(deProducto.Codigo);
  if (deProducto.Codigo.isEmpty() || ingrediente.Codigo.isEmpty()) {
    dao_.avisos().escribirConsola(QStringLiteral("Linea de receta descartada: no hay insumo '") +
                                  (deProducto.Codigo.isEmpty() ? producto : insumo) + QLatin1Char('\''));
    return;
  }

  // A blank unit, group or meter takes the default (a line needs Campo7 present, so a unit
  // of spaces is the only way a sender leaves it blank).
  const QString medida = vb::Trim(campo(r, 7)).isEmpty() ? QString() : campo(r, 7);
  const QString grupo = vb::Trim(campo(r, 10));
  const QString medidor = vb::Trim(campo(r, 11)).isEmpty() ? QString() : campo(r, 11);
  // Bmedidor is set only when sent, so otherwise the new row keeps the column's default.
  const QString bmedidor = campo(r, 12);
  rzs.addNew();
  // Both names are stored trimmed, which matches how a deletion finds the lines; Cantidad and Tipo
  // are stored as received text.
  rzs.setValue(QStringLiteral("Consecutivo"), Variant(0));
  rzs.setValue(QStringLiteral("IdProducto"), Variant(deProducto.Codigo));
  rzs.setValue(QStringLiteral("IdInsumo"), Variant(ingrediente.Codigo));
  rzs.setValue(QStringLiteral("Producto"), Variant(producto));
  rzs.setValue(QStringLiteral("Insumo"), Variant(insumo));
  rzs.setValue(QStringLiteral("Cantidad"), Variant(campo(r, 6)));
  rzs.setValue(QStringLiteral("medida"), Variant(medida.isEmpty() ? QStringLiteral("Unidad") : medida));
  rzs.setValue(QStringLiteral("Tipo"), Variant(campo(r, 8)));
  rzs.setValue(QStringLiteral("NombreGrupo"), Variant(grupo.isEmpty() ? QStringLiteral("FIJO") : grupo));
  rzs.setValue(QStringLiteral("Medidor"), Variant(medidor.isEmpty() ? QStringLiteral("UNIDAD") : medidor));
  if (!bmedidor.isEmpty()) rzs.setValue(QStringLiteral("Bmedidor"), Variant(bmedidor));
  rzs.update();
}
