#include "orders/cuentas_mesa.h"

#include <cmath>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/conexion.h"
#include "db/dao_conexion.h"
#include "db/tipos_columna.h"
#include "orders/cargador_entidades.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registro_cambio.h"
#include "queue/tablas_registro.h"

namespace {

// A currency amount as the nearest whole number, halves to the even neighbour.
QString enteroMasCercano(Moneda diezmilesimas) {
  return QString::number(static_cast<qint64>(vb::redondearPar(static_cast<double>(diezmilesimas) / 10000.0)));
}

Variant texto(const QString& s) { return Variant(s); }

// The largest delivery table is
//   "Select max(cint(IIF(ISNUMERIC(IDMESA),IDMESA,0))) as mesa from Comandas where Concepto = 'Ventas'
//    AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) > 2000 AND cint(IIF(ISNUMERIC(IDMESA),IDMESA,0)) < 3000"
// which evaluates every sales row of the day. The statement below is that one with one more
// condition, which only drops rows that can neither be the answer nor raise an error, found
// through the index COMANDAS_MESA_NUMERICA on the key below (SQLite's own reading of IDMESA as
// a number; it differs from the conversion above by far less than 1 on the texts that
// ISNUMERIC accepts):
// - the band just below the largest key among qualifying rows: the answer is there;
// - keys at or beyond the 16-bit range, where CINT overflows;
// - texts SQLite cannot place: a negative exponent or more than 20 characters, where the
//   conversion above may underflow and fail (key -1e308, so they fall in the previous group).
// "=" ignores case and trailing spaces as the layer compares text ('Ventas' holds no letter
// that NOCASE leaves unfolded). Rows the point-of-sale program writes are seen at once:
// nothing is cached.
const QString& sentenciaMayorMesa() {
  static const QString sql = [] {
    const QString expresion = QStringLiteral("cint(IIF(ISNUMERIC(IDMESA),IDMESA,0))");
    const QString clave = QStringLiteral(
        "(CASE WHEN idmesa GLOB '*[eE]-*' OR length(idmesa) > 20 THEN -1e308 ELSE CAST(idmesa AS REAL) END)");
    const QString ventaEnRango = QStringLiteral("rtrim(Concepto) = 'Ventas' COLLATE NOCASE AND %1 > 2000 AND %1 < 3000").arg(expresion);
    return QStringLiteral(
               "SELECT max(%1) AS mesa FROM COMANDAS WHERE %2 AND ("
               "(%3 >= (SELECT %3 - 2 FROM COMANDAS WHERE %2 AND %3 > 1999 AND %3 < 3001 ORDER BY %3 DESC LIMIT 1) "
               "AND %3 < 3001) OR %3 >= 32767 OR %3 <= -32768)")
        .arg(expresion, ventaEnRango, clave);
  }();
  return sql;
}

}  // namespace

CuentasMesa::CuentasMesa(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador, Reloj& reloj)
    : dao_(dao), cola_(cola), cargador_(cargador), reloj_(reloj) {}

const QString& CuentasMesa::sentenciaMayorMesaDomicilio() { return sentenciaMayorMesa(); }

int16_t CuentasMesa::getMesaDomicilio(int32_t idTercero) {
  int16_t mesa = 0;
  {
    auto rs = dao_.Query(
        "SELECT TOP 1 MAX(IDMESA) AS [idMesa] FROM COMANDAS WHERE ESTADO = 'Pendiente' AND TERCERO = ?",
        {texto(QString::number(idTercero))});
    if (!DAO_Conexion::RsVacio(rs)) {
      const Variant v = rs->value("idMesa");
      if (!v.esNulo()) mesa = vb::IsNumeric(v) ? vb::CInt(v) : int16_t(2001);
    }
  }
  if (mesa == 0) {
    const auto fila = dao_.conexion().leerFilaNativa(sentenciaMayorMesa(), {});
    const Variant v = fila.empty() ? Variant() : db::variantDe(fila.front(), db::ClaseTipo::Desconocido);
    const int16_t mayor = (!v.esNulo() && !v.esVacio() && vb::IsNumeric(v)) ? vb::CInt(v) : int16_t(2001);
    mesa = static_cast<int16_t>(mayor + 1);
  }
  return mesa;
}

QString CuentasMesa::facturaAbierta(const QString& mesa) {
  auto rs = dao_.consultaDatos("select top 1 idfactura from comandas where idmesa = ? and idFactura <> 0 and concepto = 'Ventas' and "
      "Estado = 'Pendiente'",
      {texto(mesa)});
  if (DAO_Conexion::RsVacio(rs)) return QStringLiteral("0");
  const Variant v = rs->value("idfactura");
  return (!v.esNulo() && vb::IsNumeric(v)) ? vb::CStr(v) : QStringLiteral("0");
}

bool CuentasMesa::setCuenta(const clsComandas& comanda, const QList<clsAcompanamientos>& Acompanamientos,
                            int32_t idTercero, int16_t Personas, const QString& Mesa, int32_t idMesero) {
  Transaccion transaccion(dao_);
  const QString mesa = Mesa.isEmpty() ? QString::number(getMesaDomicilio(idTercero)) : Mesa;
  const QString factura = facturaAbierta(mesa);
  const EntUsuario usuario = idMesero > 0 ? cargador_.getPw(idMesero) : EntUsuario{};
  const EntTercero cliente = cargador_.getTercero(idTercero);
  const QString hora = reloj_.ahora().toString(QLatin1String(vb::kFormatoHora));

  const Parametros parametros{
      texto(comanda.CodigoAB()),
      texto(mesa),
      texto(comanda.NombreProducto()),
      texto(vb::textoDoble(-std::fabs(comanda.Cantidad()))),
      texto(vb::textoFecha(comanda.Fecha())),
      texto(usuario.Nombre.isEmpty() ? comanda.Mesero() : usuario.Nombre),
      texto(usuario.nick.isEmpty() ? comanda.nick() : usuario.nick),
      texto(comanda.Estado()),
      texto(comanda.Negocio()),
      texto(QString::number(comanda.IdProducto())),
      texto(hora),
      Variant(comanda.valor()),
      texto(comanda.Detalle()),
      texto(enteroMasCercano(comanda.BImp())),
      texto(comanda.ImpX().isEmpty() ? QStringLiteral(" ") : comanda.ImpX()),
      texto(enteroMasCercano(comanda.ImpVr())),
      texto(factura),
      texto(QString::number(idTercero)),
      texto(QString::number(Personas)),
      texto(cliente.Nombre),
      texto(cliente.Telefono1),
      texto(cliente.Direccion),
      texto(cliente.Mail),
      texto(cliente.IdDocumento),
      texto(comanda.Padre()),
  };
  dao_.comandoDatos(
      "INSERT INTO comandas(CodigoAB,idmesa,nombreproducto,cantidad,fecha,mesero,nick,estado,concepto,ok, "
      "despcoc,desp,tdc,tdm,negocio,tin,idproducto,hora, valor,detalle, imprCoc, ImprM, BImp, "
      "Impx, ImpVr, idFactura, Tercero, Detalle2, ClienteNombre, ClienteTelefono, ClienteDireccion, ClienteEmail, "
      "Documento, codigoC) "
      "Values (?, ?, ?, ?, ?, ?, ?, ?,'Ventas','0','Y','X','0','0',?,'O',?,?,?,?,' ','C',?,?,?,?,?,?,?,?,?,?,?,?)",
      parametros);

  auto fila = dao_.Query("SELECT * FROM COMANDAS WHERE IDCOMANDA = ?", {Variant(ultimoIdInsertado())});
  if (DAO_Conexion::RsVacio(fila))
    errores::lanzar(errores::kElementoNoEncontrado, QStringLiteral("La línea recién insertada en COMANDAS no se encuentra"));
  cola_.setComunicacionFila(*fila, tablaRegistro::kComandas, QStringLiteral("A"),
                            registroCambio::servidorCentral());
  const int32_t idComanda = vb::CLng(fila->value("idComanda"));

  for (const clsAcompanamientos& a : Acompanamientos)
    setAdicional(idComanda, a.CodigoProducto(), a.CodigoAcompanamiento(), a.Cantidad());

  transaccion.commit();
  return false;
}

bool CuentasMesa::setCuentaMesa(const clsComandas& comanda, const QList<clsAcompanamientos>& Acompanamientos,
                                const QString& Mesa, int16_t Personas) {
  return setCuenta(comanda, Acompanamientos, 0, Personas, Mesa, 0);
}

void CuentasMesa::setAdicional(int32_t idComanda, int32_t CodigoProducto, int32_t CodigoAcompanamiento,
                               double Cantidad) {
  const EntInsumo acompanamiento = cargador_.getInsumoPorCodigo(CodigoAcompanamiento);
  const EntInsumo producto = cargador_.getInsumoPorCodigo(CodigoProducto);
  dao_.comandoDatos(
      "INSERT INTO ACOMPANAMIENTOS(IDCOMANDA, NOMBREPRODUCTO, CODPRODUCTO, ACOMPANAMIENTO, CODINSUMO, CANTIDAD, "
      "COSTO) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {Variant(idComanda), texto(producto.nombre), Variant(CodigoProducto), texto(acompanamiento.nombre),
       Variant(CodigoAcompanamiento), texto(vb::textoDoble(Cantidad)), texto(vb::textoDoble(acompanamiento.Costo))});
  auto fila = dao_.Query("SELECT * FROM ACOMPANAMIENTOS WHERE ID = ?", {Variant(ultimoIdInsertado())});
  if (DAO_Conexion::RsVacio(fila))
    errores::lanzar(errores::kElementoNoEncontrado,
                    QStringLiteral("El acompañamiento recién insertado en ACOMPANAMIENTOS no se encuentra"));
  cola_.setComunicacionFila(*fila, tablaRegistro::kAcompanamientos, QStringLiteral("A"),
                            registroCambio::servidorCentral());
}

int32_t CuentasMesa::ultimoIdInsertado() { return static_cast<int32_t>(dao_.conexion().ultimoRowid()); }
