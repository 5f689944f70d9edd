/*
 * Reads and changes the waiting delivery lines of COMANDAS with the table bound as a parameter;
 * the confirmation wraps its two statements in a transaction, while the rejection is a single
 * update.
 */
#include "orders/pedidos_espera.h"

#include "core/conversiones.h"
#include "db/dao_conexion.h"

// Grouping by idmesa gives one row per table, however many waiting lines it has.
db::RecordsetPtr getPedidosEspera(DAO_Conexion& dao) {
  return dao.Query(QStringLiteral("select idmesa from comandas where estado = 'Espera' group by idmesa "));
}

db::RecordsetPtr getProductosEspera(DAO_Conexion& dao, const QString& idMesa) {
  return dao.consultaDatos(QStringLiteral("select * from comandas where estado = 'Espera' and idMesa = ? "),
                       {Variant(idMesa)});
}

void confirmarPedidoEspera(DAO_Conexion& dao, const QString& idMesa, const QString& fecha,
                           const QDateTime& ahora) {
  // An error from either statement skips the commit below, so neither the state change nor the
  // print request stays.
  Transaccion transaccion(dao);
  dao.comandoDatos(
      QStringLiteral("update COMANDAS set estado = 'Pendiente'  where idMesa = ? and estado = 'Espera' "),
      {Variant(idMesa)});
  dao.comandoDatos(
      QStringLiteral("INSERT INTO COMANDAS (idmesa, nombreproducto, concepto, fecha, hora, mesero, "
                     "ImprM) VALUES (?, 'Impresion Cuenta', 'Impresion', ?, ?, 'Cliente Domicilios', "
                     "'X')"),
      {Variant(idMesa), Variant(fecha), Variant(ahora.toString(QLatin1String(vb::kFormatoHora)))});
  transaccion.commit();
}

// One statement, so no transaction is opened.
void rechazarPedidoEspera(DAO_Conexion& dao, const QString& idMesa) {
  dao.comandoDatos(
      QStringLiteral("update COMANDAS set estado = 'Rechazado'  where idMesa = ? and estado = 'Espera' "),
      {Variant(idMesa)});
}
