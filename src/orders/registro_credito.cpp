/*
 * Writes a credit as a new CXPG row and, for "Efectivo" or "Tarjeta", a matching COMANCYG row.
 * Each row is queued for the central server with function "A" right after it is stored. Everything
 * runs inside one transaction that commits only at the end.
 */
#include "orders/registro_credito.h"

#include <cmath>

#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registro_cambio.h"
#include "queue/tablas_registro.h"

namespace {

// Opens an updatable result set on the table without reading its rows: only a new row is
// added, and these tables grow for as long as the restaurant runs.
db::RecordsetPtr abrirParaAgregar(DAO_Conexion& dao, const QString& tabla) {
  // The condition 1 = 0 matches no row, so nothing is read and the set serves only for addNew.
  auto rs = dao.QueryUpdate("SELECT * FROM " + tabla + " WHERE 1 = 0");
  // A null or closed result raises 3704 with the table name in the message.
  if (!rs || !rs->isOpen())
    errores::lanzar(3704, QStringLiteral("No se pudo abrir %1 para registrar el crédito").arg(tabla));
  return rs;
}

}  // namespace

RegistroCredito::RegistroCredito(DAO_Conexion& dao, ColaComunicaciones& cola, CargadorEntidades& cargador,
                                 Reloj& reloj)
    : dao_(dao), cola_(cola), cargador_(cargador), reloj_(reloj) {}

bool RegistroCredito::RegistrarCredito(int32_t idTercero, [[maybe_unused]] const QString& supervisor, double valor,
                                       const QString& concepto, const QString& formaPago, const Variant& idFactura,
                                       float codigo, const QString& fechaPago) {
  // Opened before any read or write; any raise below skips the final commit.
  Transaccion transaccion(dao_);
  const EntTercero tercero = cargador_.getTercero(idTercero);
  const QString fecha = dao_.getFechaSistema();
  const QDateTime ahora = reloj_.ahora();
  // The sign of valor is ignored: valor -250 or 250 gives monto 250, so CXPG gets -250 and
  // COMANCYG gets +250.
  const double monto = std::fabs(valor);
  // An empty variant or an empty text counts as no invoice. Only CXPG replaces it with "0";
  // COMANCYG's ok and idFactura receive idFactura unchanged.
  const bool facturaVacia = idFactura.esVacio() || (idFactura.esTexto() && idFactura.texto().isEmpty());

  auto cxpg = abrirParaAgregar(dao_, QStringLiteral("CXPG"));
  cxpg->addNew();
  cxpg->setValue("idempleado", Variant(idTercero));
  cxpg->setValue("NombreProducto", Variant("Cuenta Por Pagar"));
  cxpg->setValue("Nombre", Variant(tercero.Nombre));
  cxpg->setValue("Cantidad", Variant(int32_t(1)));
  cxpg->setValue("Valor", Variant(-monto));
  cxpg->setValue("Fecha", Variant(fecha));
  // This row's hour uses the pattern "HH:mm.ss", for example 14:05.09; COMANCYG uses
  // vb::kFormatoHora instead.
  cxpg->setValue("Hora", Variant(ahora.toString(QStringLiteral("HH:mm.ss"))));
  cxpg->setValue("Estado", Variant("Pendiente"));
  cxpg->setValue("Concepto", Variant(concepto));
  cxpg->setValue("Ok", Variant(int32_t(0)));
  cxpg->setValue("idproducto", Variant(formaPago));
  cxpg->setValue("Supervisor", Variant(kUsuarioRemoto));
  cxpg->setValue("idfactura", facturaVacia ? Variant("0") : idFactura);
  cxpg->setValue("Codigo", Variant(codigo));
  // A party without a document, including one for which no row filled the record, is written as
  // "0".
  cxpg->setValue("Tercero", Variant(tercero.IdDocumento.isEmpty() ? QStringLiteral("0") : tercero.IdDocumento));
  // When fechaPago does not read as a date, the column is left untouched.
  if (vb::IsDate(Variant(fechaPago))) cxpg->setValue("fechaPago", Variant(vb::CDate(Variant(fechaPago))));
  cxpg->update();
  // Moving to the last row after update makes the queued copy come from the row just added.
  cxpg->moveLast();
  cola_.setComunicacionFila(*cxpg, tablaRegistro::kCxPg, QStringLiteral("A"),
                            registroCambio::servidorCentral());

  // Exact, case-sensitive comparison; any other payment form books only the CXPG row.
  if (formaPago == QLatin1String("Efectivo") || formaPago == QLatin1String("Tarjeta")) {
    auto caja = abrirParaAgregar(dao_, QStringLiteral("COMANCYG"));
    caja->addNew();
    caja->setValue("nombreproducto", Variant("Cuenta Por Pagar"));
    caja->setValue("cantidad", Variant(int32_t(1)));
    caja->setValue("valor", Variant(monto));
    caja->setValue("fecha", Variant(fecha));
    caja->setValue("Especie", Variant(formaPago));
    // Party name, a space and the id, for example "Ferretería Sur 42".
    caja->setValue("Mesero", Variant(tercero.Nombre + QLatin1Char(' ') + QString::number(idTercero)));
    caja->setValue("estado", Variant("Cancelado"));
    caja->setValue("hora", Variant(ahora.toString(QLatin1String(vb::kFormatoHora))));
    caja->setValue("ok", idFactura);
    caja->setValue("concepto", Variant("Pago Proveedores"));
    caja->setValue("usuario", Variant(kUsuarioRemoto));
    caja->setValue("Detalle", Variant(concepto));
    caja->setValue("idFactura", idFactura);
    caja->update();
    caja->moveLast();
    cola_.setComunicacionFila(*caja, tablaRegistro::kComancyg, QStringLiteral("A"),
                              registroCambio::servidorCentral());
  }
  transaccion.commit();
  // Always true; every failure raises before this point.
  return true;
}
