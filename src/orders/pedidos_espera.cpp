#include "orders/pedidos_espera.h"

#include "db/dao_conexion.h"

db::RecordsetPtr getPedidosEspera(DAO_Conexion& dao) {
  return dao.Query(QStringLiteral("select idmesa from comandas where estado = 'Espera' group by idmesa "));
}

db::RecordsetPtr getProductosEspera(DAO_Conexion& dao, const QString& idMesa) {
  // The table text comes from the database: bound as data, whatever it holds.
  return dao.consultaDatos(QStringLiteral("select * from comandas where estado = 'Espera' and idMesa = ? "),
                       {Variant(idMesa)});
}
