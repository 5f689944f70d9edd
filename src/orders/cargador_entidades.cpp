/*
 * Loads parties, their branches, users, products and supplies from the database into entity
 * structs through DAO_Conexion, mapping Null or non-numeric columns to fixed defaults. Each getter
 * runs a query, reads only the first row (branches read every row), closes the recordset and
 * returns a default-constructed entity when nothing matches. Product loading depends on the
 * program's tax regime, which changes both the query and the tax fields, and on the injected
 * clock's weekday for the day's price. The clock also supplies the year used when a supply has no
 * valid inventory date.
 */
#include "orders/cargador_entidades.h"

#include "apply/campos_registro.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"

namespace {

using campos::texto;

// Null gives the fallback; anything else the column as a number.
double numeroONulo(const Variant& v, double siNulo) { return v.esNulo() ? siNulo : vb::CDbl(v); }

// Columns the point-of-sale program leaves Null load as empty text, false, a null date, 0.
bool banderaONula(const Variant& v) { return !campos::esVacio(v) && vb::CBool(v); }
// Whatever campos::esVacio treats as empty loads as a null QDateTime, so callers can test
// isNull().
QDateTime fechaONula(const Variant& v) { return campos::esVacio(v) ? QDateTime() : vb::CDate(v); }
int32_t enteroONulo(const Variant& v) { return campos::esVacio(v) ? 0 : vb::CLng(v); }

// Currency keeps four decimals.
double moneda(double d) { return static_cast<double>(Variant::monedaDesde(d).entero64()) / 10000.0; }

// One branch row; a missing party id becomes 0 and each text column goes through campos::texto.
EntSyA leerSucursal(const db::Recordset& rs) {
  EntSyA s;
  s.idTercero = enteroONulo(rs["idTercero"]);
  s.tercero = texto(rs, "tercero");
  s.idSyA = texto(rs, "idSyA");
  s.Nombre = texto(rs, "Nombre");
  s.Direccion = texto(rs, "Direccion");
  s.Telefono = texto(rs, "Telefono");
  s.NombreMunicipio = texto(rs, "NombreMunicipio");
  s.NombreDpto = texto(rs, "NombreDpto");
  s.Codigo = texto(rs, "Codigo");
  return s;
}

// The column of a joined row that comes from the given table; PRODUCTOS and XX0100 both
// have a description column.
Variant columnaDe(const db::Recordset& rs, const QString& tabla, const QString& columna) {
  // A joined row can carry two columns of the same name, so the field's base table and column are
  // compared, both case-insensitively.
  for (int i = 0; i < rs.fieldCount(); ++i) {
    const db::DescripcionCampo& f = rs.field(i);
    if (f.tablaBase.compare(tabla, Qt::CaseInsensitive) == 0 && f.columnaBase.compare(columna, Qt::CaseInsensitive) == 0)
      return rs.fieldValue(i);
  }
  // With no such field, as in the query without the join, the first column of that name is used.
  return rs.value(columna);
}

// Unlike campos::texto, the fallback applies only to Null; an empty text stays empty.
QString textoODefecto(const Variant& v, const QString& siNulo) { return v.esNulo() ? siNulo : vb::CStr(v); }

}  // namespace

// Holds references only; the connection, program values and clock must outlive the loader.
CargadorEntidades::CargadorEntidades(DAO_Conexion& dao, const ValoresPrograma& valores, Reloj& reloj)
    : dao_(dao), valores_(valores), reloj_(reloj) {}

EntTercero CargadorEntidades::getTercero(int32_t idTercero) {
  EntTercero t;
  // The id is formatted as a number, so the statement needs no parameter.
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM TERCEROS WHERE IDTERCERO = ") + QString::number(idTercero));
  if (DAO_Conexion::RsVacio(rs)) {
    DAO_Conexion::CerrarRs(rs);
    return t;
  }
  const db::Recordset& r = *rs;
  t.IdTercero = idTercero;
  t.IdDocumento = texto(r, "IdDocumento");
  t.Nombre = vb::CStr(r["Nombre"]);  // a party has a name: a Null one is reported to the caller
  t.representante = texto(r, "representante");
  t.TipoDocumento = texto(r, "TipoDocumento");
  t.Persona = texto(r, "Persona");
  t.GranContribuyente = banderaONula(r["GranContribuyente"]);
  t.Autorretenedor = banderaONula(r["Autorretenedor"]);
  t.regimen = texto(r, "regimen");
  t.Direccion = textoODefecto(r["Direccion"], QStringLiteral("No Definido"));
  t.Ciudad = texto(r, "Ciudad");
  t.Telefono1 = textoODefecto(r["Telefono1"], QStringLiteral("No Definido"));
  t.Telefono2 = textoODefecto(r["Telefono2"], QStringLiteral("No Definido"));
  t.Mail = texto(r, "Mail");
  t.Sangre = numeroONulo(r["Sangre"], 0);
  t.Comentarios = texto(r, "Comentarios");
  t.FNacimiento = fechaONula(r["FNacimiento"]);
  t.FIngreso = fechaONula(r["FIngreso"]);
  t.FRetiro = fechaONula(r["FRetiro"]);
  t.SyA = banderaONula(r["SyA"]);
  t.idCliente = texto(r, "idCliente");
  t.Proveedor = banderaONula(r["Proveedor"]);
  t.cliente = banderaONula(r["cliente"]);
  t.empleado = banderaONula(r["empleado"]);
  t.Socio = banderaONula(r["Socio"]);
  t.Otro = banderaONula(r["Otro"]);
  // The first recordset is closed before the branch query runs.
  DAO_Conexion::CerrarRs(rs);

  if (t.SyA) {
    // Branches are matched to PSYAG by the first five characters of their code, and to the party
    // by its document, not its numeric id.
    auto suc = dao_.consultaDatos(QStringLiteral("SELECT * FROM SUCYAGEN AS S INNER JOIN PSYAG AS PA ON LEFT(S.IDSYA,5) = PA.CODIGO "
                       "WHERE TERCERO = ? "),
        {Variant(t.IdDocumento)});
    if (DAO_Conexion::RsVacio(suc)) {
      // A party marked as having branches but with none on file still gets one (empty) branch.
      t.Sucursales.append(EntSyA{});
    } else {
      // One EntSyA per joined row, in the order the database returns them.
      for (; !suc->eof(); suc->moveNext()) t.Sucursales.append(leerSucursal(*suc));
    }
    DAO_Conexion::CerrarRs(suc);
  }
  return t;
}

EntUsuario CargadorEntidades::getPw(int32_t idTercero) {
  EntUsuario u;
  try {
    auto rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM PW WHERE idtercero = ") + QString::number(idTercero));
    if (!DAO_Conexion::RsVacio(rs)) {
      const db::Recordset& r = *rs;
      u.idTercero = enteroONulo(r["idTercero"]);
      u.IdEmpleado = enteroONulo(r["IdEmpleado"]);
      u.Nombre = texto(r, "Nombre");
      u.Documento = texto(r, "Documento");
      u.pw = texto(r, "pw");
      u.nick = texto(r, "nick");
      u.acceso = texto(r, "acceso");
      u.labor = texto(r, "labor");
      u.lugar = texto(r, "lugar");
      u.Fecha = texto(r, "Fecha");
      u.Base = numeroONulo(r["Base"], 0);
      u.Telefono = texto(r, "Telefono");
      u.Direccion = texto(r, "Direccion");
    }
    DAO_Conexion::CerrarRs(rs);
  } catch (const ErrorVB& e) {
    dao_.avisos().mostrarMensaje(QStringLiteral("Error ") + QString::number(e.numero()) + QStringLiteral(" (") +
                                 e.descripcion() +
                                 QStringLiteral(") in procedure getPw of Módulo de clase ADODB_Pw"));
    return EntUsuario{};
  }
  return u;
}

EntProducto CargadorEntidades::getProducto(const Variant& codigo) {
  EntProducto p;
  // A blank code names no product (and would leave the statement without its parameter).
  if (campos::esVacio(codigo)) return p;
  // Exact, case-sensitive match on "Comun"; any other regime uses the plain query and skips the
  // tax fields.
  const bool comun = valores_.regimen == QLatin1String("Comun");
  // Each product is joined to the XX0100 row whose name is "Impuesto" followed by the product's
  // IMPX value.
  const QString sql = comun ? QStringLiteral("SELECT * FROM PRODUCTOS AS P INNER JOIN XX0100 AS X ON "
                                             "'Impuesto'&P.IMPX = X.NOMBRE WHERE CodigoAB = ? ")
                            : QStringLiteral("SELECT * FROM PRODUCTOS WHERE CodigoAB = ? ");
  auto rs = dao_.consultaDatos(sql, {codigo});
  if (DAO_Conexion::RsVacio(rs)) {
    DAO_Conexion::CerrarRs(rs);
    return p;
  }
  const db::Recordset& r = *rs;
  p.Categoria = texto(r, "Categoria");
  p.Negocio = texto(r, "Negocio");
  p.NombreProducto = texto(r, "NombreProducto");
  const Variant precio = r["PrecioUnidad"];
  p.PrecioUnidad = vb::IsNumeric(precio) ? moneda(vb::CDbl(precio)) : 0;
  const Variant impx = r["ImpX"];
  // A Null tax class reads as 0 under the common regime and as 1 otherwise.
  p.ImpX = impx.esNulo() ? static_cast<int16_t>(comun ? 0 : 1) : vb::CInt(impx);
  p.CodigoAB = enteroONulo(r["CodigoAB"]);
  if (comun) {
    p.CodigoBarras = texto(r, "CodigoBarras");
    p.descripcion = texto(columnaDe(r, QStringLiteral("XX0100"), QStringLiteral("descripcion")));
    const Variant vr = columnaDe(r, QStringLiteral("XX0100"), QStringLiteral("Vr"));
    const double tasa = vb::IsNumeric(vr) ? vb::CDbl(vr) : 0;
    // The unit price includes the tax: the tax part is price * rate / (rate + 100).
    p.ImpVr = tasa > 0 ? p.PrecioUnidad * tasa / (tasa + 100) : numeroONulo(r["ImpVr"], 0);
  }
  // Columns Precio1 to Precio9 fill positions 0 to 8; Null gives 0.
  for (int i = 0; i < 9; ++i) p.Precios[i] = moneda(numeroONulo(r[QStringLiteral("Precio%1").arg(i + 1)], 0));
  // Positions 0..6 are the weekdays from Sunday; price list 0 is the one that applies.
  const int dia = reloj_.ahora().date().dayOfWeek() % 7;
  // A day price of 0 falls back to the unit price.
  p.PrecioDia = p.Precios[dia] != 0 ? p.Precios[dia] : p.PrecioUnidad;
  DAO_Conexion::CerrarRs(rs);
  return p;
}

namespace {

EntInsumo leerInsumo(const db::Recordset& r, const Reloj& reloj) {
  EntInsumo s;
  const Variant codigo = r["Codigo"];
  // The code is stored as the text of its integer value, so a code read as "0123" becomes "123".
  s.Codigo = QString::number(vb::CLng(codigo));
  s.nombre = texto(r, "nombre");
  s.Inventario = r["Inventario"].esNulo() ? int16_t{0} : vb::CInt(r["Inventario"]);
  s.Tipo = texto(r, "Tipo");
  s.Categoria = texto(r, "Categoria");
  const QString padre = texto(r, "Padre");
  // A supply with no parent is its own parent.
  s.Padre = padre.isEmpty() ? s.Codigo : padre;
  s.medida = texto(r, "medida");
  const Variant cantidad = r["Cantidad"];
  // A missing or non-numeric quantity counts as 1.
  s.Cantidad = vb::IsNumeric(cantidad) ? vb::CDbl(cantidad) : 1;
  s.Stock = numeroONulo(r["Stock"], 0);
  s.StockMx = numeroONulo(r["StockMx"], 0);
  const Variant uinvf = r["UInvF"];
  // Without a valid date, the last inventory date is January 1 of the clock's current year, built
  // as text and converted by CDate.
  s.UInvF = vb::IsDate(uinvf) ? vb::CDate(uinvf)
                              : vb::CDate(Variant(QStringLiteral("01/01/") + QString::number(reloj.ahora().date().year())));
  s.UInvC = numeroONulo(r["UInvC"], 0);
  s.EsProducto = banderaONula(r["EsProducto"]);
  const Variant estimado = r["CostoEstimado"];
  s.CostoEstimado = vb::IsNumeric(estimado) ? vb::CDbl(estimado) : 0;
  s.Costo = numeroONulo(r["Costo"], 0);
  // The prefix comes from the column as read, not from the normalized Codigo, so leading
  // characters are kept.
  s.CodigoPrefijo = vb::Left(texto(codigo), 4);
  return s;
}

}  // namespace

EntInsumo CargadorEntidades::getInsumoPorNombre(const QString& nombre) {
  // An empty name returns a default supply without querying.
  if (nombre.isEmpty()) return EntInsumo{};
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM INSUMOS AS I WHERE i.Nombre = ?"), {Variant(nombre)});
  EntInsumo s;
  if (!DAO_Conexion::RsVacio(rs)) s = leerInsumo(*rs, reloj_);
  DAO_Conexion::CerrarRs(rs);
  return s;
}

// No check is made on the code; any value, 0 included, is queried and a miss gives a default
// supply.
EntInsumo CargadorEntidades::getInsumoPorCodigo(int32_t codigo) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM INSUMOS AS I WHERE i.Codigo = ?"), {Variant(codigo)});
  EntInsumo s;
  if (!DAO_Conexion::RsVacio(rs)) s = leerInsumo(*rs, reloj_);
  DAO_Conexion::CerrarRs(rs);
  return s;
}
